// Arbitrary bytes as a TIFF file through TiffToFDA, TiffMPGetWHZ and the
// image-file reader (metadata, then every page).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "lumen/io/images/image_files.hpp"
#include "lumen/io/images/tiff_io.hpp"

namespace {
// One temporary file per process, rewritten for every input.
const std::string& TempFile()
{
    static const std::string fn = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/lumen-tiff-fuzz-" + std::to_string(::getpid()) + ".tif";
        std::atexit([] { std::remove(TempFile().c_str()); });
        return name;
    }();
    return fn;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumen;
    const std::string& fn = TempFile();
    std::FILE* f = std::fopen(fn.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    F2DTModel<uchar> IM, IR, IG, IB;
    F2DTModel<int> II;
    F2DTModel<float> IF;
    F3DTModel<uchar> VolUC, VolUCR, VolUCG, VolUCB;
    F3DTModel<int> VolI;
    F3DTModel<float> VolF;
    int Type = 0;
    TiffToFDA(fn, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, Type);
    int W = 0, H = 0, Z = 0;
    try {
        TiffMPGetWHZ(fn, W, H, Z);
    } catch (const std::exception&) {
        // a damaged file is reported by an exception
    }
    try {
        ReadImageInfo(fn);
        ReadImage(fn);
    } catch (const ImageFileError&) {
        // likewise
    }
    return 0;
}
