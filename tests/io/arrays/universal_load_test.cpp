/*
 * These tests drive UniversalLoad by writing a file whose leading integer code picks an element
 * kind and rank. Each file is loaded into a set of outputs primed with 77, and the tests check
 * that the typed output holds the values, that the 8-bit outputs hold their mapping, and that
 * outputs of the other rank stay as primed. ValuesFile builds the files; Expected8Bits and
 * ExpectTypedOutput give the expected results, and Untouched spots outputs left alone. Two forms
 * are tested: one that reports success as a bool and the code through a reference, and one that
 * returns the code.
 */
#include "lumen/io/arrays/array_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lumen_test_support.hpp"
#include "image_fixtures.hpp"

using namespace lumen;
using lumen_test::TempDir;
using lumen_test::WriteBytes;

namespace {

using lumen_test::Bytes;


// Four values spanning 0 ... 255, so that the stretch to 8 bits over the
// data's own window gives the values themselves.
const int kValues[4] = {0, 255, 51, 102};

// A file of the given code holding the four values as a 2 x 2 image or a
// 2 x 1 x 2 volume. Complex files carry the values as real parts and other
// numbers as imaginary parts; colour files hold red = values, green = 3,
// blue = 0, so the grey average is (v + 3) / 3.
std::vector<std::uint8_t> ValuesFile(int code)
{
    // The header is the code followed by the sizes: below 300 it is W and H, otherwise W, H and Z,
    // so 302 is followed by 2, 1, 2.
    Bytes f;
    f.i32(code);
    if (code < 300)
        f.i32(2).i32(2);
    else
        f.i32(2).i32(1).i32(2);
    // The last two digits pick the samples: 0 and 10 bytes, 1 int32, 2 float, 3 and 4 doubles.
    const int kind = code % 100;
    for (int v : kValues) {
        switch (kind) {
        case 0: f.u8(v); break;
        case 1: f.i32(v); break;
        case 2: f.f32(static_cast<float>(v)); break;
        case 3: f.f64(v); break;
        case 4: f.f64(v); break;
        case 10: f.u8(v); break;
        }
    }
    // Complex data stores all four real parts first, then the imaginary parts 1000, -785, 643,
    // 286.
    if (kind == 4)
        for (int v : kValues) f.f64(1000.0 - v * 7);
    // Colour data follows the four red bytes with four green bytes of 3, then four blue bytes of
    // 0.
    if (kind == 10)
        for (int k = 0; k < 8; ++k) f.u8(k < 4 ? 3 : 0);
    return f.b;
}

std::vector<uchar> Expected8Bits(int code)
{
    std::vector<uchar> e;
    // Integer division gives the grey values: 0, 255, 51, 102 map to 1, 86, 18, 35.
    for (int v : kValues) e.push_back(static_cast<uchar>(code % 100 == 10 ? (v + 3) / 3 : v));
    return e;
}

// These overloads let one helper count the elements of both images (depth 1) and volumes.
template <class T>
std::int64_t GetZOf(const F2DTModel<T>&) { return 1; }
template <class T>
std::int64_t GetZOf(const F3DTModel<T>& V) { return V.Z; }

template <class A>
std::vector<uchar> Bytes8(const A& I)
{
    // W is widened to 64 bits before the product, so the byte count cannot overflow int.
    return std::vector<uchar>(I.data, I.data + static_cast<std::int64_t>(I.W) * I.H * GetZOf(I));
}

// Every output of the universal loader, starting as 1 x 1 arrays holding 77.
struct Outputs {
    F2DTModel<uchar> I2UC, I2UCR, I2UCG, I2UCB;
    F2DTModel<int> I2I;
    F2DTModel<float> I2F;
    F2DTModel<double> I2D;
    F2DTModel<CompX> I2CX;
    F3DTModel<uchar> VolUC, VolUCR, VolUCG, VolUCB;
    F3DTModel<int> VolI;
    F3DTModel<float> VolF;
    F3DTModel<double> VolD;
    F3DTModel<CompX> VolCX;
    // The start value differs from every code the file can hold, so a matching code proves the
    // loader wrote it.
    std::int32_t code = -5;

    Outputs()
    {
        // A 77 in the first element lets Untouched tell a never-written 1 x 1 output from a loaded
        // one.
        for (auto* p : {&I2UC, &I2UCR, &I2UCG, &I2UCB}) p->data[0] = 77;
        for (auto* p : {&VolUC, &VolUCR, &VolUCG, &VolUCB}) p->data[0] = 77;
        I2I.data[0] = 77;
        I2F.data[0] = 77;
        I2D.data[0] = 77;
        I2CX.data[0] = CompX(77);
        VolI.data[0] = 77;
        VolF.data[0] = 77;
        VolD.data[0] = 77;
        VolCX.data[0] = CompX(77);
    }
    bool LoadBool(const std::string& fn)
    {
        return UniversalLoad(fn, I2UC, I2I, I2F, I2D, I2CX, I2UCR, I2UCG, I2UCB, VolUC, VolI, VolF, VolD, VolCX,
                             VolUCR, VolUCG, VolUCB, code);
    }
    std::int32_t LoadInt(const std::string& fn)
    {
        // This form passes no complex volume and no colour volumes, so codes needing them load
        // nothing.
        return UniversalLoad(fn, I2UC, I2I, I2F, I2D, I2CX, I2UCR, I2UCG, I2UCB, VolUC, VolI, VolF, VolD);
    }
};

template <class A>
bool Untouched(const A& I)
{
    // An output counts as untouched only while it is still 1 x 1 x 1 with 77 in place.
    return I.W == 1 && I.H == 1 && GetZOf(I) == 1 && I.data[0] == 77;
}

void ExpectTypedOutput(const Outputs& o, int code)
{
    std::vector<double> got;
    auto take = [&](const auto& I) {
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(I.W) * I.H * GetZOf(I); ++k) {
            // Complex outputs are compared by their real parts, which hold kValues.
            if constexpr (std::is_same_v<std::decay_t<decltype(I.data[0])>, CompX>)
                got.push_back(I.data[k].re);
            else
                got.push_back(static_cast<double>(I.data[k]));
        }
    };
    switch (code) {
    case 201: take(o.I2I); break;
    case 202: take(o.I2F); break;
    case 203: take(o.I2D); break;
    case 204: take(o.I2CX); break;
    case 301: take(o.VolI); break;
    case 302: take(o.VolF); break;
    case 303: take(o.VolD); break;
    case 304: take(o.VolCX); break;
    case 210: take(o.I2UCR); break;
    case 310: take(o.VolUCR); break;
    // Codes 200 and 300 have only their 8-bit output, which the caller checks.
    default: return;
    }
    EXPECT_EQ(got, std::vector<double>(std::begin(kValues), std::end(kValues)));
}

const int kAllCodes[] = {200, 201, 202, 203, 204, 210, 300, 301, 302, 303, 304, 310};

} // namespace

TEST(UniversalLoad, EveryCodeLoadsAndMapsTo8Bits)
{
    TempDir d;
    for (int code : kAllCodes) {
        SCOPED_TRACE(code);
        WriteBytes(d.file("f"), ValuesFile(code));
        Outputs o;
        ASSERT_TRUE(o.LoadBool(d.file("f")));
        EXPECT_EQ(o.code, code);
        ExpectTypedOutput(o, code);
        if (code < 300) {
            EXPECT_EQ(o.I2UC.W, 2);
            EXPECT_EQ(o.I2UC.H, 2);
            EXPECT_EQ(Bytes8(o.I2UC), Expected8Bits(code));
            // For a grey file, all three colour planes repeat the grey bytes; the colour file
            // keeps green 3 and blue 0.
            if (code != 210) {
                for (auto* c : {&o.I2UCR, &o.I2UCG, &o.I2UCB}) EXPECT_EQ(Bytes8(*c), Bytes8(o.I2UC));
            } else {
                EXPECT_EQ(Bytes8(o.I2UCG), std::vector<uchar>(4, 3));
                EXPECT_EQ(Bytes8(o.I2UCB), std::vector<uchar>(4, 0));
            }
            EXPECT_TRUE(Untouched(o.VolUC));
        } else {
            EXPECT_EQ(o.VolUC.W, 2);
            EXPECT_EQ(o.VolUC.Z, 2);
            EXPECT_EQ(Bytes8(o.VolUC), Expected8Bits(code));
            if (code != 310) {
                // A grey volume leaves the colour volume outputs as primed.
                for (auto* c : {&o.VolUCR, &o.VolUCG, &o.VolUCB}) EXPECT_TRUE(Untouched(*c));
            }
            EXPECT_TRUE(Untouched(o.I2UC));
            EXPECT_TRUE(Untouched(o.I2UCR));
        }
    }
}

TEST(UniversalLoad, UnknownCodesMissingFilesAndFailedLoads)
{
    TempDir d;
    Outputs o;
    EXPECT_FALSE(o.LoadBool(d.file("missing")));
    // A missing file still writes the code, as 0.
    EXPECT_EQ(o.code, 0);
    for (int code : {0, 100, 205, 211, 305, -202}) {
        // Each file is a 1 x 1 x 1 header with two doubles, under codes outside kAllCodes; the
        // load fails, but the code read is still reported.
        WriteBytes(d.file("f"), Bytes().i32(code).i32(1).i32(1).i32(1).f64(1).f64(1).b);
        EXPECT_FALSE(o.LoadBool(d.file("f")));
        EXPECT_EQ(o.code, code);
    }
    for (int code : kAllCodes) {
        SCOPED_TRACE(code);
        auto bytes = ValuesFile(code);
        // Dropping the last data byte makes the read fail after the header, so no 8-bit mapping
        // happens.
        bytes.pop_back();
        WriteBytes(d.file("f"), bytes);
        Outputs fresh;
        EXPECT_FALSE(fresh.LoadBool(d.file("f")));
        EXPECT_EQ(fresh.code, code);
        EXPECT_TRUE(Untouched(fresh.I2UC));  // the mapping is skipped
        EXPECT_TRUE(Untouched(fresh.VolUC));
        EXPECT_TRUE(Untouched(fresh.I2UCR));
    }
    EXPECT_TRUE(Untouched(o.I2UC));
    EXPECT_TRUE(Untouched(o.VolUC));
}

TEST(UniversalLoad, IntegerFormLoadsItsCodesAndReturnsTheCode)
{
    TempDir d;
    for (int code : kAllCodes) {
        SCOPED_TRACE(code);
        WriteBytes(d.file("f"), ValuesFile(code));
        Outputs o;
        EXPECT_EQ(o.LoadInt(d.file("f")), code);
        // Codes 304 and 310 are still returned, but no output of this form is filled for them.
        if (code == 304 || code == 310) {  // not in this form's table
            EXPECT_TRUE(Untouched(o.VolUC));
            EXPECT_TRUE(Untouched(o.VolCX));
            continue;
        }
        ExpectTypedOutput(o, code);
        if (code < 300) {
            EXPECT_EQ(Bytes8(o.I2UC), Expected8Bits(code));
            if (code != 210) {
                for (auto* c : {&o.I2UCR, &o.I2UCG, &o.I2UCB}) EXPECT_EQ(Bytes8(*c), Bytes8(o.I2UC));
            }
        } else {
            EXPECT_EQ(Bytes8(o.VolUC), Expected8Bits(code));
        }
    }
    Outputs o;
    EXPECT_EQ(o.LoadInt(d.file("missing")), 0);
    EXPECT_TRUE(Untouched(o.I2UC));
}

TEST(UniversalLoad, IntegerFormMapsEvenWhenTheLoadFails)
{
    TempDir d;
    auto bytes = ValuesFile(202);
    bytes.pop_back();
    WriteBytes(d.file("f"), bytes);
    Outputs o;
    // The float image is set to 10 and 20 beforehand; after the truncated read it keeps them, and
    // its own range maps them to 0 and 255.
    Resize(o.I2F, 2, 1);
    o.I2F.data[0] = 10.0f;
    o.I2F.data[1] = 20.0f;
    EXPECT_EQ(o.LoadInt(d.file("f")), 202);
    // The float image kept its contents, and it was mapped over its own range.
    EXPECT_EQ(o.I2F.data[1], 20.0f);
    EXPECT_EQ(Bytes8(o.I2UC), (std::vector<uchar>{0, 255}));
    EXPECT_EQ(Bytes8(o.I2UCB), (std::vector<uchar>{0, 255}));
}
