/*
 * Checks headerless raw volumes. These are nested vectors indexed [z][y][x], written as bytes,
 * 4-byte unsigned ints or doubles with x fastest, optionally under a name ending in -W-H-Z.raw.
 * RawType divides the file length by W*H*Z, with the sizes either passed in or parsed from the
 * name, to get bytes per element; each reader returns an empty volume unless that result matches
 * its element size. The writers report failures by throwing.
 */
#include "lumen/io/arrays/raw_volumes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "lumen_test_support.hpp"

using namespace lumen;
using lumen_test::ReadBytes;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

// Builds Z planes of H rows of W elements, counting up from first by step with x fastest; the cast
// lets uchar values wrap.
template <class T>
std::vector<std::vector<std::vector<T>>> Volume(int W, int H, int Z, T first, T step)
{
    std::vector<std::vector<std::vector<T>>> V(Z, std::vector<std::vector<T>>(H, std::vector<T>(W)));
    T v = first;
    for (auto& P : V)
        for (auto& row : P)
            for (auto& x : row) {
                x = v;
                v = static_cast<T>(v + step);
            }
    return V;
}

} // namespace

TEST(RawVolumes, BytesWithSizesInTheName)
{
    TempDir d;
    const V3UC V = Volume<uchar>(4, 3, 2, 1, 10);
    // With true, the sizes go into the name: vol.dat becomes vol-4-3-2.raw in the same folder, and
    // vol.dat is never created.
    ASSERT_TRUE(V3UCToRaw(V, d.file("vol.dat"), true));
    const std::string fn = d.file("vol-4-3-2.raw");
    const auto bytes = ReadBytes(fn);
    ASSERT_EQ(bytes.size(), 24u);
    // Element [z][y][x] is byte (z*H + y)*W + x.
    EXPECT_EQ(bytes[(1 * 3 + 2) * 4 + 1], V[1][2][1]);
    EXPECT_EQ(bytes[0], 1);
    // The last byte is 1 + 230, which wraps in uchar to 231.
    EXPECT_EQ(bytes[23], static_cast<uchar>(1 + 23 * 10));
    EXPECT_FALSE(std::filesystem::exists(d.file("vol.dat")));

    // 24 bytes over 4*3*2 = 24 elements gives 1 byte each, with or without the explicit sizes.
    EXPECT_EQ(RawType(fn), 1);
    EXPECT_EQ(RawType(fn, 4, 3, 2), 1);
    EXPECT_EQ(RawToV3UC(fn), V);
    EXPECT_EQ(RawToV3UC(fn, 4, 3, 2), V);
    // The file has 1 byte per element, so the unsigned int reader returns nothing.
    EXPECT_TRUE(RawToV3UI(fn).empty());
    // The same bytes seen with other sizes.
    EXPECT_EQ(RawType(fn, 2, 2, 2), 3);
    // Over 12 elements the 24 bytes give 2 per element, and over 8 elements they give 3; the
    // length is divided by the count and rounded down.
    EXPECT_EQ(RawType(fn, 4, 3, 1), 2);
}

TEST(RawVolumes, UnsignedIntElementsAreFourBytesLittleEndian)
{
    TempDir d;
    V3UI V = Volume<unsigned int>(4, 3, 2, 0x01020304u, 0x01000001u);
    // The last element has every bit set.
    V[1][2][3] = 0xFFFFFFFFu;
    ASSERT_TRUE(V3UIToRaw(V, d.file("vol.dat"), true));
    const std::string fn = d.file("vol-4-3-2.raw");
    const auto bytes = ReadBytes(fn);
    ASSERT_EQ(bytes.size(), 96u);
    // The first element, 0x01020304, is stored low byte first.
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[1], 0x03);
    EXPECT_EQ(bytes[2], 0x02);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(RawType(fn), 4);
    EXPECT_EQ(RawToV3UI(fn), V);
    EXPECT_TRUE(RawToV3UC(fn).empty());
}

TEST(RawVolumes, DoublesAreWrittenButNotRead)
{
    TempDir d;
    const V3D V = Volume<double>(4, 3, 2, -1.5, 0.25);
    ASSERT_TRUE(V3DToRaw(V, d.file("vol.dat"), true));
    const std::string fn = d.file("vol-4-3-2.raw");
    const auto bytes = ReadBytes(fn);
    ASSERT_EQ(bytes.size(), 192u);
    double second;
    std::uint64_t u = 0;
    // The second double is rebuilt low byte first: -1.5 + 0.25 = -1.25.
    for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(bytes[8 + k]) << (8 * k);
    std::memcpy(&second, &u, 8);
    EXPECT_EQ(second, -1.25);
    // 192/24 = 8 bytes per element, which neither reader accepts.
    EXPECT_EQ(RawType(fn), 8);
    EXPECT_TRUE(RawToV3UC(fn).empty());
    EXPECT_TRUE(RawToV3UI(fn).empty());
}

TEST(RawVolumes, NameIsUsedUnchangedWithoutIndicWHZAndReplaced)
{
    TempDir d;
    const std::string fn = d.file("any.name.bin");
    WriteBytes(fn, std::vector<std::uint8_t>(100, 7));
    const V3UC V = Volume<uchar>(2, 2, 1, 3, 1);
    // With false, the name is used as given, and the 100 existing bytes are replaced by the 4
    // elements.
    ASSERT_TRUE(V3UCToRaw(V, fn, false));
    EXPECT_EQ(ReadBytes(fn), (std::vector<std::uint8_t>{3, 4, 5, 6}));
    EXPECT_EQ(RawType(fn, 2, 2, 1), 1);
    // No sizes can be parsed from "any.name.bin", so RawType gives 0.
    EXPECT_EQ(RawType(fn), 0);  // no sizes in the name
}

TEST(RawVolumes, NameWithoutFolderGoesToTheCurrentFolder)
{
    TempDir d;
    const auto old = std::filesystem::current_path();
    // Moving into the temporary folder makes the relative name land there.
    std::filesystem::current_path(d.path());
    const V3UC V = Volume<uchar>(1, 2, 3, 0, 1);
    const bool ok = V3UCToRaw(V, "cube.dat", true);
    // The folder is restored before any check, so a failing check cannot leave later tests running
    // in it.
    std::filesystem::current_path(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadBytes(d.file("cube-1-2-3.raw")).size(), 6u);
}

TEST(RawVolumes, SizesFromTheName)
{
    TempDir d;
    struct Case {
        const char* name;
        std::size_t length;
        int type;
        std::size_t planes;
    };
    // 60 bytes is 5*4*3. 119 bytes still gives 1 byte per element, since the division rounds down,
    // while 59 bytes gives 0.
    const Case cases[] = {
        {"scan-5-4-3.raw", 60, 1, 3},
        {"scan-5-4-3.raw", 60 + 59, 1, 3},   // extra bytes ignored
        {"scan-5-4-3.raw", 59, 0, 0},        // too short for one byte each
        {"scan-5-3.raw", 60, 0, 0},          // only two fields
        {"scan-5-x-3.raw", 60, 0, 0},        // a field that is not a number
        {"scan-5-0-3.raw", 60, 0, 0},        // a zero size
        {"a-b-5-4-3.raw", 60, 1, 3},         // dashes in the base name
        {"scan-5--4-3.raw", 60, 0, 0},       // W's field is a lone "-"
        {"x.y-5-4-3.tmp.raw", 60, 0, 0},     // only the last extension is dropped
        {"-5-4-3.raw", 60, 1, 3},
        {"scan-5-4-99999999999.raw", 60, 0, 0},  // out of range
        {"scan-5-4--2147483648.raw", 60, 0, 0},  // magnitude does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fn = d.file(c.name);
        WriteBytes(fn, std::vector<std::uint8_t>(c.length, 9));
        EXPECT_EQ(RawType(fn), c.type);
        const V3UC V = RawToV3UC(fn);
        EXPECT_EQ(V.size(), c.planes);
        if (!V.empty()) {
            EXPECT_EQ(GetW(V), 5);
            EXPECT_EQ(GetH(V), 4);
            // V[2][3][4] is the last element, and it holds the file's 9.
            EXPECT_EQ(V[2][3][4], 9);
        }
        // Each file is removed so the lookup after the loop finds nothing.
        std::filesystem::remove(fn);
    }
    EXPECT_EQ(RawType(d.file("scan-5-4-3.raw")), 0);  // missing
    EXPECT_TRUE(RawToV3UC(d.file("scan-5-4-3.raw")).empty());
}

TEST(RawVolumes, SizedFormsRefuseBadSizes)
{
    TempDir d;
    const std::string fn = d.file("v");
    WriteBytes(fn, std::vector<std::uint8_t>(64, 1));
    EXPECT_EQ(RawType(fn, 4, 0, 2), 0);
    EXPECT_EQ(RawType(fn, -4, 4, 4), 0);
    EXPECT_EQ(RawType(fn, 4, 4, -4), 0);
    // 64 bytes over 8 elements gives 8 per element.
    EXPECT_EQ(RawType(fn, 2, 2, 2), 8);
    // A product that would wrap to 0 in 32 bits.
    EXPECT_EQ(RawType(fn, 65536, 65536, 1), 0);
    // 2^48 elements are refused along with the product that wraps to 0.
    EXPECT_EQ(RawType(fn, 1 << 16, 1 << 16, 1 << 16), 0);
    EXPECT_TRUE(RawToV3UC(fn, 65536, 65536, 1).empty());
    // Two negative sizes multiply to a positive 64, yet the sizes are still refused.
    EXPECT_TRUE(RawToV3UC(fn, -4, -4, 4).empty());
    EXPECT_EQ(RawType(d.path().string(), 1, 1, 1), 0);  // a directory
    EXPECT_EQ(RawToV3UC(fn, 4, 4, 4).size(), 4u);
    EXPECT_EQ(RawToV3UI(fn, 2, 2, 4).size(), 4u);
    // Four bytes of 01 make the element 0x01010101.
    EXPECT_EQ(RawToV3UI(fn, 2, 2, 4)[3][1][1], 0x01010101u);
}

TEST(RawVolumes, WritersReportFailuresAsExceptions)
{
    TempDir d;
    const V3UC V = Volume<uchar>(2, 2, 2, 0, 1);
    // A missing folder and a failed write to /dev/full both throw std::system_error.
    EXPECT_THROW(V3UCToRaw(V, d.file("no/dir/v.raw"), false), std::system_error);
    EXPECT_THROW(V3UCToRaw(V, "/dev/full", false), std::system_error);
    // A ragged volume is refused before any file is made.
    V3UC ragged = V;
    // One row is one element short.
    ragged[1][1].pop_back();
    EXPECT_THROW(V3UCToRaw(ragged, d.file("r.raw"), false), std::runtime_error);
    V3D shortPlane = Volume<double>(2, 2, 2, 0, 1);
    // One plane is one row short.
    shortPlane[1].pop_back();
    EXPECT_THROW(V3DToRaw(shortPlane, d.file("r.raw"), false), std::runtime_error);
    // Neither ragged call created r.raw.
    EXPECT_FALSE(std::filesystem::exists(d.file("r.raw")));
    // An empty volume makes an empty file named with zero sizes.
    EXPECT_TRUE(V3UIToRaw(V3UI(), d.file("e.raw"), true));
    // The sizes in the name are all zero: e-0-0-0.raw.
    EXPECT_EQ(ReadBytes(d.file("e-0-0-0.raw")).size(), 0u);
}
