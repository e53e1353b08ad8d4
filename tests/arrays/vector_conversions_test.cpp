/*
 * Tests the nested-vector aliases and the free functions that size, build, convert, map to 8 bits
 * and flatten them. Sizes are taken from the first row, plane or element. Shape mismatches between
 * paired inputs give an empty result. Short rows read as 0, and long ones are cut. The 8-bit
 * mappings stretch the data's minimum to 0 and its maximum to 255, truncating. A constant input
 * gives zeros in 2D but an empty result in 3D.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(NestedVectors, SizesCreationAndContentKeepingResize)
{
    const V2D ragged{{1, 2, 3, 4, 5}, {1, 2, 3}, {1, 2, 3}};
    // Width is the first row's length, 5, though the other rows have 3.
    EXPECT_EQ(GetW(ragged), 5);
    EXPECT_EQ(GetH(ragged), 3);
    EXPECT_EQ(GetW(V2D{}), 0);
    EXPECT_EQ(GetW(V3D{}), 0);
    EXPECT_EQ(GetH(V3D{}), 0);

    V2I a{{1, 2}, {3, 4}};
    // Resize keeps existing values and pads new places with 0.
    Resize(a, 3, 3);
    EXPECT_EQ(a, (V2I{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
    // The arguments are width, then height, then fill value.
    EXPECT_EQ(CreateV2D(2, 3, 1.5), (V2D{{1.5, 1.5}, {1.5, 1.5}, {1.5, 1.5}}));
    const V3D v = CreateV3D(2, 2, 2, -1);
    EXPECT_EQ(GetW(v) * GetH(v) * GetZ(v), 8);
    for (const auto& plane : v)
        for (const auto& row : plane) EXPECT_EQ(row, (VD{-1, -1}));
}

TEST(ElementConversions, ValuesAndShapes)
{
    EXPECT_EQ(ToVD(VI{-3, 7}), (VD{-3.0, 7.0}));
    EXPECT_EQ(ToVD(VUC{255, 0}), (VD{255.0, 0.0}));
    EXPECT_EQ(ToVCX(VD{1, 2}, VD{3, 4}), (VCX{CompX(1, 3), CompX(2, 4)}));
    // Unequal lengths give an empty result rather than a truncated one.
    EXPECT_TRUE(ToVCX(VD{1, 2, 3}, VD{1, 2}).empty());
    EXPECT_TRUE(ToVCX(VD{}, VD{}).empty());
    EXPECT_EQ(ToVCX(VD{1.5}), (VCX{CompX(1.5, 0)}));

    const VCX c{CompX(3, 4), CompX(-6, 8)};
    EXPECT_EQ(GetRe(c), (VD{3, -6}));
    EXPECT_EQ(GetIm(c), (VD{4, 8}));
    // |3 + 4i| = 5 and |−6 + 8i| = 10.
    EXPECT_EQ(GetMod(c), (VD{5, 10}));
    const V2CX c2{{CompX(3, 4)}, {CompX(-6, 8)}};
    EXPECT_EQ(GetRe(c2), (V2D{{3}, {-6}}));
    EXPECT_EQ(GetIm(c2), (V2D{{4}, {8}}));
    EXPECT_EQ(GetMod(c2), (V2D{{5}, {10}}));

    EXPECT_EQ(ToV2CX(V2UC{{1, 2}, {3, 4}}), (V2CX{{CompX(1), CompX(2)}, {CompX(3), CompX(4)}}));
    EXPECT_EQ(ToV2CX(V2D{{0.5}}), (V2CX{{CompX(0.5, 0)}}));
    EXPECT_EQ(ToV2CX(V2D{{1, 2}}, V2D{{3, 4}}), (V2CX{{CompX(1, 3), CompX(2, 4)}}));
    EXPECT_EQ(ToV2CX(V2UC{{1}}, V2UC{{3}}), (V2CX{{CompX(1, 3)}}));
    // A width or height mismatch between real and imaginary parts gives an empty result.
    EXPECT_TRUE(ToV2CX(V2D{{1, 2}}, V2D{{3}}).empty());
    EXPECT_TRUE(ToV2CX(V2D{{1}, {2}}, V2D{{3}}).empty());
    EXPECT_EQ(ToV3CX(V3UC{{{7}}, {{8}}}), (V3CX{{{CompX(7)}}, {{CompX(8)}}}));
    EXPECT_EQ(ToV3CX(V3D{{{-1.5, 2}}}), (V3CX{{{CompX(-1.5), CompX(2)}}}));
    EXPECT_EQ(ToV2D(V2UC{{200}, {3}}), (V2D{{200.0}, {3.0}}));
    EXPECT_EQ(ToV2D(V2I{{-200, 5}}), (V2D{{-200.0, 5.0}}));
    EXPECT_EQ(ToV3D(V3UC{{{1, 2}, {3, 4}}}), (V3D{{{1, 2}, {3, 4}}}));
    EXPECT_EQ(ToV2I(V2UC{{255, 1}}), (V2I{{255, 1}}));
    EXPECT_EQ(ToV3I(V3UC{{{9}}, {{10}}}), (V3I{{{9}}, {{10}}}));

    // A zero width, height or depth gives an empty form.
    EXPECT_TRUE(ToV2D(V2UC{{}, {}}).empty());
    EXPECT_TRUE(ToV3D(V3UC{{}, {}}).empty());
    EXPECT_TRUE(ToV2CX(V2D{}).empty());
    EXPECT_TRUE(GetRe(V2CX{{}}).empty());
}

TEST(ElementConversions, RaggedRowsAreNeverReadOutOfBounds)
{
    // Sizes come from the first row; missing elements read as 0, extra ones are cut.
    EXPECT_EQ(ToV2D(V2I{{1, 2, 3}, {4}, {5, 6, 7, 8}}), (V2D{{1, 2, 3}, {4, 0, 0}, {5, 6, 7}}));
    // The short row {5} is padded, and the missing second row of that plane reads as zeros.
    EXPECT_EQ(ToV3I(V3UC{{{1, 2}, {3, 4}}, {{5}}}), (V3I{{{1, 2}, {3, 4}}, {{5, 0}, {0, 0}}}));
}

TEST(Arithmetic, DifferenceAndNegation)
{
    EXPECT_EQ((VD{5, 1, 2} - VD{1, 1, 4}), (VD{4, 0, -2}));
    // When lengths differ, including an empty right side, the left operand comes back unchanged.
    EXPECT_EQ((VD{5, 1, 2} - VD{1, 1, 4, 3}), (VD{5, 1, 2}));
    EXPECT_EQ((VD{5, 1} - VD{}), (VD{5, 1}));
    // A single element comes back unnegated, while longer vectors are negated.
    EXPECT_EQ(Inv(VD{5}), (VD{5}));
    EXPECT_EQ(Inv(VD{5, -2}), (VD{-5, 2}));
    EXPECT_TRUE(Inv(VD{}).empty());
}

TEST(MappingTo8Bits, NormalisedDoubles)
{
    struct Case { VD in; VUC out; };
    // The mapping is 255·(v − min) / (max − min), truncated. For −2 in −4…−1 that gives 255·2/3 =
    // 170. For {kNaN, 1, 3, 2} the range is 1…3, so 2 maps to 127 and NaN to 0.
    const std::vector<Case> cases{
        {{-4, -2, -1}, {0, 170, 255}},
        {{3, 3}, {0, 0}},
        {{0, 25}, {0, 255}},  // multiply then divide: no 254 here
        {{kNaN, 1, 3, 2}, {0, 0, 255, 127}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToVUC(c.in), c.out);
        EXPECT_EQ(ToV2UC(V2D{c.in}), V2UC{c.out});
    }
    // A constant 2D input gives a zero image of the same shape.
    EXPECT_EQ(ToV2UC(CreateV2D(3, 2, 7)), CreateV2UC(3, 2));
    EXPECT_EQ(ToV2UC(V2D{{}, {}}), (V2UC{{}, {}}));  // shape kept
    EXPECT_TRUE(ToV2UC(V2D{}).empty());

    EXPECT_EQ(ToV3UC(V3D{{{-4, -2}}, {{-1, -1}}}), (V3UC{{{0, 170}}, {{255, 255}}}));
    EXPECT_TRUE(ToV3UC(CreateV3D(2, 2, 2, 7)).empty());  // constant: empty, not zeros
    EXPECT_TRUE(ToV3UC(V3D{{{}}}).empty());
}

TEST(MappingTo8Bits, NormalisedIntegers)
{
    // The range is −10…10, so 0 maps to 255·10/20 = 127 and 5 to 255·15/20 = 191.
    EXPECT_EQ(ToV2UC(V2I{{-10, 0}, {10, 5}}), (V2UC{{0, 127}, {255, 191}}));
    EXPECT_EQ(ToV2UC(V2I{{4, 4}}), (V2UC{{0, 0}}));
    EXPECT_EQ(ToV3UC(V3I{{{0, 51}}, {{25, 50}}}), (V3UC{{{0, 255}}, {{125, 250}}}));
    // Ranges beyond 8421504 stay exact (no 32-bit overflow).
    EXPECT_EQ(ToV2UC(V2I{{-2147483647 - 1, 0, 2147483647}}), (V2UC{{0, 127, 255}}));
}

TEST(MappingTo8Bits, MaskedRange)
{
    // Masked elements 10, 20, 30 and 40 set the range, so 20 maps to 255·10/30 = 85. Unmasked 0
    // and 1000 clamp to 0 and 255.
    const V2I I{{0, 10, 20}, {30, 40, 1000}};
    const V2UC M{{0, 1, 1}, {1, 1, 0}};
    // Range 10 ... 40 from the masked elements; the others clamp.
    EXPECT_EQ(ToV2UCwithMask(I, M), (V2UC{{0, 0, 85}, {170, 255, 255}}));
    EXPECT_EQ(ToV2UCwithMask(I, V2UC{{0, 0, 0}, {0, 0, 0}}), CreateV2UC(3, 2));
    // A mask with one nonzero entry also gives an all-zero image.
    EXPECT_EQ(ToV2UCwithMask(I, V2UC{{0, 5, 0}, {0, 0, 0}}), CreateV2UC(3, 2));
    // A smaller mask counts the missing elements as unmasked.
    EXPECT_EQ(ToV2UCwithMask(I, V2UC{{1, 1}}), (V2UC{{0, 255, 255}, {255, 255, 255}}));
}

TEST(MappingTo8Bits, ClampedAndRescaled)
{
    // Without normalisation, values clamp to 0…255 and truncate, so 12.9 gives 12 and NaN gives 0.
    EXPECT_EQ(ToV2UC_no_normalization(V2D{{300, -5, 12.9}, {255.5, -0.5, kNaN}}), (V2UC{{255, 0, 12}, {255, 0, 0}}));
    // 10…30 is stretched to 0…255, so 20 maps to 127.
    EXPECT_EQ(Rescale(V2UC{{10, 20, 30}}), (V2UC{{0, 127, 255}}));
    EXPECT_EQ(Rescale(V2UC{{9, 9}}), (V2UC{{0, 0}}));
    EXPECT_EQ(Rescale(V3UC{{{10}}, {{20}}, {{30}}}), (V3UC{{{0}}, {{127}}, {{255}}}));
}

TEST(FlatBuffers, RowsOneAfterAnother)
{
    const V2UC img{{1, 2, 3}, {4, 5, 6}};
    // The flat block holds the rows end to end and can be read back under another width and
    // height.
    const auto block = V2UCToUC(img);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<uchar>(block.get(), block.get() + 6), (std::vector<uchar>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(UCToV2UC(block.get(), 3, 2), img);
    EXPECT_EQ(UCToV2UC(block.get(), 2, 3), (V2UC{{1, 2}, {3, 4}, {5, 6}}));
    // An empty or zero-width image gives a null pointer.
    EXPECT_EQ(V2UCToUC(V2UC{}), nullptr);
    EXPECT_EQ(V2UCToUC(V2UC{{}, {}}), nullptr);
    EXPECT_TRUE(UCToV2UC(block.get(), 0, 2).empty());
    EXPECT_TRUE(UCToV2UC(block.get(), 3, 0).empty());
    // A non-positive width or height gives an empty image.
    EXPECT_TRUE(UCToV2UC(block.get(), -3, 2).empty());
}

TEST(FlatBuffers, PlainContainers)
{
    const VD v{1.5, -2, 3};
    // These copy into a plain std::vector and a std::list in the same order.
    EXPECT_EQ(ToCLIArray(v), (std::vector<double>{1.5, -2, 3}));
    EXPECT_TRUE(ToCLIArray(VD{}).empty());
    EXPECT_EQ(ToList(v), (std::list<double>{1.5, -2, 3}));
}
