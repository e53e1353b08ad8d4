// Volume denoising of a small stack: better than page by page by a fixed
// margin, the same bits for any thread count, one page as an image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/core/threads.hpp"
#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise.hpp"

namespace {

using lumen::F2DTModel;
using lumen::F3DTModel;

// Shapes drifting slowly from page to page.
F3DTModel<float> Stack(int W, int H, int Z)
{
    // Pages are stored one after another, each H rows of W samples, so sample (x, y, z) sits at (z
    // * H + y) * W + x, the index used below.
    F3DTModel<float> v;
    lumen::Resize(v, W, H, Z);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Shifting x by 0.3 per page moves the whole pattern 0.3 pixels right on each
                // page; page 5, for example, is shifted by 1.5 pixels, so neighbouring pages are
                // alike but not equal.
                const float cx = static_cast<float>(x) - 0.3f * static_cast<float>(z);
                float s = 70.0f + 1.2f * cx + 40.0f * std::sin(0.35f * cx) * std::cos(0.25f * static_cast<float>(y));
                const float dx = cx - 36.0f, dy = static_cast<float>(y) - 20.0f;
                // A disc of radius 10 at (36, 20) in the shifted coordinates, so it drifts with
                // the rest of the pattern.
                if (dx * dx + dy * dy < 100.0f) s = 210.0f;
                v.data[(static_cast<std::size_t>(z) * H + y) * W + x] = s;
            }
    return v;
}

F3DTModel<float> Noisy(const F3DTModel<float>& c, double sigma)
{
    F3DTModel<float> n = c;
    for (std::int64_t z = 0; z < c.Z; ++z) {
        // Each page is copied into a 2D image for AddGaussianNoise and given its own seed, 40 + z,
        // so the pages carry different noise.
        F2DTModel<float> p(static_cast<int>(c.W), static_cast<int>(c.H));
        std::copy_n(c.data + z * c.W * c.H, c.W * c.H, p.data);
        lumen::AddGaussianNoise(p, sigma, 40 + static_cast<std::uint64_t>(z));
        std::copy_n(p.data, c.W * c.H, n.data + z * c.W * c.H);
    }
    return n;
}

F2DTModel<float> Tall(const F3DTModel<float>& v)
{
    // Stacks the pages vertically into one W by H * Z image, relying on the pages being stored one
    // after another, so one Psnr call covers the whole stack.
    F2DTModel<float> t(static_cast<int>(v.W), static_cast<int>(v.H * v.Z));
    std::copy_n(v.data, v.W * v.H * v.Z, t.data);
    return t;
}

TEST(Bm3dVolume, BeatsPageByPageOnASmallStack)
{
    const F3DTModel<float> clean = Stack(64, 48, 8), noisy = Noisy(clean, 25.0);
    lumen::Bm3dOptions o;
    o.sigma = 25.0f;
    F3DTModel<float> vol;
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, vol, o));
    ASSERT_EQ(vol.Z, 8);
    F3DTModel<float> pages = noisy;
    // The baseline denoises each page alone with the same options, so any gain comes from matching
    // blocks across pages.
    for (int z = 0; z < 8; ++z) {
        F2DTModel<float> p(64, 48), out;
        std::copy_n(noisy.data + z * 64 * 48, 64 * 48, p.data);
        ASSERT_TRUE(lumen::Bm3dDenoise(p, out, o));
        std::copy_n(out.data, 64 * 48, pages.data + z * 64 * 48);
    }
    const double pv = lumen::Psnr(Tall(vol), Tall(clean)), pp = lumen::Psnr(Tall(pages), Tall(clean));
    EXPECT_GT(pv, pp + 1.5) << "volume " << pv << " pages " << pp;
}

TEST(Bm3dVolume, SameBitsForAnyThreadCount)
{
    const F3DTModel<float> noisy = Noisy(Stack(40, 72, 5), 15.0);
    lumen::Bm3dOptions o;
    o.sigma = 15.0f;
    F3DTModel<float> a, b, c;
    // The thread count is set globally for the first two runs; the third sets the global value to
    // 0 and asks for three threads through the options instead.
    lumen::SetNumThreads(1);
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, a, o));
    lumen::SetNumThreads(4);
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, b, o));
    lumen::SetNumThreads(0);
    o.threads = 3;
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, c, o));
    const std::size_t bytes = 40 * 72 * 5 * sizeof(float);
    EXPECT_EQ(std::memcmp(a.data, b.data, bytes), 0);
    EXPECT_EQ(std::memcmp(a.data, c.data, bytes), 0);
}

TEST(Bm3dVolume, OnePageIsAnImageAndBadInputIsRefused)
{
    const F3DTModel<float> noisy = Noisy(Stack(48, 40, 1), 20.0);
    lumen::Bm3dOptions o;
    o.sigma = 20.0f;
    F3DTModel<float> v;
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, v, o));
    F2DTModel<float> p(48, 40), out;
    std::copy_n(noisy.data, 48 * 40, p.data);
    ASSERT_TRUE(lumen::Bm3dDenoise(p, out, o));
    // A one-page volume must give exactly the bits of the 2D denoiser on that page.
    EXPECT_EQ(std::memcmp(v.data, out.data, 48 * 40 * sizeof(float)), 0);
    // Sigma 0 copies; a negative or NaN sigma is refused.
    o.sigma = 0.0f;
    ASSERT_TRUE(lumen::Bm3dDenoiseVolume(noisy, v, o));
    EXPECT_EQ(std::memcmp(v.data, noisy.data, 48 * 40 * sizeof(float)), 0);
    o.sigma = -1.0f;
    EXPECT_FALSE(lumen::Bm3dDenoiseVolume(noisy, v, o));
    o.sigma = NAN;
    EXPECT_FALSE(lumen::Bm3dDenoiseVolume(noisy, v, o));
}

} // namespace
