// Hostile TIFF headers: buffers sized from the header are checked against the
// file before they are allocated. The test program counts the largest single
// allocation, so a reader that allocates (and zeroes) gigabytes before
// failing is caught even though it ends up refusing the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/images/tiff_io.hpp"
#include "lumen_test_support.hpp"
#include "tiff_outputs.hpp"

namespace {
std::atomic<std::size_t> g_largest{0};
}

// Out of line, so that the compiler does not pair a new expression with the
// free() inside.
[[gnu::noinline]] void* operator new(std::size_t n)
{
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace lumen;

namespace {

std::string Fx(const std::string& name) { return lumen_test::DataPath("tiff/" + name); }

constexpr std::size_t kMostAllowed = std::size_t(64) << 20;

struct HostileCase {
    const char* file;
    bool floatStack;  // several float pages
};

class HostileTiff : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override { g_largest = 0; }
};

TEST_P(HostileTiff, RefusedWithoutAHugeAllocation)
{
    const std::string fn = Fx(GetParam().file);
    lumen_test::TiffOutputs t;
    EXPECT_FALSE(t.Read(fn));
    EXPECT_LT(g_largest.load(), kMostAllowed);

    g_largest = 0;
    EXPECT_FALSE(GetBitmap(fn).has_value());
    EXPECT_LT(g_largest.load(), kMostAllowed);

    g_largest = 0;
    auto r = detail::TiffReader::OpenFile(fn);
    ASSERT_TRUE(r);
    r->SetPage(0);
    EXPECT_THROW(r->ReadPage(), detail::TiffDecodeError);
    std::vector<std::uint8_t> page(64);
    const auto layout = r->PageLayout();
    ASSERT_TRUE(layout.has_value());
    EXPECT_THROW(r->ReadPageInto(page.data(), 8, *layout), detail::TiffDecodeError);
    EXPECT_LT(g_largest.load(), kMostAllowed);

    if (GetParam().floatStack) {
        g_largest = 0;
        F3DTModel<float> F;
        EXPECT_THROW(TiffMPToF3F(fn, F), std::runtime_error);
        EXPECT_LT(g_largest.load(), kMostAllowed);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTiff,
                         ::testing::Values(HostileCase{"huge_tile_float.tif", false},
                                           HostileCase{"huge_tile_float_2pages.tif", true},
                                           HostileCase{"huge_tile_16_3pages.tif", false}));

} // namespace
