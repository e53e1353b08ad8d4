/*
 * Checks the little-endian readers and writers in lumen::detail. LEFileWriter and LEStreamWriter
 * must produce identical bytes, and LEFileReader reads them back field by field. LESwapInPlace and
 * the array calls are run with std::endian::big forced, which exercises the swapping path on any
 * host. The tests also cover how readers treat pipes and directories, and how the two create calls
 * treat an existing file.
 */
#include "lumen/io/arrays/detail/le_binary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "lumen/io/arrays/array_files.hpp"
#include "lumen_test_support.hpp"

using namespace lumen;
using lumen::detail::LEFileReader;
using lumen::detail::LEFileWriter;
using lumen::detail::LEStreamReader;
using lumen::detail::LEStreamWriter;
using lumen_test::ReadBytes;
using lumen_test::TempDir;

namespace {

// Copies n bytes from p so that slices of a file compare as vectors.
std::vector<std::uint8_t> Raw(const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::vector<std::uint8_t>(b, b + n);
}

} // namespace

TEST(LEBinary, FieldsAreLittleEndianInBothFamilies)
{
    TempDir d;
    const std::int32_t ints[2] = {0x01020304, -2};
    const double dbl = -1.0;  // 0xBFF0000000000000
    {
        LEFileWriter w;
        ASSERT_TRUE(w.CreateNew(d.file("posix")));
        ASSERT_TRUE(w.WriteArray(ints, 2));
        ASSERT_TRUE(w.WriteArray(&dbl, 1));
        ASSERT_TRUE(w.Close());
    }
    {
        LEStreamWriter w;
        ASSERT_TRUE(w.CreateNew(d.file("stream")));
        ASSERT_TRUE(w.WriteArray(ints, 2));
        ASSERT_TRUE(w.WriteArray(&dbl, 1));
        ASSERT_TRUE(w.Close());
    }
    // 0x01020304 is stored low byte first, -2 as FE FF FF FF, and -1.0 as its eight bytes low byte
    // first.
    const std::vector<std::uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                                0, 0, 0, 0, 0, 0, 0xF0, 0xBF};
    EXPECT_EQ(ReadBytes(d.file("posix")), expected);
    EXPECT_EQ(ReadBytes(d.file("stream")), expected);

    LEFileReader r;
    ASSERT_TRUE(r.Open(d.file("stream")));
    // Remaining counts the unread bytes: 16 after opening, 12 after one int32.
    EXPECT_EQ(r.Remaining(), 16);
    std::int32_t v = 0;
    ASSERT_TRUE(r.ReadInt32(v));
    EXPECT_EQ(v, 0x01020304);
    EXPECT_EQ(r.Remaining(), 12);
    std::int32_t w = 0;
    ASSERT_TRUE(r.ReadInt32(w));
    EXPECT_EQ(w, -2);
    double x = 0;
    ASSERT_TRUE(r.ReadArray(&x, 1));
    EXPECT_EQ(x, -1.0);
    // All 16 bytes are used up, so another int32 cannot be read.
    EXPECT_FALSE(r.ReadInt32(v));  // end of file
    // LEInt32FromBytes decodes the four bytes at offset 4 into -2.
    EXPECT_EQ(detail::LEInt32FromBytes(expected.data() + 4), -2);
}

TEST(LEBinary, BigEndianHostPathSwapsEveryElement)
{
    // The conversion a big-endian host applies, run here on purpose.
    std::uint32_t u[2] = {0x01020304u, 0xA0B0C0D0u};
    // With std::endian::big forced, every element has its bytes reversed; one-byte elements stay
    // unchanged.
    detail::LESwapInPlace<std::uint32_t, std::endian::big>(u, 2);
    EXPECT_EQ(u[0], 0x04030201u);
    EXPECT_EQ(u[1], 0xD0C0B0A0u);
    std::uint64_t q = 0x0102030405060708ull;
    detail::LESwapInPlace<std::uint64_t, std::endian::big>(&q, 1);
    EXPECT_EQ(q, 0x0807060504030201ull);
    std::uint8_t b[2] = {1, 2};
    detail::LESwapInPlace<std::uint8_t, std::endian::big>(b, 2);
    EXPECT_EQ(b[0], 1);

    // Written as a big-endian host would from its own in-memory values:
    // pretend this host's memory is big-endian by storing the bytes 01 02 03 04.
    TempDir d;
    // Each element's memory holds 01 02 03 04. Written through the forced big-endian path, every
    // element reaches the file reversed, and the first and last are checked.
    std::vector<std::uint32_t> big(70000);
    const std::uint8_t be[4] = {0x01, 0x02, 0x03, 0x04};
    for (auto& e : big) std::memcpy(&e, be, 4);
    {
        LEFileWriter w;
        ASSERT_TRUE(w.CreateReplacing(d.file("f")));
        ASSERT_TRUE((w.WriteArray<std::uint32_t, std::endian::big>(big.data(), big.size())));
        ASSERT_TRUE(w.Close());
    }
    const auto bytes = ReadBytes(d.file("f"));
    ASSERT_EQ(bytes.size(), 4 * big.size());
    EXPECT_EQ(Raw(bytes.data(), 4), (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Raw(bytes.data() + bytes.size() - 4, 4), (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01}));
    LEFileReader r;
    ASSERT_TRUE(r.Open(d.file("f")));
    std::vector<std::uint32_t> back(big.size());
    // Reading with the same forced order swaps back and restores the original memory bytes.
    ASSERT_TRUE((r.ReadArray<std::uint32_t, std::endian::big>(back.data(), back.size())));
    EXPECT_EQ(back, big);
}

TEST(LEBinary, ReadersTakeOnlyRegularFilesAndNeverBlock)
{
    TempDir d;
    const std::string fifo = d.file("pipe");
    // Opening a named pipe for reading would wait for a writer. Open must reject it by file type
    // without opening it that way, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LEFileReader r;
    EXPECT_FALSE(r.Open(fifo));
    EXPECT_FALSE(r.Open(d.path().string()));
    EXPECT_FALSE(r.Open(d.file("missing")));
    LEStreamReader s;
    EXPECT_FALSE(s.Open(fifo));
    EXPECT_FALSE(s.Open(d.path().string()));
    // The loaders of both generations on a pipe: refused at once.
    EXPECT_EQ(GetTypeFastDAtA(fifo), 0);
    // The loaders give their refusal values at once: false for the complex loaders and a single
    // element for LoadFUC.
    F2DTModel<CompX> C;
    EXPECT_FALSE(LoadF2CX_1(fifo, C));
    EXPECT_FALSE(LoadF2CX_2(fifo, C));
    EXPECT_EQ(LoadFUC(fifo).W, 1);
}

TEST(LEBinary, ExclusiveCreationLeavesExistingFilesAlone)
{
    TempDir d;
    const std::string fn = d.file("x");
    lumen_test::WriteBytes(fn, {5, 6, 7});
    LEFileWriter w;
    // CreateNew fails on an existing file in both families, and the file's bytes are unchanged.
    EXPECT_FALSE(w.CreateNew(fn));
    LEStreamWriter s;
    EXPECT_FALSE(s.CreateNew(fn));
    EXPECT_EQ(ReadBytes(fn), (std::vector<std::uint8_t>{5, 6, 7}));
    LEFileWriter rep;
    // CreateReplacing truncates the existing file; the int 1 is then written as 01 00 00 00.
    ASSERT_TRUE(rep.CreateReplacing(fn));
    ASSERT_TRUE(rep.WriteInt32(1));
    ASSERT_TRUE(rep.Close());
    EXPECT_EQ(ReadBytes(fn), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}
