// PNG decoding of hostile and of large interlaced files. Files are built here
// byte by byte (chunks with their CRC, zlib streams of stored blocks), so each
// says exactly what it holds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n)
{
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(Bytes& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    Be32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Be32(png, Crc32(body.data(), body.size()));
}

// Signature and IHDR of an 8-bit picture of colour type `type`.
Bytes Head(std::uint32_t W, std::uint32_t H, std::uint8_t type, bool interlaced)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, W);
    Be32(ihdr, H);
    ihdr.insert(ihdr.end(), {8, type, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    Chunk(png, "IHDR", ihdr);
    return png;
}

// A zlib stream of stored blocks holding `raw`.
Bytes Stored(const Bytes& raw)
{
    Bytes z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    Be32(z, (b << 16) | a);
    return z;
}

// Filtered scanlines of a grey picture whose pixel (x, y) is (x + 3y) mod 251,
// in Adam7 pass order when interlaced.
Bytes GreyScanlines(std::uint32_t W, std::uint32_t H, bool interlaced)
{
    Bytes raw;
    const auto rows = [&](std::uint32_t x0, std::uint32_t dx, std::uint32_t y0, std::uint32_t dy) {
        if (x0 >= W) return;
        for (std::uint32_t y = y0; y < H; y += dy) {
            raw.push_back(0);
            for (std::uint32_t x = x0; x < W; x += dx) raw.push_back(static_cast<std::uint8_t>((x + 3 * y) % 251));
        }
    };
    if (!interlaced) {
        rows(0, 1, 0, 1);
        return raw;
    }
    const std::uint32_t pass[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    for (const auto& p : pass) rows(p[0], p[1], p[2], p[3]);
    return raw;
}

Bytes GreyPng(std::uint32_t W, std::uint32_t H, bool interlaced)
{
    Bytes png = Head(W, H, 0, interlaced);
    Chunk(png, "IDAT", Stored(GreyScanlines(W, H, interlaced)));
    Chunk(png, "IEND", {});
    return png;
}

// A header claiming 16384 x 40000 RGB (close to 2 GB decoded, within the
// 2048:1 rule for 1 MiB of data) followed by 1 MiB of junk after a valid
// zlib header, every CRC right.
Bytes JunkWithHugeHeader(bool interlaced)
{
    Bytes png = Head(16384, 40000, 2, interlaced);
    Bytes junk = {0x78, 0x9C};
    std::uint32_t seed = 12345;
    while (junk.size() < (std::size_t(1) << 20)) {
        seed = seed * 1103515245u + 12345u;
        junk.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    Chunk(png, "IDAT", junk);
    Chunk(png, "IEND", {});
    return png;
}

TEST(PngDecoding, JunkDataWithAHugeHeaderFailsWithoutTakingTheMemory)
{
    lumen_test::TempDir dir;
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "row after row");
        const std::string fn = dir.file(interlaced ? "junk-i.png" : "junk.png");
        lumen_test::WriteBytes(fn, JunkWithHugeHeader(interlaced));
        const Bytes png = JunkWithHugeHeader(interlaced);
        // Both decoders: to a bitmap, and to samples at their stored depth.
        const std::function<int()> decoders[] = {
            [&] { return lumen::GetBitmap(fn) ? 1 : 0; },
            [&] {
                lumen::detail::PngSamples s;
                return lumen::detail::DecodePngSamples(png.data(), png.size(), s) ? 1 : 0;
            },
        };
        for (const auto& decode : decoders) {
            long peakKiB = 0;
            EXPECT_EQ(lumen_test::InChild(decode, 60, RLIM_INFINITY, &peakKiB), 0);
            // The picture would be 1.9 GB; the decode may not come near it.
            EXPECT_LT(peakKiB, 300 * 1024) << "peak resident size " << peakKiB << " KiB";
        }
    }
}

TEST(PngDecoding, PicturesRowAfterRowAndInterlacedDecodeToTheSamePixels)
{
    struct Case {
        std::uint32_t W, H;
    };
    // Small ones, odd sizes that leave passes empty, and a large interlaced
    // one (18 MB decoded) that is checked before its memory is taken.
    lumen_test::TempDir dir;
    for (const Case c : {Case{1, 1}, Case{3, 5}, Case{13, 7}, Case{4243, 4243}}) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        for (bool interlaced : {false, true}) {
            const Bytes png = GreyPng(c.W, c.H, interlaced);
            const std::optional<lumen::Bitmap> b = lumen::detail::DecodeImage(png.data(), png.size());
            ASSERT_TRUE(b.has_value()) << interlaced;
            ASSERT_EQ(b->Width, static_cast<int>(c.W));
            ASSERT_EQ(b->Height, static_cast<int>(c.H));
            ASSERT_EQ(b->Format, lumen::PixelFormat::Indexed8);
            ASSERT_EQ(b->Bits.size(), static_cast<std::size_t>(b->Stride) * c.H);
            bool same = true;
            for (std::uint32_t y = 0; y < c.H && same; ++y) {
                const std::uint8_t* row = b->Row(static_cast<int>(y));
                for (std::uint32_t x = 0; x < c.W && same; ++x) same = row[x] == (x + 3 * y) % 251;
                for (int x = static_cast<int>(c.W); x < b->Stride && same; ++x) same = row[x] == 0;
            }
            EXPECT_TRUE(same) << interlaced;
            // From a file (read block by block): the same bitmap.
            const std::string fn = dir.file("grey.png");
            lumen_test::WriteBytes(fn, png);
            const std::optional<lumen::Bitmap> f = lumen::GetBitmap(fn);
            ASSERT_TRUE(f.has_value()) << interlaced;
            EXPECT_EQ(f->Width, b->Width);
            EXPECT_EQ(f->Height, b->Height);
            EXPECT_EQ(f->Format, b->Format);
            EXPECT_TRUE(f->Bits == b->Bits) << interlaced;
            lumen::detail::PngSamples samples;
            ASSERT_TRUE(lumen::detail::DecodePngSamples(png.data(), png.size(), samples)) << interlaced;
            ASSERT_EQ(samples.Channels, 1);
            ASSERT_EQ(samples.Samples.size(), static_cast<std::size_t>(c.W) * c.H);
            for (std::size_t i = 0; i < samples.Samples.size() && same; ++i)
                same = samples.Samples[i] == (i % c.W + 3 * (i / c.W)) % 251;
            EXPECT_TRUE(same) << interlaced;
        }
    }
}

TEST(PngDecoding, DataEndingEarlyFailsInBothLayouts)
{
    for (bool interlaced : {false, true}) {
        Bytes png = GreyPng(4243, 4243, interlaced);
        png.resize(png.size() / 2);
        EXPECT_FALSE(lumen::detail::DecodeImage(png.data(), png.size()).has_value()) << interlaced;
        // The same cut file, and one cut inside its header.
        lumen_test::TempDir dir;
        for (std::size_t keep : {png.size(), std::size_t{20}}) {
            const std::string fn = dir.file("cut.png");
            lumen_test::WriteBytes(fn, Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep)));
            EXPECT_FALSE(lumen::GetBitmap(fn).has_value()) << interlaced << " " << keep;
        }
        lumen::detail::PngSamples samples;
        EXPECT_FALSE(lumen::detail::DecodePngSamples(png.data(), png.size(), samples)) << interlaced;
    }
}

} // namespace
