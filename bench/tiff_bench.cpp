// Reading a 512 x 512 x 200 stack: TiffMPToF3F on float pages and TiffToFDA
// on 16-bit pages, beside plain libtiff scanline reads of the same files into
// a buffer. The files are written once, uncompressed, in the temporary folder.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lumen/arrays/bitmap.hpp"
#include "lumen/io/images/tiff_io.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"

namespace {

// One stack is 512 x 512 pixels by 200 pages, so each read covers 52,428,800 pixels: 209,715,200
// bytes as float, 104,857,600 as 16-bit.
constexpr int kW = 512, kH = 512, kZ = 200;

// Writes the stack once and returns its path. The name carries the process id and a suffix per
// format. A file that already exists under that name is returned as it is, without checking its
// contents.
std::string StackFile(lumen::PixelFormat f)
{
    const std::string fn = (std::filesystem::temp_directory_path() /
                            ("lumen-bench-" + std::to_string(::getpid()) +
                             (f == lumen::PixelFormat::Gray32Float ? "-float.tif" : "-16.tif")))
                               .string();
    if (std::filesystem::exists(fn)) return fn;
    auto w = lumen::detail::TiffWriter::Create(fn);
    lumen::Bitmap page(kW, kH, f);
    for (int z = 0; z < kZ; ++z) {
        for (int y = 0; y < kH; ++y) {
            std::uint8_t* row = page.Row(y);
            for (int x = 0; x < kW; ++x) {
                if (f == lumen::PixelFormat::Gray32Float) {
                    // The float value rises along x, y and page. For example, x = 3, y = 5, z = 2
                    // gives 8 * 0.5 + 2 = 6.0.
                    const float v = static_cast<float>(x + y) * 0.5f + static_cast<float>(z);
                    std::memcpy(row + 4 * x, &v, 4);
                } else {
                    // The largest value is 511 * 64 + 511 + 199 = 33,414, so the cast to 16 bits
                    // never wraps.
                    const std::uint16_t v = static_cast<std::uint16_t>(x * 64 + y + z);
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        }
        // The same page object is refilled and written once per index, with the page count,
        // uncompressed as the header says.
        w->WritePage(page, z, kZ, lumen::detail::TiffCompression::None);
    }
    // Closing before returning completes the file before any reader opens it.
    w->Close();
    return fn;
}

// A global whose destructor, at program exit, removes every path that FloatFile and Int16File
// registered.
struct Cleanup {
    std::vector<std::string> files;
    ~Cleanup()
    {
        for (const auto& f : files) std::remove(f.c_str());
    }
} cleanup;

const std::string& FloatFile()
{
    // The function-local static runs generation and registration once, on first use. Later calls
    // return the same path without touching the file.
    static const std::string fn = [] {
        std::string f = StackFile(lumen::PixelFormat::Gray32Float);
        cleanup.files.push_back(f);
        return f;
    }();
    return fn;
}
const std::string& Int16File()
{
    static const std::string fn = [] {
        std::string f = StackFile(lumen::PixelFormat::Gray16);
        cleanup.files.push_back(f);
        return f;
    }();
    return fn;
}

// Every page, scanline by scanline, into one buffer.
void PlainScanlines(const std::string& fn, std::vector<std::uint8_t>& buf)
{
    TIFF* tif = TIFFOpen(fn.c_str(), "r");
    if (!tif) return;
    // The buffer assumes every page has the scanline size and height of the first one, as the
    // written stack does. Resizing to the same size keeps the storage, so only the first iteration
    // allocates.
    const tmsize_t line = TIFFScanlineSize(tif);
    buf.resize(static_cast<std::size_t>(line) * kH * kZ);
    std::size_t off = 0;
    // The do-while reads the first directory already opened, then steps with TIFFReadDirectory
    // until it returns 0 after the last page. Each page's own height drives its rows.
    do {
        std::uint32_t h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        for (std::uint32_t y = 0; y < h; ++y, off += static_cast<std::size_t>(line))
            TIFFReadScanline(tif, buf.data() + off, y, 0);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
}

void BM_TiffMPToF3F(benchmark::State& state)
{
    const std::string& fn = FloatFile();
    for (auto _ : state) {
        // A fresh model in every iteration, so each timed read includes its allocation.
        lumen::F3DTModel<float> I;
        benchmark::DoNotOptimize(lumen::TiffMPToF3F(fn, I));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * kZ * 4);
}
BENCHMARK(BM_TiffMPToF3F)->Unit(benchmark::kMillisecond);

void BM_PlainLibtiffFloat(benchmark::State& state)
{
    const std::string& fn = FloatFile();
    std::vector<std::uint8_t> buf;
    for (auto _ : state) {
        PlainScanlines(fn, buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * kZ * 4);
}
BENCHMARK(BM_PlainLibtiffFloat)->Unit(benchmark::kMillisecond);

void BM_TiffToFDA16(benchmark::State& state)
{
    const std::string& fn = Int16File();
    for (auto _ : state) {
        // TiffToFDA takes an output for every element type and dimension it handles. All are
        // declared fresh in each iteration, and Type receives its code.
        lumen::F2DTModel<lumen::uchar> IM, IR, IG, IB;
        lumen::F2DTModel<int> II;
        lumen::F2DTModel<float> IF;
        lumen::F3DTModel<lumen::uchar> VolUC, VolUCR, VolUCG, VolUCB;
        lumen::F3DTModel<int> VolI;
        lumen::F3DTModel<float> VolF;
        int Type = 0;
        benchmark::DoNotOptimize(
            lumen::TiffToFDA(fn, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, Type));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * kZ * 2);
}
BENCHMARK(BM_TiffToFDA16)->Unit(benchmark::kMillisecond);

void BM_PlainLibtiff16(benchmark::State& state)
{
    const std::string& fn = Int16File();
    // The buffer lives outside the loop, so the plain reads allocate only in the first iteration.
    std::vector<std::uint8_t> buf;
    for (auto _ : state) {
        PlainScanlines(fn, buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * kZ * 2);
}
BENCHMARK(BM_PlainLibtiff16)->Unit(benchmark::kMillisecond);

} // namespace
