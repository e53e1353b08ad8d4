// Feeds arbitrary text to the curve and export readers through a scratch file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "lumen/io/text/curve_files.hpp"
#include "lumen/io/text/instrument_readers.hpp"

namespace {

const std::string& ScratchFile()
{
    // mkstemp creates the file under a unique name; its descriptor is closed at once, because each
    // input reopens the file by name.
    static const std::string fn = [] {
        char tmpl[] = "/tmp/lumen-text-fuzz-XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        return std::string(tmpl);
    }();
    return fn;
}

struct Cleanup {
    // Removes the scratch file when the process exits.
    ~Cleanup() { std::remove(ScratchFile().c_str()); }
} cleanup;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& fn = ScratchFile();
    // "wb" truncates, so each input fully replaces the last; a zero size leaves an empty file. If
    // the file cannot be opened, the input is skipped.
    if (FILE* f = std::fopen(fn.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    lumen::V2D xs, ys;
    lumen::VI widths;
    lumen::VUC r, g, b, a;
    // Both overloads of LectureCUR read the same file. The colour vectors are reused by
    // LectureTEXTCUR after them.
    lumen::LectureCUR(fn, xs, ys, widths, r, g, b, a);
    lumen::VD x, y;
    lumen::LectureCUR(fn, x, y);

    std::vector<std::optional<std::string>> texts;
    lumen::VD px, py, sizes;
    lumen::VI types;
    lumen::LectureTEXTCUR(fn, texts, px, py, types, sizes, r, g, b, a);

    lumen::VD t, v;
    lumen::LectureARW(fn, t, v);
    return 0;
}
