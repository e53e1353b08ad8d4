// Hostile TIFF headers: buffers sized from the header are checked against the
// file before they are allocated. The test program counts the largest single
// allocation, so a reader that allocates (and zeroes) gigabytes before
// failing is caught even though it ends up refusing the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The file is read through a window of its bytes that moves with the reads:
// pages visited out of order (jumps back and forth over many strips) and a
// page whose strips exceed the window must come back byte for byte.
TEST(TiffReaderFile, PagesReadInAnyOrderMatchWhatWasWritten)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("stack.tif");
    struct Shape { int W, H; };
    const Shape shapes[] = {{203, 157}, {203, 157}, {203, 157}, {203, 157}, {203, 157}, {203, 157}, {1500, 700}};
    constexpr int kPages = 7;
    std::vector<Bitmap> written;
    {
        auto w = detail::TiffWriter::Create(fn);
        std::uint32_t seed = 5;
        for (int z = 0; z < kPages; ++z) {
            Bitmap b(shapes[z].W, shapes[z].H, PixelFormat::Gray16);
            for (int y = 0; y < b.Height; ++y)
                for (int x = 0; x < 2 * b.Width; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    b.Row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
                }
            w->WritePage(b, z, kPages, z % 2 ? detail::TiffCompression::Lzw : detail::TiffCompression::None);
            written.push_back(std::move(b));
        }
        w->Close();
    }
    auto r = detail::TiffReader::OpenFile(fn);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->PageCount(), kPages);
    for (int z : {5, 1, 6, 0, 3, 4, 2, 6, 0}) {
        r->SetPage(z);
        const std::optional<Bitmap> b = r->ReadPage();
        ASSERT_TRUE(b.has_value()) << "page " << z;
        ASSERT_EQ(b->Width, written[z].Width);
        ASSERT_EQ(b->Height, written[z].Height);
        for (int y = 0; y < b->Height; ++y)
            ASSERT_EQ(std::memcmp(b->Row(y), written[z].Row(y), 2 * static_cast<std::size_t>(b->Width)), 0)
                << "page " << z << ", row " << y;
    }
}

} // namespace
