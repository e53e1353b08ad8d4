// lumen: the toolkit's operations from the command line, one subcommand each.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "common.hpp"

#ifndef LUMEN_VERSION
// Used only when the build does not define LUMEN_VERSION; the string ends up in the text that
// --version prints.
#define LUMEN_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    // Called before the parser is built, so the handlers are already in place during any
    // subcommand's work.
    lumen_cli::InstallSignalHandlers();
    CLI::App app{"lumen: image files and the toolkit's operations from the command line", "lumen"};
    // Usage errors on one line, naming the option.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        // A usage error then prints as one line, for example "lumen: <CLI11 message> (see
        // --help)", and main returns kUsage.
        return std::string("lumen: ") + e.what() + " (see --help)\n";
    });
    app.set_version_flag("--version", std::string("lumen ") + LUMEN_VERSION);
    // With no subcommand, or with an unknown one, parse throws a ParseError, which is mapped to
    // kUsage below.
    app.require_subcommand(1);
    app.footer("Sizes are written WxH and points X,Y. TIFF files are written uncompressed unless --compress says\n"
               "otherwise, with the resolution and ImageJ calibration of the input.\n"
               "Exit status: 0 success, 1 bad usage (or the work failed, out of memory), 2 unreadable input,\n"
               "3 unwritable output, 128 + N stopped by signal N (temporaries removed, old files kept).");
    std::string compress = "none";
    app.add_option("--compress", compress, "Compression of TIFF outputs: none, deflate, lzw or zstd (any position)")
        ->check(CLI::IsMember({"none", "deflate", "lzw", "zstd"}))
        ->capture_default_str();
    // Without fallthrough, an option the subcommand does not know would be an error there instead
    // of reaching the main app's --compress.
    app.fallthrough();  // --compress after the subcommand reaches the program too
    app.parse_complete_callback([&] {
        // The IsMember check has already rejected other names, so the last branch is reached only
        // by "none".
        const lumen::Compression c = compress == "deflate" ? lumen::Compression::Deflate
                                     : compress == "lzw"   ? lumen::Compression::Lzw
                                     : compress == "zstd"  ? lumen::Compression::Zstd
                                                           : lumen::Compression::None;
        // A name the parser accepts can still be refused here. The CliError thrown inside this
        // callback comes out of app.parse and is caught below.
        if (!lumen::CompressionAvailable(c))
            throw lumen_cli::CliError(lumen_cli::kUsage, "--compress: this TIFF library cannot write " + compress);
        lumen_cli::g_compression = c;
    });
    lumen_cli::AddInfo(app);
    lumen_cli::AddConvert(app);
    lumen_cli::AddMeasure(app);
    lumen_cli::AddFilters(app);
    lumen_cli::AddGeometry(app);
    lumen_cli::AddDisplay(app);
    lumen_cli::AddDenoise(app);
    try {
        // The chosen subcommand's work runs inside this call, so its exceptions are caught here
        // along with the usage errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the message and returns 0 for --help and --version, nonzero for real
        // errors. Only these two outcomes are passed on.
        const int code = app.exit(e);
        return code == 0 ? lumen_cli::kOk : lumen_cli::kUsage;
    } catch (const lumen_cli::CliError& e) {
        std::fprintf(stderr, "lumen: %s\n", e.what());
        // The status comes from the thrower, for example kUnreadable for complex samples given to
        // threshold.
        return e.status;
    } catch (const std::bad_alloc&) {
        // From the work itself (the sizes asked for were checked before it
        // started): nothing has been written.
        std::fprintf(stderr, "lumen: out of memory; nothing written\n");
        return lumen_cli::kUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumen: %s; nothing written\n", e.what());
        return lumen_cli::kUsage;
    }
    return lumen_cli::kOk;
}
