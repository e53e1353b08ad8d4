// Every operation that splits its work across threads gives the same bits
// for any thread count. Images are large enough to be split and their sizes
// are not multiples of any band height.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"
#include "tiff_outputs.hpp"

using namespace lumen;

namespace {

// Odd sizes (733 by 419, with 3 planes) so that band and piece edges do not fall on round rows;
// the kH / 2 and kH / 3 used below give 209 and 139 rows.
constexpr int kW = 733, kH = 419, kZ = 3;

// Appends the bytes of an array's elements to a result.
template <class T>
void Append(std::vector<std::uint8_t>& out, const T* p, std::size_t n)
{
    // Results are compared as raw bytes, so a NaN or a -0.0 must come back with the same bits for
    // the memcmp in the test to pass; n counts elements, not bytes.
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n * sizeof(T));
}
template <class T>
void Append(std::vector<std::uint8_t>& out, const F2DTModel<T>& I)
{
    // Widening W before the multiply keeps the element count of a large image from overflowing
    // int.
    Append(out, I.data, static_cast<std::size_t>(I.W) * I.H);
}
template <class T>
void Append(std::vector<std::uint8_t>& out, const F3DTModel<T>& I)
{
    Append(out, I.data, static_cast<std::size_t>(I.W) * I.H * I.Z);
}

// One linear congruential step that advances the caller's state in place and returns the top 24
// bits of the new state, so each result is below 16777216.
std::uint32_t Next(std::uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Values spread over a wide range, with zeros of both signs, NaNs and the
// value 7 (used as the excluded value) sprinkled in.
template <class T>
void Fill(T* p, std::size_t n, std::uint32_t seed)
{
    // seed is a copy, so the same seed always replays the same sequence; each case below uses its
    // own seed so that inputs differ between operations.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = Next(seed);
        // r % 100000 / 37 - 900 spreads values over about -900 to 1802.7; for example r % 100000 =
        // 33300 gives exactly 0.0.
        double v = static_cast<double>(r % 100000) / 37.0 - 900.0;
        if constexpr (std::is_floating_point_v<T>) {
            // Later assignments win: an r divisible by both 997 and 89 ends as 7.0, not NaN.
            if (r % 997 == 0) v = std::numeric_limits<double>::quiet_NaN();
            if (r % 991 == 0) v = -0.0;
        }
        if (r % 89 == 0) v = 7.0;
        // uchar ignores v and takes the low byte of r, so its images cover 0 to 255; other integer
        // types get v truncated toward zero.
        if constexpr (std::is_same_v<T, uchar>)
            p[i] = static_cast<uchar>(r & 255);
        else
            p[i] = static_cast<T>(v);
    }
}
template <class T>
F2DTModel<T> Image(int W, int H, std::uint32_t seed)
{
    F2DTModel<T> I(W, H);
    Fill(I.data, static_cast<std::size_t>(W) * H, seed);
    return I;
}
template <class T>
F3DTModel<T> Volume(int W, int H, int Z, std::uint32_t seed)
{
    F3DTModel<T> I;
    Resize(I, W, H, Z);
    Fill(I.data, static_cast<std::size_t>(W) * H * Z, seed);
    return I;
}

// A named operation whose run returns the bytes of all its outputs concatenated; an empty result
// counts as a failed run.
struct Case {
    std::string name;
    std::function<std::vector<std::uint8_t>()> run;
};

// Builds fresh closures on every call, and each run rebuilds its inputs from fixed seeds, so runs
// under different thread counts see identical data.
std::vector<Case> Cases()
{
    std::vector<Case> c;
    c.push_back({"display mapping, automatic window", [] {
        std::vector<std::uint8_t> out;
        const auto I = Image<float>(kW, kH, 1);
        F2DTModel<uchar> R;
        F2FtoF2UC(I, R, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), false, 0.0);
        Append(out, R);
        return out;
    }});
    c.push_back({"display mapping, clipping and exclusion", [] {
        std::vector<std::uint8_t> out;
        const auto I = Image<double>(kW, kH, 2);
        F2DTModel<uchar> R;
        // The 7.0 passed here is the value Fill plants about once in 89 elements, so excluded
        // values turn up in every band.
        F2DTtoF2UC<double>(I, R, true, 0.0, 0.0, true, 7.0, 0.013, 0.021);
        Append(out, R);
        const auto J = Image<int>(kW, kH, 3);
        F2DTtoF2UC<int>(J, R, true, 0.0, 0.0, false, 0.0, 0.05, 0.0);
        Append(out, R);
        return out;
    }});
    c.push_back({"conversions and stretches", [] {
        std::vector<std::uint8_t> out;
        const auto V = Volume<float>(kW, kH / 2, kZ, 4);
        F3DTModel<uchar> U;
        F3FtoF3UC(V, U);
        Append(out, U);
        F3DTModel<int> I;
        F3FtoF3I(V, I);
        Append(out, I);
        const auto D = Image<double>(kW, kH, 5);
        F2DTModel<float> F;
        F2DtoF2F(D, F);
        Append(out, F);
        F2DTModel<int> J;
        F2FtoF2I_2(F, J);
        Append(out, J);
        return out;
    }});
    c.push_back({"box filters", [] {
        std::vector<std::uint8_t> out;
        const auto U = Image<uchar>(kW, kH, 6);
        F2DTModel<uchar> R;
        // The second box size is tv / 2 + 1, giving pairs (1, 1), (10, 6), (100, 51) and (300,
        // 151).
        for (int tv : {1, 10, 100, 300}) {
            BoxFilter<uchar>(U, R, tv, tv / 2 + 1);
            Append(out, R);
        }
        const auto I = Image<int>(kW, kH, 7);
        F2DTModel<int> RI;
        BoxFilter<int>(I, RI, 5, 9);
        Append(out, RI);
        // Floating-point box means, boxes from one row to taller than the image.
        const auto F = Image<float>(2 * kW, kH / 3, 15);
        F2DTModel<float> RF;
        for (int tvh : {0, 3, 40, 500}) {
            BoxFilter<float>(F, RF, 7, tvh);
            Append(out, RF);
        }
        const auto D = Image<double>(3 * kW + 5, 61, 16);
        F2DTModel<double> RD;
        BoxFilter<double>(D, RD, 2, 1);
        Append(out, RD);
        F2DTModel<double> S;
        IntegralImage<float>(F, S);
        Append(out, S);
        // The same model is passed as source and result, so the split must stay deterministic
        // while the input is overwritten.
        F2DTModel<double> inPlace = D;
        IntegralImage<double>(inPlace, inPlace);
        Append(out, inPlace);
        IntegralImage<uchar>(U, S);
        Append(out, S);
        IntegralImage<int>(I, S);
        Append(out, S);
        return out;
    }});
    c.push_back({"box morphology", [] {
        std::vector<std::uint8_t> out;
        const auto U = Image<uchar>(kW, kH, 8);
        F2DTModel<uchar> R;
        DilationBox<uchar>(U, R, 3, 2);
        Append(out, R);
        ErosionBox<uchar>(U, R, 1, 1);
        Append(out, R);
        const auto F = Image<float>(kW, kH, 9);
        F2DTModel<float> RF;
        DilationBox<float>(F, RF, 2, 5);
        Append(out, RF);
        return out;
    }});
    c.push_back({"adaptive smoothing", [] {
        std::vector<std::uint8_t> out;
        const auto U = Image<uchar>(kW, kH, 14);
        F2DTModel<uchar> R;
        ItMeanVarFilter(U, R, 3, 2);
        Append(out, R);
        return out;
    }});
    c.push_back({"histograms and thresholds", [] {
        std::vector<std::uint8_t> out;
        const auto U = Image<uchar>(kW, kH, 10);
        FDTModel<int> h;
        Histo(U, h);
        Append(out, h.data, static_cast<std::size_t>(h.W));
        F2DTModel<uchar> R;
        FDTModel<uchar> s(4);
        // Four ascending thresholds set through the comma operator.
        s[0] = 40, s[1] = 90, s[2] = 150, s[3] = 222;
        Thr(U, R, s, 0);
        Append(out, R);
        Thr(U, R, s, 1);
        Append(out, R);
        return out;
    }});
    c.push_back({"scalers and planes", [] {
        std::vector<std::uint8_t> out;
        const auto U = Image<uchar>(kW, kH, 11);
        F2DTModel<uchar> R(977, 631);
        MiseAEchelle<uchar>(U, R, 3, 5, 950, 600, 0, 977, 0, 631, 0);
        Append(out, R);
        F2DTModel<uchar> S(181, 97);
        MiseAEchelleSuperQualityReduction<uchar>(U, S, 0, 0, 181, 97, 0, 181, 0, 97, 0);
        Append(out, S);
        const auto V = Volume<uchar>(kW, 211, 5, 12);
        F2DTModel<uchar> P(1003, 517);
        GetZPlane<uchar>(V, P, 2, 1003, 517, 1, 2);
        Append(out, P);
        GetYPlane<uchar>(V, P, 100, 1003, 517, 0, 0);
        Append(out, P);
        return out;
    }});
    c.push_back({"TIFF stacks", [] {
        std::vector<std::uint8_t> out;
        lumen_test::TempDir dir;
        constexpr int W = 211, H = 157, Z = 11;
        // kind 0 writes 16-bit pages, kind 1 float pages; within each 11-page stack the odd pages
        // use LZW and the even ones none.
        for (int kind = 0; kind < 2; ++kind) {
            const std::string fn = dir.file(kind == 0 ? "s16.tif" : "f.tif");
            auto w = detail::TiffWriter::Create(fn);
            std::uint32_t seed = 13 + kind;
            for (int z = 0; z < Z; ++z) {
                Bitmap b(W, H, kind == 0 ? PixelFormat::Gray16 : PixelFormat::Gray32Float);
                for (int y = 0; y < H; ++y) {
                    if (kind == 0) {
                        std::vector<std::uint16_t> row(W);
                        // Next yields 24 bits; the cast keeps the low 16.
                        for (auto& v : row) v = static_cast<std::uint16_t>(Next(seed));
                        std::memcpy(b.Row(y), row.data(), 2 * W);
                    } else {
                        std::vector<float> row(W);
                        // Each float row gets its own seed from y and z, so no two rows repeat.
                        Fill(row.data(), row.size(), seed + static_cast<std::uint32_t>(y * 977 + z));
                        std::memcpy(b.Row(y), row.data(), 4 * W);
                    }
                }
                w->WritePage(b, z, Z, z % 2 ? detail::TiffCompression::Lzw : detail::TiffCompression::None);
            }
            w->Close();
            lumen_test::TiffOutputs t;
            if (!t.Read(fn)) return out;
            Append(out, t.VolUC);
            if (kind == 0) Append(out, t.VolI);
            if (kind == 1) {
                Append(out, t.VolF);
                F3DTModel<float> F;
                // An empty result makes the test's ASSERT_FALSE fail for this case.
                if (!TiffMPToF3F(fn, F)) return std::vector<std::uint8_t>{};
                Append(out, F);
            }
        }
        return out;
    }});
    return c;
}

class ThreadInvariance : public ::testing::TestWithParam<std::size_t> {
protected:
    // SetNumThreads(0) restores the default count, so a later test does not inherit the last count
    // set here.
    void TearDown() override { SetNumThreads(0); }
};

TEST_P(ThreadInvariance, SameBitsForEveryThreadCount)
{
    const Case c = Cases()[GetParam()];
    SetNumThreads(1);
    // One thread is the reference; 2, 3 and 7 threads are then compared with it, sizes first so
    // that memcmp stays within both buffers.
    const std::vector<std::uint8_t> one = c.run();
    ASSERT_FALSE(one.empty()) << c.name;
    for (int n : {2, 3, 7}) {
        SetNumThreads(n);
        const std::vector<std::uint8_t> many = c.run();
        ASSERT_EQ(many.size(), one.size()) << c.name << ", " << n << " threads";
        EXPECT_TRUE(std::memcmp(many.data(), one.data(), one.size()) == 0) << c.name << ", " << n << " threads";
    }
}

// Parameters are indices into Cases(); names replace every non-alphanumeric character with '_'
// because gtest accepts only letters, digits and underscores, so "box filters" becomes
// box_filters.
INSTANTIATE_TEST_SUITE_P(Operations, ThreadInvariance, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             std::string n = Cases()[i.param].name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

} // namespace
