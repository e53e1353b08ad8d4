// Saving and loading typed-array files beside plain stdio on the same bytes:
// a 4096 x 4096 float image (64 MiB) and a 512 x 512 x 256 byte volume
// (64 MiB, three of them for a colour volume). The files live in TMPDIR
// (default /tmp), so the loads mostly measure the page cache and copying.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "lumen/io/arrays/array_files.hpp"
#include "lumen/io/arrays/detail/le_binary.hpp"
#include "lumen/io/arrays/raw_volumes.hpp"
#include "support.hpp"

using namespace lumen;

namespace {

// 4096 x 4096 floats are 64 MiB, and 512 x 512 x 256 bytes are also 64 MiB, so both bodies are the
// same size.
constexpr int kImgW = 4096, kImgH = 4096;
constexpr int kVolW = 512, kVolH = 512, kVolZ = 256;
constexpr std::size_t kImgBytes = std::size_t(kImgW) * kImgH * sizeof(float);
constexpr std::size_t kVolBytes = std::size_t(kVolW) * kVolH * kVolZ;

using lumen_bench::TempName;

// Files made once per program run and removed at exit.
struct Files {
    std::string floatImage = TempName("img.f2");
    std::string byteVolume = TempName("vol.f3");
    std::string rawVolume = TempName("vol.raw");
    std::string colourVolume = TempName("rgb.f3");
    std::string scratch = TempName("scratch");

    // Each file is written once, here. Any failed write aborts, since the benchmarks cannot run
    // without the files.
    Files()
    {
        F2DTModel<float> I(kImgW, kImgH);
        // The values cycle through 0 .. 499.5 in steps of 0.5.
        for (std::int64_t k = 0; k < std::int64_t(kImgW) * kImgH; ++k) I.data[k] = static_cast<float>(k % 1000) * 0.5f;
        detail::LEFileWriter w;
        // The three int32 header words make 12 bytes; the float-image fread benchmarks skip
        // exactly these.
        if (!w.CreateReplacing(floatImage) || !w.WriteInt32(202) || !w.WriteInt32(kImgW) || !w.WriteInt32(kImgH) ||
            !w.WriteArray(I.data, std::size_t(kImgW) * kImgH) || !w.Close())
            std::abort();

        F3DTModel<uchar> V;
        Resize(V, kVolW, kVolH, kVolZ);
        // k * 7 wraps to a byte, giving a repeating pattern.
        for (std::size_t k = 0; k < kVolBytes; ++k) V.data[k] = static_cast<uchar>(k * 7);
        detail::LEFileWriter v;
        // Four int32 header words, 16 bytes, come before the body. The byte-volume fread
        // benchmarks skip them.
        if (!v.CreateReplacing(byteVolume) || !v.WriteInt32(300) || !v.WriteInt32(kVolW) || !v.WriteInt32(kVolH) ||
            !v.WriteInt32(kVolZ) || !v.WriteArray(V.data, kVolBytes) || !v.Close())
            std::abort();
        detail::LEFileWriter r;
        // The raw file holds only the body. RawToF3UC and RawToV3UC are given its dimensions.
        if (!r.CreateReplacing(rawVolume) || !r.WriteArray(V.data, kVolBytes) || !r.Close()) std::abort();
        // The colour volume repeats the byte volume in all three planes.
        if (!SaveRGBF3UC(V, V, V, colourVolume)) std::abort();
    }
    ~Files()
    {
        // scratch is removed too, because the save and fwrite benchmarks leave their last output
        // there.
        for (const std::string* f : {&floatImage, &byteVolume, &rawVolume, &colourVolume, &scratch})
            std::remove(f->c_str());
    }
};

Files& TheFiles()
{
    // The function-local static creates the files on the first call, and they are removed at
    // program exit.
    static Files f;
    return f;
}

// fread of `bytes` bytes after `skip` header bytes, into a fresh buffer (as a
// loader's output is fresh) or into one buffer reused across iterations.
void FreadBody(benchmark::State& state, const std::string& fn, std::size_t skip, std::size_t bytes, bool fresh)
{
    // In reuse mode the buffer is allocated once, outside the timed loop.
    std::unique_ptr<char[]> reused(fresh ? nullptr : new char[bytes]);
    for (auto _ : state) {
        // In fresh mode each iteration allocates and frees its own buffer, so the timing includes
        // allocation and first touch as a loader's would.
        std::unique_ptr<char[]> buf(fresh ? new char[bytes] : nullptr);
        char* dst = fresh ? buf.get() : reused.get();
        std::FILE* f = std::fopen(fn.c_str(), "rb");
        if (!f) std::abort();
        // Sixteen bytes cover both header sizes used, 12 and 16.
        char head[16];
        if (skip && std::fread(head, 1, skip, f) != skip) std::abort();
        if (std::fread(dst, 1, bytes, f) != bytes) std::abort();
        std::fclose(f);
        benchmark::DoNotOptimize(dst);
    }
    // Only the body bytes are counted, so the rate compares directly with the loaders'.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void FwriteBytes(benchmark::State& state, std::size_t bytes)
{
    std::unique_ptr<char[]> buf(new char[bytes]);
    // The source buffer is filled before the loop, so page faults on it stay out of the timings.
    std::memset(buf.get(), 3, bytes);
    for (auto _ : state) {
        // Opening with "wb" truncates scratch on every iteration, so each write starts from an
        // empty file.
        std::FILE* f = std::fopen(TheFiles().scratch.c_str(), "wb");
        if (!f) std::abort();
        if (std::fwrite(buf.get(), 1, bytes, f) != bytes) std::abort();
        std::fclose(f);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// ------------------------------------------------------------------ float image

void BM_LoadF2DTFloat(benchmark::State& state)
{
    const Files& f = TheFiles();
    for (auto _ : state) {
        // A new R on each iteration, so every load allocates its output as in normal use.
        F2DTModel<float> R;
        if (!LoadF2DT<float>(f.floatImage, R)) std::abort();
        benchmark::DoNotOptimize(R.data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kImgBytes));
}
BENCHMARK(BM_LoadF2DTFloat)->Unit(benchmark::kMillisecond);

void BM_FreadFloatImageFresh(benchmark::State& state) { FreadBody(state, TheFiles().floatImage, 12, kImgBytes, true); }
BENCHMARK(BM_FreadFloatImageFresh)->Unit(benchmark::kMillisecond);
void BM_FreadFloatImageReused(benchmark::State& state) { FreadBody(state, TheFiles().floatImage, 12, kImgBytes, false); }
BENCHMARK(BM_FreadFloatImageReused)->Unit(benchmark::kMillisecond);

// The float image through the toolkit's little-endian writer (no saver of
// the toolkit writes float images; this is the block path every saver takes).
void BM_SaveFloatImage(benchmark::State& state)
{
    F2DTModel<float> I(kImgW, kImgH);
    // The image is zeroed once, outside the timed loop.
    std::memset(I.data, 0, kImgBytes);
    for (auto _ : state) {
        detail::LEFileWriter w;
        // The same call sequence that builds the float file in Files(), aimed at scratch.
        if (!w.CreateReplacing(TheFiles().scratch) || !w.WriteInt32(202) || !w.WriteInt32(kImgW) ||
            !w.WriteInt32(kImgH) || !w.WriteArray(I.data, std::size_t(kImgW) * kImgH) || !w.Close())
            std::abort();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kImgBytes));
}
BENCHMARK(BM_SaveFloatImage)->Unit(benchmark::kMillisecond);
void BM_FwriteFloatImage(benchmark::State& state) { FwriteBytes(state, kImgBytes); }
BENCHMARK(BM_FwriteFloatImage)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ byte volume

void BM_LoadF3DTByte(benchmark::State& state)
{
    const Files& f = TheFiles();
    for (auto _ : state) {
        F3DTModel<uchar> R;
        if (!LoadF3DT<uchar>(f.byteVolume, R)) std::abort();
        benchmark::DoNotOptimize(R.data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kVolBytes));
}
BENCHMARK(BM_LoadF3DTByte)->Unit(benchmark::kMillisecond);

void BM_RawToF3UC(benchmark::State& state)
{
    const Files& f = TheFiles();
    for (auto _ : state) {
        F3DTModel<uchar> R;
        if (!RawToF3UC(f.rawVolume, kVolW, kVolH, kVolZ, R)) std::abort();
        benchmark::DoNotOptimize(R.data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kVolBytes));
}
BENCHMARK(BM_RawToF3UC)->Unit(benchmark::kMillisecond);

void BM_RawToV3UC(benchmark::State& state)
{
    const Files& f = TheFiles();
    for (auto _ : state) {
        V3UC V = RawToV3UC(f.rawVolume, kVolW, kVolH, kVolZ);
        // A wrong plane count means the load failed, and the run aborts.
        if (V.size() != std::size_t(kVolZ)) std::abort();
        benchmark::DoNotOptimize(V.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kVolBytes));
}
BENCHMARK(BM_RawToV3UC)->Unit(benchmark::kMillisecond);

void BM_FreadByteVolumeFresh(benchmark::State& state) { FreadBody(state, TheFiles().byteVolume, 16, kVolBytes, true); }
BENCHMARK(BM_FreadByteVolumeFresh)->Unit(benchmark::kMillisecond);
void BM_FreadByteVolumeReused(benchmark::State& state) { FreadBody(state, TheFiles().byteVolume, 16, kVolBytes, false); }
BENCHMARK(BM_FreadByteVolumeReused)->Unit(benchmark::kMillisecond);

// A colour volume: three planes of the byte volume's size.
void BM_SaveRGBF3UC(benchmark::State& state)
{
    F3DTModel<uchar> V;
    Resize(V, kVolW, kVolH, kVolZ);
    // The volume is filled once before timing; the same plane is saved as R, G and B.
    std::memset(V.data, 1, kVolBytes);
    for (auto _ : state)
        if (!SaveRGBF3UC(V, V, V, TheFiles().scratch)) std::abort();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * kVolBytes));
}
BENCHMARK(BM_SaveRGBF3UC)->Unit(benchmark::kMillisecond);
void BM_FwriteColourVolume(benchmark::State& state) { FwriteBytes(state, 3 * kVolBytes); }
BENCHMARK(BM_FwriteColourVolume)->Unit(benchmark::kMillisecond);

void BM_LoadRGBF3UC(benchmark::State& state)
{
    const Files& f = TheFiles();
    for (auto _ : state) {
        F3DTModel<uchar> R, G, B, I;
        if (!LoadRGBF3UC(f.colourVolume, R, G, B, I)) std::abort();
        benchmark::DoNotOptimize(I.data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(3 * kVolBytes));
}
BENCHMARK(BM_LoadRGBF3UC)->Unit(benchmark::kMillisecond);
void BM_FreadColourVolumeFresh(benchmark::State& state)
{
    FreadBody(state, TheFiles().colourVolume, 16, 3 * kVolBytes, true);
}
BENCHMARK(BM_FreadColourVolumeFresh)->Unit(benchmark::kMillisecond);

} // namespace
