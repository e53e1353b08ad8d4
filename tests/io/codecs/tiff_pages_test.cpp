// Hostile TIFF headers: buffers sized from the header are checked against the
// file before they are allocated. The test program counts the largest single
// allocation, so a reader that allocates (and zeroes) gigabytes before
// failing is caught even though it ends up refusing the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/images/image_files.hpp"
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
    EXPECT_THROW(ReadImage(fn), ImageFileError);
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

// The file is read through a window of its bytes that moves with the reads.
// Pages visited out of order must come back byte for byte, both from strips
// far smaller than the window (the writer's default) and from strips larger
// than the window (as other writers often store a page).

// A little-endian 8-bit grey TIFF of `pages` W x H pages, each page two
// strips of H / 2 rows (H even; libtiff would cut a single strip into small
// ones) followed by its directory and the directory's two offset arrays.
std::vector<std::uint8_t> TwoStripsPerPage(int W, int H, int pages, std::uint32_t seed)
{
    std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    const std::uint32_t half = static_cast<std::uint32_t>(W) * static_cast<std::uint32_t>(H / 2);
    std::size_t link = 4;  // where the offset of the next directory goes
    for (int z = 0; z < pages; ++z) {
        const std::uint32_t strip = static_cast<std::uint32_t>(f.size());
        for (std::uint32_t i = 0; i < 2 * half; ++i) {
            seed = seed * 1664525u + 1013904223u;
            f.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
        const std::size_t dir = f.size();  // even: both strips have W * H / 2 bytes, W even
        constexpr std::size_t kTags = 9;
        const std::uint32_t arrays = static_cast<std::uint32_t>(dir + 2 + 12 * kTags + 4);
        // tag, type (3 SHORT, 4 LONG), count, value or offset
        const std::uint32_t tags[kTags][4] = {{256, 4, 1, static_cast<std::uint32_t>(W)},
                                              {257, 4, 1, static_cast<std::uint32_t>(H)},
                                              {258, 3, 1, 8},
                                              {259, 3, 1, 1},
                                              {262, 3, 1, 1},
                                              {273, 4, 2, arrays},
                                              {277, 3, 1, 1},
                                              {278, 4, 1, static_cast<std::uint32_t>(H / 2)},
                                              {279, 4, 2, arrays + 8}};
        f.resize(arrays + 16, 0);
        put32(link, static_cast<std::uint32_t>(dir));
        put16(dir, kTags);
        for (std::size_t t = 0; t < kTags; ++t) {
            const std::size_t e = dir + 2 + 12 * t;
            put16(e, tags[t][0]);
            put16(e + 2, tags[t][1]);
            put32(e + 4, tags[t][2]);
            if (tags[t][1] == 3)
                put16(e + 8, tags[t][3]);
            else
                put32(e + 8, tags[t][3]);
        }
        link = dir + 2 + 12 * kTags;
        put32(arrays, strip);
        put32(arrays + 4, strip + half);
        put32(arrays + 8, half);
        put32(arrays + 12, half);
    }
    return f;
}

TEST(TiffReaderFile, PagesReadInAnyOrderMatchTheirStrips)
{
    lumen_test::TempDir dir;
    constexpr int kPages = 6;
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "writer's strips" : "strips larger than the window");
        const std::string fn = dir.file(small ? "small.tif" : "large.tif");
        // pages[z][y]: the bytes of row y of page z.
        std::vector<std::vector<std::vector<std::uint8_t>>> pages;
        if (small) {
            auto w = detail::TiffWriter::Create(fn);
            std::uint32_t seed = 5;
            for (int z = 0; z < kPages; ++z) {
                Bitmap b(203 + 1000 * (z == 3), 157, PixelFormat::Gray16);
                pages.emplace_back();
                for (int y = 0; y < b.Height; ++y) {
                    for (int x = 0; x < 2 * b.Width; ++x) {
                        seed = seed * 1664525u + 1013904223u;
                        b.Row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
                    }
                    pages.back().emplace_back(b.Row(y), b.Row(y) + 2 * b.Width);
                }
                w->WritePage(b, z, kPages, z % 2 ? detail::TiffCompression::Lzw : detail::TiffCompression::None);
            }
            w->Close();
        } else {
            constexpr int W = 700, H = 800;  // 280 000-byte strips
            const std::vector<std::uint8_t> bytes = TwoStripsPerPage(W, H, kPages, 9);
            std::FILE* f = std::fopen(fn.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
            std::size_t at = 8;
            for (int z = 0; z < kPages; ++z) {
                pages.emplace_back();
                for (int y = 0; y < H; ++y, at += W) pages.back().emplace_back(&bytes[at], &bytes[at] + W);
                at += 2 + 12 * 9 + 4 + 16;  // the page's directory and its two arrays
            }
        }
        auto r = detail::TiffReader::OpenFile(fn);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->PageCount(), kPages);
        for (int z : {4, 1, 5, 0, 3, 2, 5, 0}) {
            r->SetPage(z);
            const std::optional<Bitmap> b = r->ReadPage();
            ASSERT_TRUE(b.has_value()) << "page " << z;
            ASSERT_EQ(static_cast<std::size_t>(b->Height), pages[z].size()) << "page " << z;
            for (int y = 0; y < b->Height; ++y) {
                const std::vector<std::uint8_t>& want = pages[z][static_cast<std::size_t>(y)];
                ASSERT_EQ(std::memcmp(b->Row(y), want.data(), want.size()), 0) << "page " << z << ", row " << y;
            }
        }
    }
}

} // namespace
