// lumen: the toolkit's operations from the command line, one subcommand each.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "common.hpp"

#ifndef LUMEN_VERSION
#define LUMEN_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    CLI::App app{"lumen: image files and the toolkit's operations from the command line", "lumen"};
    app.set_version_flag("--version", std::string("lumen ") + LUMEN_VERSION);
    app.require_subcommand(1);
    app.footer("Sizes are written WxH and points X,Y. TIFF files are written uncompressed unless --compress says\n"
               "otherwise, with the resolution and ImageJ calibration of the input.\n"
               "Exit status: 0 success, 1 bad usage, 2 unreadable input, 3 unwritable output.");
    std::string compress = "none";
    app.add_option("--compress", compress, "Compression of TIFF outputs: none, deflate, lzw or zstd (any position)")
        ->check(CLI::IsMember({"none", "deflate", "lzw", "zstd"}))
        ->capture_default_str();
    app.fallthrough();  // --compress after the subcommand reaches the program too
    app.parse_complete_callback([&] {
        const lumen::Compression c = compress == "deflate" ? lumen::Compression::Deflate
                                     : compress == "lzw"   ? lumen::Compression::Lzw
                                     : compress == "zstd"  ? lumen::Compression::Zstd
                                                           : lumen::Compression::None;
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
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? lumen_cli::kOk : lumen_cli::kUsage;
    } catch (const lumen_cli::CliError& e) {
        std::fprintf(stderr, "lumen: %s\n", e.what());
        return e.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lumen: out of memory\n");
        return lumen_cli::kUnreadable;
    }
    return lumen_cli::kOk;
}
