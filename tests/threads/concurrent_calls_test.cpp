// Eight threads calling the library at once: loaders, savers (each thread in
// its own files, and all of them over one shared file), filters, the
// threshold search and the number-text functions. Every result must equal the
// one computed before the threads start. CI also builds this program under
// ThreadSanitizer, which reports any data race among these calls.
#include <atomic>
#include <cmath>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"
#include "tiff_outputs.hpp"

namespace {

using namespace lumen;
namespace nt = lumen::numtext;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

F2DTModel<uchar> Picture(int W, int H, int seed)
{
    F2DTModel<uchar> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) I(y, x) = static_cast<uchar>((x * 7 + y * 13 + seed * 31 + (x * y) % 17) & 0xFF);
    return I;
}

bool Same(const F2DTModel<uchar>& a, const F2DTModel<uchar>& b)
{
    return a.W == b.W && a.H == b.H && std::equal(a.data, a.data + a.W * a.H, b.data);
}

struct Expected {
    F2DTModel<uchar> boxed;
    VI thresholds;
    std::vector<std::optional<double>> numbers;
    std::vector<std::string> formatted;
};

const std::vector<std::string> kTexts = {"1 234,5", "-0.25", "(12)", "1e300", "3,14", "abc", "+7", "1.5e-3"};
const std::vector<double> kValues = {0.1, -2.5e-12, 123456789012345.0, 1.0 / 3.0};

VI Histogram(const F2DTModel<uchar>& I)
{
    VI h(256, 0);
    for (int i = 0; i < I.W * I.H; ++i) ++h[I.data[i]];
    return h;
}

Expected Compute(const F2DTModel<uchar>& I)
{
    Expected e;
    BoxFilter(I, e.boxed, 5, 3);
    e.thresholds = MVI(Histogram(I), 2);
    for (const std::string& t : kTexts) {
        e.numbers.push_back(nt::ParseRuleA(t));
        e.numbers.push_back(nt::ParseDouble(t, nt::FrenchNumberFormat(), nt::NumberStyle::Any));
    }
    for (double v : kValues) {
        e.formatted.push_back(nt::FormatGeneralDot(v));
        e.formatted.push_back(nt::FormatGeneralCurrent(v));
    }
    return e;
}

// One thread's work; returns the number of results that differ from `want`.
int Work(int id, const lumen_test::TempDir& dir, const F2DTModel<uchar>& I, const Expected& want)
{
    int wrong = 0;
    const auto check = [&](bool ok) { wrong += ok ? 0 : 1; };
    std::string own = dir.file("t");
    own += std::to_string(id);
    for (int round = 0; round < kRounds; ++round) {
        const Expected got = Compute(I);
        check(Same(got.boxed, want.boxed));
        check(got.thresholds == want.thresholds);
        check(got.numbers == want.numbers);
        check(got.formatted == want.formatted);

        // Own files: write, read back.
        check(F2UCToPng(I, I, I, own + ".png"));
        F2DTModel<uchar> R, G, B, M;
        bool isrgb = false;
        check(BitmapToF2UC(own + ".png", M, R, G, B, isrgb) && Same(R, I));
        check(F2UCToTif(I, own + ".tif"));
        lumen_test::TiffOutputs tiff;
        check(tiff.Read(own + ".tif") && Same(tiff.IM, I));
        check(SaveRGBF2UC(I, I, I, own + ".dat"));
        F2DTModel<uchar> LR, LG, LB, LM;
        check(LoadRGBF2UC(own + ".dat", LR, LG, LB, LM) && Same(LB, I));
        SauvegardeForceDotCUR(own + ".cur", VD{1, 2, 3}, VD{4, 5, static_cast<double>(id)}, false);
        VD cx, cy;
        check(LectureCUR(own + ".cur", cx, cy) && cy == (VD{4, 5, static_cast<double>(id)}));

        // One shared file replaced by every thread: each load sees a whole file.
        check(F2UCToPng(I, I, I, dir.file("shared.png")));
        const std::optional<Bitmap> shared = GetBitmap(dir.file("shared.png"));
        check(shared && shared->Width == I.W && shared->Height == I.H);
    }
    return wrong;
}

TEST(ConcurrentCalls, EightThreadsGetTheSingleThreadResults)
{
    lumen_test::TempDir dir;
    const F2DTModel<uchar> I = Picture(97, 61, 1);
    const Expected want = Compute(I);
    ASSERT_FALSE(want.thresholds.empty());

    std::atomic<int> wrong{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id)
        threads.emplace_back([&, id] {
            start.arrive_and_wait();  // all at once
            wrong += Work(id, dir, I, want);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
