// lumen beside its peers, in one process, on the same data: OpenCV for the
// image operations (at its default thread count, then at one thread), a
// plain copy loop for plane extraction, memcpy for the 8-bit mapping,
// OpenCV's non-local means for the denoiser, and tifffile (through
// bench/tiff_peers.py, when python3-tifffile is installed) for TIFF stacks.
//
// Each operation is timed two ways. Back to back: the median of alternating
// runs (lumen, peer, lumen, peer...), lumen at its default thread count; the
// ratio is lumen's time over the peer's (below 1.0 lumen is faster). After a
// pause: each lumen call alone after 50 ms of sleep, as a viewer or a script
// calling one operation per action does, at the default thread count and at
// one thread in turn (SetNumThreads), in the same process; the last column is
// the first over the second (at most 1.2 is the goal: a call that finds the
// workers asleep is never much slower than one thread alone).
// Usage: peers_bench [runs [name]]   (LUMEN_NUM_THREADS and LUMEN_SIMD apply);
// with a name, only the operations whose name holds it (e.g. MaxFilter).
//
// Where the time went (perf, on a 2-processor virtual machine): the TIFF
// stacks were dominated by page faults on the fresh 200 MB output (each
// fault is slow in this virtual machine: touching 200 MB of fresh memory
// took 600 ms in 4 KB pages, 20 ms in large ones). Arrays of 4 MB and more
// now ask for large pages (lumen/core/memory.hpp, as NumPy does), and pages
// stored as one uncompressed strip are read whole into place (libtiff had cut
// them into 8 KB strips, each copied once more): TiffMPToF3F of a float stack
// written by tifffile fell from 830 ms to 28 ms (tifffile.imread 46 ms), and
// TiffToFDA of the 16-bit one takes 34 ms (tifffile 25.5 ms; TiffToFDA also
// makes the 8-bit volume and widens to int, 250 MB of fresh memory that the
// system clears, against tifffile's 100 MB). What is left is the kernel
// clearing fresh pages (43 %) and copying from the page cache (29 %). The
// stacks this program writes have one strip per row, which tifffile reads
// strip by strip (333 and 637 ms below). PNG load: the file is decoded as it
// is read, block by block, instead of after a copy of the whole file (160 to
// 68 ms for a 4096 x 4096 noise picture); what is left is libpng and zlib
// (unfiltering, inflate, Adler-32, CRC-32), the same code cv::imread runs, so
// the two take the same time. IntegralImage<uchar> is bound by the
// stores of its 128 MB double output (lumen/filters/box_filter.cpp has the
// figures). Back-to-back lumen figures taken
// between OpenCV calls include OpenCV's oneTBB workers, which keep spinning
// for a while after each OpenCV call on the same two processors (Histo:
// 4.99 ms beside OpenCV at two threads, 2.66 ms beside it at one).
//
// A quiet run (load 1.5, 7 runs, after this round): every paused row at
// 0.51 to 1.19 of one thread; back to back against OpenCV at its two
// threads, BoxFilter<uchar> 0.26 to 0.42, BoxFilter<float> 0.94 (one-thread
// recurrence, see box_filter.cpp), IntegralImage 0.75, MiseAEchelle 0.56,
// the reduction 0.85, Histo 0.96 (0.61 beside OpenCV at one thread),
// thresholds 0.27, F2FtoF2UC 0.36, the morphology 0.18 to 0.92, PNG load
// 0.90 to 1.02, the full-HD redraws 2.5 to 2.8 ms back to back and 2.8 to
// 5.3 ms after a pause (OpenCV's resize + normalize + colour map 2.5 to
// 3.1 ms).
//
// The paused column (`p / 1t`, the goal being at most 1.2) on the 2
// processors while other builds and tests ran (load average 3.5 to 6.7). One
// run with the former thread layer: BoxFilter<uchar> half-size 1 1.23,
// F2FtoF2UC 1.30, MaxFilter<uchar> 41 x 41 1.41, MaxFilter<uint16> 41 x 41
// 1.24, F2DTtoF2UC 1.60, the rest 0.36 to 1.17. Four runs with the present
// one (lumen/core/detail/parallel.hpp): most rows at 0.5 to 1.07, and in each
// run one to five rows between 1.2 and 2.9, a different set each time
// (among them MaxFilter<uchar> 11 x 11 in three runs of four, MaxFilter<uint16>
// 3 x 3 and 41 x 41, DilationBox, F2DTtoF2UC, Histo, IntegralImage,
// BoxFilter<uchar> half-size 10). On a machine this busy a worker that the system
// takes off its processor while it runs a piece keeps the caller waiting for
// as long as it is off (a time slice, a few milliseconds), which no split of
// the work prevents; in bench/thread_layers_bench, calls taking turns with
// the one-thread loop, the pool's paused call was 0.86 to 0.89 of one
// thread's (0.98 to 1.06 with the former layer).
//
// On the same machine when quiet (load about 1.5, one run of 9): every
// paused row at 0.54 to 1.17 of one thread.
//
// The full-HD redraws (form G, float 4096 x 4096, automatic window with 1 %
// cut-offs, jet) took 10.7 ms back to back and 12.5 to 12.7 ms after a pause
// (16 to 18 ms on one thread) on the quiet machine, against 2.7 to 4.8 ms
// for OpenCV's resize + min-max normalize + applyColorMap, which computes no
// percentiles. perf: 30 % in the bin kernel of the window's histogram (GCC
// had compiled its combined masks lane by lane, in scalar code), 9 % the
// colour table, 6 % the 8-bit levels (whose masks cost the same way), 6 %
// the scaler's rows; the page faults (11 %) were the benchmark's own set-up.
// Now both level kernels keep each mask in one blend and work on int lanes,
// the histogram counts into eight tables, and a grey image is coloured while
// it is spread over the three planes (byte permutes, 64 pixels at a time,
// where the processor has AVX-512 VBMI, else one packed lookup per pixel; in
// bands on the threads; no copies). Best of 40 calls, the former code and
// this one taking turns at load average 2.5 to 4.5 (other builds on the 2
// processors): 14.4 to 16.4 ms before at either zoom and thread count; after,
// zoom 25 % 2.7 to 5.4 ms at two threads and 4.9 to 5.2 ms on one, zoom
// 200 % 2.2 to 4.1 and 3.9 to 4.3 ms (OpenCV 2.0 to 4.5 ms). Medians of this
// program at load 3: 4.6 to 9.3 ms back to back, 6.6 to 9.6 ms after a
// pause (one thread 7.2 to 9.2 ms). What is left (perf, zoom 25 %, one
// thread): a fifth in the scaler's float rows, bound by the source lines it
// reads (every fourth float of every fourth row, 16 MB), a third in the
// level and bin kernels, the histogram's counting and the range scan (four
// passes over the 8 MB placed image; each pixel converted to double, as the
// exact rule needs), 2 % in the colour table.
//
// MiseAEchelle<uchar> to 1080 x 1080 was 1.48 times cv::resize nearest:
// perf, one byte load, compare and store per pixel. With AVX-512 VBMI the
// rows are copied by chunks of 64 pixels with byte permutes: 0.34 to 0.48
// times OpenCV back to back (load 5); best of 40, 0.45 to 0.97 ms before,
// 0.15 ms after, OpenCV 0.38 to 0.53 ms.
// MiseAEchelleSuperQualityReduction 0.125 was 3.2 times cv::resize area at
// the default threads and 0.97 at one: its sampled rows never woke the
// workers after a pause, and most of its kernels were scalar
// (lumen/geometry/scaling.cpp has the figures). Best of 40, one thread
// each: 8.0 to 9.8 ms before, 3.6 to 4.1 ms after, OpenCV 4.0 to 4.5 ms
// (0.89 to 0.92 times); default threads 3.0 ms beside OpenCV's 3.0 to 3.1.
// Medians of this program at load 2.3: 6.8 to 6.9 ms back to back beside
// OpenCV's 6.0 to 6.7 (1.03 to 1.15 times), 7.0 ms after a pause and on
// one thread alike. The contract's tile extremes and box means read each
// sampled row's box and tile rows (17/8 of the image at this ratio, 12/8
// now that the overlapping rows are read once) where the area average reads
// the image once.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lumen/core/detail/simd.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

constexpr int kN = 4096;
int g_runs = 7;
std::string g_only;  // when set, only the operations whose name holds it are measured

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median times of a and b over alternating runs, after one warm-up each.
std::pair<double, double> Alternate(const std::function<void()>& a, const std::function<void()>& b)
{
    a();
    b();
    std::vector<double> ta, tb;
    for (int i = 0; i < g_runs; ++i) {
        ta.push_back(Seconds(a));
        tb.push_back(Seconds(b));
    }
    return {Median(ta), Median(tb)};
}

// Median seconds of single lumen calls, each after a 50 ms pause, at the
// default thread count and at one thread, taken in turn.
std::pair<double, double> Paused(const std::function<void()>& f)
{
    std::vector<double> many, one;
    for (int i = 0; i < g_runs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        many.push_back(Seconds(f));
        SetNumThreads(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        one.push_back(Seconds(f));
        SetNumThreads(0);
    }
    return {Median(many), Median(one)};
}

void Header()
{
    std::printf("| %-40s | %-30s | %8s | %8s | %6s | %9s | %9s | %6s |\n", "operation (4096 x 4096 unless said)", "peer",
                "lumen ms", "peer ms", "ratio", "paused ms", "1-thr ms", "p / 1t");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(32, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(8, '-').c_str());
}

// One table row; the paused figures are left out when `paused` is null.
void Row(const char* op, const char* peer, double lumenS, double peerS, const std::pair<double, double>* paused)
{
    std::printf("| %-40s | %-30s | %8.2f | %8.2f | %6.2f |", op, peer, lumenS * 1e3, peerS * 1e3, lumenS / peerS);
    if (paused)
        std::printf(" %9.2f | %9.2f | %6.2f |\n", paused->first * 1e3, paused->second * 1e3, paused->first / paused->second);
    else
        std::printf(" %9s | %9s | %6s |\n", "", "", "");
}

// Back to back against the peer, then (first pass only) after a pause.
void Measure(const char* op, const char* peer, const std::function<void()>& l, const std::function<void()>& p,
             bool paused)
{
    if (!g_only.empty() && std::string(op).find(g_only) == std::string::npos) return;
    const auto [tl, tp] = Alternate(l, p);
    if (paused) {
        const auto pz = Paused(l);
        Row(op, peer, tl, tp, &pz);
    } else {
        Row(op, peer, tl, tp, nullptr);
    }
}

template <class T>
F2DTModel<T> Noise(int W, int H, unsigned seed, double scale)
{
    F2DTModel<T> I(W, H);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(W) * H; ++i) {
        seed = seed * 1664525u + 1013904223u;
        I.data[i] = static_cast<T>(static_cast<double>(seed >> 8) / 16777216.0 * scale);
    }
    return I;
}

template <class T>
cv::Mat Wrap(const F2DTModel<T>& I, int type)
{
    return cv::Mat(I.H, I.W, type, const_cast<T*>(I.data));
}

std::string Folder()
{
    const auto d = std::filesystem::temp_directory_path() / ("lumen-peers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}

// A 512 x 512 x 200 uncompressed stack of 16-bit or float pages.
void WriteStack(const std::string& fn, PixelFormat f)
{
    constexpr int W = 512, H = 512, Z = 200;
    auto w = detail::TiffWriter::Create(fn);
    Bitmap page(W, H, f);
    for (int z = 0; z < Z; ++z) {
        for (int y = 0; y < H; ++y) {
            std::uint8_t* row = page.Row(y);
            for (int x = 0; x < W; ++x) {
                if (f == PixelFormat::Gray32Float) {
                    const float v = static_cast<float>(x + y) * 0.5f + static_cast<float>(z);
                    std::memcpy(row + 4 * x, &v, 4);
                } else {
                    const auto v = static_cast<std::uint16_t>(x * 64 + y + z);
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        }
        w->WritePage(page, z, Z, detail::TiffCompression::None);
    }
    w->Close();
}

// Median seconds of tifffile.imread per file, from bench/tiff_peers.py.
std::map<std::string, double> TifffileTimes(const std::vector<std::string>& files)
{
    std::map<std::string, double> t;
    // Debian's own interpreter, which python3-tifffile installs for.
    const char* py = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ";
    std::string cmd = py + std::string(LUMEN_SOURCE_DIR "/bench/tiff_peers.py --runs ") + std::to_string(g_runs);
    for (const auto& f : files) cmd += " '" + f + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return t;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        char name[4000];
        double s = 0.0;
        if (std::sscanf(line, "%3999s %lf", name, &s) == 2) t[name] = s;
    }
    ::pclose(p);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) g_runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) g_only = argv[2];
    const int cvDefault = cv::getNumThreads();
    std::printf("processors %u, lumen threads %d, SIMD %s, OpenCV %s (default threads %d), runs %d\n\n",
                std::thread::hardware_concurrency(), GetNumThreads(), simd::LevelName(simd::ActiveLevel()),
                CV_VERSION, cvDefault, g_runs);

    const auto U = Noise<uchar>(kN, kN, 1, 256.0);
    const auto F = Noise<float>(kN, kN, 2, 1000.0);
    const cv::Mat cu = Wrap(U, CV_8UC1), cf = Wrap(F, CV_32FC1);
    F2DTModel<uchar> RU;
    F2DTModel<float> RF;
    F2DTModel<double> RD;
    cv::Mat out;

    const std::string dir = Folder();
    const std::string s16 = dir + "/stack16.tif", sf = dir + "/stackf.tif", png = dir + "/big.png";
    if (g_only.empty() || g_only.find("Tiff") != std::string::npos) {
        WriteStack(s16, PixelFormat::Gray16);
        WriteStack(sf, PixelFormat::Gray32Float);
    }
    cv::imwrite(png, cu);

    for (int pass = 0; pass < 2; ++pass) {
        cv::setNumThreads(pass == 0 ? cvDefault : 1);
        std::printf("OpenCV at %s:\n\n", pass == 0 ? "its default threads" : "one thread");
        Header();
        for (int tv : {1, 10, 100}) {
            const std::string op = "BoxFilter<uchar> half-size " + std::to_string(tv);
            Measure(op.c_str(), "cv::boxFilter normalised", [&] { BoxFilter<uchar>(U, RU, tv, tv); },
                  [&] { cv::boxFilter(cu, out, -1, cv::Size(2 * tv + 1, 2 * tv + 1)); }, pass == 0);
        }
        Measure("BoxFilter<float> half-size 10", "cv::boxFilter 32F", [&] { BoxFilter<float>(F, RF, 10, 10); },
              [&] { cv::boxFilter(cf, out, -1, cv::Size(21, 21)); }, pass == 0);
        Measure("IntegralImage<uchar>", "cv::integral 64F", [&] { IntegralImage<uchar>(U, RD); },
              [&] { cv::integral(cu, out, CV_64F); }, pass == 0);
        {
            F2DTModel<uchar> small(1080, 1080);
            Measure("MiseAEchelle<uchar> to 1080 x 1080", "cv::resize nearest",
                  [&] { MiseAEchelle<uchar>(U, small, 0, 0, 1080, 1080, 0, 1080, 0, 1080, 0); },
                  [&] { cv::resize(cu, out, cv::Size(1080, 1080), 0, 0, cv::INTER_NEAREST); }, pass == 0);
            F2DTModel<uchar> eighth(512, 512);
            Measure("MiseAEchelleSuperQualityReduction 0.125", "cv::resize area",
                  [&] { MiseAEchelleSuperQualityReduction<uchar>(U, eighth, 0, 0, 512, 512, 0, 512, 0, 512, 0); },
                  [&] { cv::resize(cu, out, cv::Size(512, 512), 0, 0, cv::INTER_AREA); }, pass == 0);
        }
        {
            FDTModel<int> h;
            const int channels[] = {0};
            const int size[] = {256};
            const float range[] = {0, 256};
            const float* ranges[] = {range};
            Measure("Histo", "cv::calcHist", [&] { Histo(U, h); },
                  [&] { cv::calcHist(&cu, 1, channels, cv::Mat(), out, 1, size, ranges); }, pass == 0);
        }
        {
            FDTModel<uchar> s(4);
            s[0] = 40, s[1] = 90, s[2] = 150, s[3] = 222;
            cv::Mat t1, t2, t3, t4;
            Measure("Thr with 4 thresholds", "4 cv::threshold passes", [&] { Thr(U, RU, s, 0); },
                  [&] {
                      cv::threshold(cu, t1, 40, 255, cv::THRESH_BINARY);
                      cv::threshold(cu, t2, 90, 255, cv::THRESH_BINARY);
                      cv::threshold(cu, t3, 150, 255, cv::THRESH_BINARY);
                      cv::threshold(cu, t4, 222, 255, cv::THRESH_BINARY);
                  },
                  pass == 0);
        }
        {
            // Full-HD redraws of the display (form G: the float image, automatic
            // window, jet table, kept scratch) at two zooms, the image's centre at
            // the buffer's centre; the peer composes the same steps from OpenCV.
            constexpr int WB = 1920, HB = 1080;
            cLUT jet;
            jet.DefineLUT(LUTJet);
            F2DTModel<uchar> R, G, B;
            DisplayScratch scratch;
            const F2DTModel<uchar> n8;
            const F2DTModel<int> nI;
            const F2DTModel<double> nD;
            const F2DTModel<CompX> nCX;
            for (int z : {25, 200}) {
                const double zs = z / 100.0;
                const int px = WB / 2 - static_cast<int>(kN * zs) / 2, py = HB / 2 - static_cast<int>(kN * zs) / 2;
                const int sw = std::min(kN, static_cast<int>(WB / zs)), sh = std::min(kN, static_cast<int>(HB / zs));
                const cv::Rect roi((kN - sw) / 2, (kN - sh) / 2, sw, sh);
                cv::Mat scaled, grey, colour;
                const std::string op = "full-HD redraw, form G, zoom " + std::to_string(z) + " %";
                Measure(op.c_str(), "resize + normalize + applyColorMap",
                      [&] {
                          F2UCPourAffichage(202, n8, n8, n8, n8, nI, F, nD, nCX, R, G, B, WB, HB, jet, px, py, zs, zs, 1,
                                            false, true, 0.01, scratch);
                      },
                      [&] {
                          cv::resize(cf(roi), scaled, cv::Size(static_cast<int>(sw * zs), static_cast<int>(sh * zs)), 0, 0,
                                     cv::INTER_NEAREST);
                          cv::normalize(scaled, grey, 0, 255, cv::NORM_MINMAX, CV_8U);
                          cv::applyColorMap(grey, colour, cv::COLORMAP_JET);
                      },
                      pass == 0);
            }
        }
        Measure("F2FtoF2UC automatic window", "cv::normalize min-max to 8U",
              [&] { F2FtoF2UC(F, RU, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), false, 0.0); },
              [&] { cv::normalize(cf, out, 0, 255, cv::NORM_MINMAX, CV_8U); }, pass == 0);
        Measure("DilationBox<uchar> half-size 5", "cv::dilate 10 x 10 rectangle", [&] { DilationBox<uchar>(U, RU, 5, 5); },
              [&] { cv::dilate(cu, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(10, 10))); }, pass == 0);
        {
            // Sliding rectangle extremes against cv::dilate with the same
            // rectangle; both ignore the pixels outside the image, so the
            // results must agree exactly (checked once per size).
            // Where the time went (perf, 4096 x 4096, one thread): separate
            // column and row passes each streamed the whole image; now each
            // output row gets its row extreme right after its column extreme,
            // while it is in the cache, and the image is streamed once (3 x 3
            // 11 ms -> 3 ms, 11 x 11 14 -> 8 ms, 41 x 41 24 -> 13.5 ms). What is
            // left is the three-row kernel (half the samples at 3 x 3) and, at
            // 41 x 41, the van Herk column pass and the five doubling levels of
            // the row pass. A NaN test written as `(b > a) | (a != a)` had left
            // the float kernels scalar (20x slower); two blends vectorise.
            // At 3 x 3 both programs are bound by memory traffic (read the
            // image, write the result): the column extreme now goes straight
            // into the padded row buffer (no copy of the row), and a
            // hand-written fused kernel (three rows into an L1 buffer, three
            // shifted loads from it) ran no faster than MaxFilter on the same
            // buffers (one thread, 2.4 vs 2.6 ms, within the noise);
            // non-temporal stores of the output saved about 4% in that kernel.
            const auto S = Noise<std::uint16_t>(kN, kN, 3, 65536.0);
            const cv::Mat cs = Wrap(S, CV_16UC1);
            F2DTModel<std::uint16_t> RS;
            for (int k : {3, 11, 41}) {
                const cv::Mat se = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
                MaxFilter<uchar>(U, RU, k, k);
                cv::dilate(cu, out, se);
                if (cv::countNonZero(Wrap(RU, CV_8UC1) != out) != 0) std::printf("MaxFilter<uchar> %d differs\n", k);
                const std::string op = "MaxFilter<uchar> " + std::to_string(k) + " x " + std::to_string(k);
                const std::string peer = "cv::dilate " + std::to_string(k) + " x " + std::to_string(k);
                Measure(op.c_str(), peer.c_str(), [&] { MaxFilter<uchar>(U, RU, k, k); }, [&] { cv::dilate(cu, out, se); },
                        pass == 0);
            }
            for (int k : {3, 41}) {
                const cv::Mat se = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
                const std::string op = "MaxFilter<uint16> " + std::to_string(k) + " x " + std::to_string(k);
                const std::string peer = "cv::dilate 16U " + std::to_string(k) + " x " + std::to_string(k);
                Measure(op.c_str(), peer.c_str(), [&] { MaxFilter<std::uint16_t>(S, RS, k, k); },
                        [&] { cv::dilate(cs, out, se); }, pass == 0);
                const std::string opf = "MinFilter<float> " + std::to_string(k) + " x " + std::to_string(k);
                const std::string peerf = "cv::erode 32F " + std::to_string(k) + " x " + std::to_string(k);
                Measure(opf.c_str(), peerf.c_str(), [&] { MinFilter<float>(F, RF, k, k); },
                        [&] { cv::erode(cf, out, se); }, pass == 0);
            }
        }
        {
            F3DTModel<float> V;
            std::vector<cv::Mat> pages;
            Measure("TiffMPToF3F 200 x 512 x 512 float", "cv::imreadmulti", [&] { TiffMPToF3F(sf, V); },
                  [&] {
                      pages.clear();
                      cv::imreadmulti(sf, pages, cv::IMREAD_UNCHANGED);
                  },
                  pass == 0);
        }
        Measure("PNG load (grey)", "cv::imread", [&] { benchmark::DoNotOptimize(GetBitmap(png)); },
              [&] { out = cv::imread(png, cv::IMREAD_UNCHANGED); }, pass == 0);
        {
            // 512 x 512, sigma 25: lumen's BM3D on the float image, OpenCV's
            // non-local means (h = sigma, 7 x 7 patches, 21 x 21 search) on
            // the same noisy image rounded to 8 bits.
            F2DTModel<float> noisy(512, 512), den;
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) noisy(y, x) = static_cast<float>(U(y * 3, x * 3));
            AddGaussianNoise(noisy, 25.0, 99);
            cv::Mat n8(512, 512, CV_8UC1), d8;
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x)
                    n8.at<uchar>(y, x) = static_cast<uchar>(std::clamp(std::lround(noisy(y, x)), 0L, 255L));
            Bm3dOptions opt;
            opt.sigma = 25.0f;
            const int runs = g_runs;
            g_runs = std::min(g_runs, 3);  // seconds per call
            Measure("Bm3dDenoise 512 x 512, sigma 25", "cv::fastNlMeansDenoising",
                    [&] { Bm3dDenoise(noisy, den, opt); }, [&] { cv::fastNlMeansDenoising(n8, d8, 25.0f, 7, 21); },
                    pass == 0);
            g_runs = runs;
        }
        std::printf("\n");
    }
    cv::setNumThreads(cvDefault);

    if (!g_only.empty()) {
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::printf("Other peers (lumen at its default threads):\n\n");
    Header();
    {
        F3DTModel<uchar> V;
        Resize(V, 512, 512, 512);
        for (std::int64_t i = 0; i < std::int64_t{512} * 512 * 512; ++i) V.data[i] = static_cast<uchar>(i * 7);
        F2DTModel<uchar> P(512, 512), Q(512, 512);
        Measure("GetZPlane<uchar> of 512^3", "plain copy loop", [&] { GetZPlane<uchar>(V, P, 300, 512, 512, 0, 0); },
                [&] {
                    for (int y = 0; y < 512; ++y)
                        for (int x = 0; x < 512; ++x) Q.data[y * 512 + x] = V.data[(300LL * 512 + y) * 512 + x];
                },
                true);
        if (std::memcmp(P.data, Q.data, 512 * 512) != 0) std::printf("(the Z planes differ)\n");
        // The Y plane has z along its rows and x down its columns: the copy
        // loop builds that same image.
        Measure("GetYPlane<uchar> of 512^3", "plain copy loop", [&] { GetYPlane<uchar>(V, P, 300, 512, 512, 0, 0); },
                [&] {
                    for (int z = 0; z < 512; ++z)
                        for (int x = 0; x < 512; ++x)
                            Q.data[x * 512 + z] = V.data[(static_cast<long long>(z) * 512 + 300) * 512 + x];
                },
                true);
        if (std::memcmp(P.data, Q.data, 512 * 512) != 0) std::printf("(the Y planes differ)\n");
    }
    {
        std::vector<float> copy(static_cast<std::size_t>(kN) * kN);
        Measure("F2DTtoF2UC<float> with clipping", "memcpy of the input",
                [&] { F2DTtoF2UC<float>(F, RU, false, 100.0, 900.0, false, 0.0, 0.0, 0.0); },
                [&] { std::memcpy(copy.data(), F.data, copy.size() * sizeof(float)); }, true);
    }
    {
        const auto t = TifffileTimes({s16, sf});
        F2DTModel<uchar> IM, IR, IG, IB;
        F2DTModel<int> II;
        F2DTModel<float> IF;
        F3DTModel<uchar> VolUC, VolUCR, VolUCG, VolUCB;
        F3DTModel<int> VolI;
        F3DTModel<float> VolF;
        int Type = 0;
        const std::function<void()> read16 = [&] {
            TiffToFDA(s16, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, Type);
        };
        const std::function<void()> readF = [&] {
            F3DTModel<float> V;
            TiffMPToF3F(sf, V);
        };
        std::vector<double> a, b;
        for (int i = 0; i <= g_runs; ++i) {
            const double s = Seconds(read16);
            if (i > 0) a.push_back(s);
            const double s2 = Seconds(readF);
            if (i > 0) b.push_back(s2);
        }
        const auto pa = Paused(read16), pb = Paused(readF);
        if (t.count(s16) && t.count(sf)) {
            Row("TiffToFDA 200 x 512 x 512 16-bit", "tifffile.imread", Median(a), t.at(s16), &pa);
            Row("TiffMPToF3F 200 x 512 x 512 float", "tifffile.imread", Median(b), t.at(sf), &pb);
        } else {
            std::printf("(tifffile not found: lumen alone) TiffToFDA 16-bit %.2f ms, TiffMPToF3F float %.2f ms\n",
                        Median(a) * 1e3, Median(b) * 1e3);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
