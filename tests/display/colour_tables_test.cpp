/*
 * Checks the cLUT colour tables. The Min, Max and NbColors fields are set first. DefineLUT then
 * fills the R, G and B tables, sending each level through Convert to an index of one of seven ramp
 * codes (0 grey, 1 inverted grey, 2 glow, 3 glow-inverse, 4 jet, 5 inverted jet, 6 cyclic).
 * Application recolours three 8-bit planes in place through those tables. In a table longer than
 * 64 entries, entry 64 is replaced by the grey level of Convert(64), which is why many loops skip
 * index 64 or its mirror 191. The ramp functions and the free CreateLUTGlow and CreateLUTInvGlow
 * are also called directly, so that table entries can be traced back to them.
 */
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

using RGB = std::array<int, 3>;

// Sets the window and length before DefineLUT, which reads them to size and fill the tables. The
// defaults give the full 0 to 255 window over 256 entries, where entry i is the ramp's colour at
// index i.
cLUT MakeTable(int type, int Min = 0, int Max = 255, int N = 256)
{
    cLUT lut;
    lut.Min = Min;
    lut.Max = Max;
    lut.NbColors = N;
    // Every call here expects success, even for the unknown code 9 and for a table of zero
    // entries.
    EXPECT_TRUE(lut.DefineLUT(type));
    return lut;
}

// Reads one entry from each of the three tables; i must stay below the table length.
RGB Entry(const cLUT& lut, int i) { return {lut.R[i], lut.G[i], lut.B[i]}; }

// One listed table entry: the ramp code, the table index and the colour expected there.
struct RampCase {
    int type;
    int entry;
    RGB rgb;
};

} // namespace

class RampEntries : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampEntries, ListedEntry)
{
    const RampCase c = GetParam();
    // Built with the full window, so Convert is the identity and entry i is the ramp's own colour
    // at i.
    const cLUT lut = MakeTable(c.type);
    EXPECT_EQ(lut.LUTType, c.type);
    // GetW gives the length of the red table, which is NbColors = 256 here.
    EXPECT_EQ(GetW(lut.R), 256);
    EXPECT_EQ(Entry(lut, c.entry), c.rgb) << "ramp " << c.type << " entry " << c.entry;
}

// Inverted grey gives 255 - i; for example, entry 65 is 190. Entry 64 appears in no ramp's list
// because it holds the grey override checked in EveryRampKeepsEntry64Grey.
INSTANTIATE_TEST_SUITE_P(
    ColourTables, RampEntries,
    ::testing::Values(
        // grey
        RampCase{0, 0, {0, 0, 0}}, RampCase{0, 63, {63, 63, 63}}, RampCase{0, 200, {200, 200, 200}},
        RampCase{0, 255, {255, 255, 255}},
        // inverted grey
        RampCase{1, 0, {255, 255, 255}}, RampCase{1, 255, {0, 0, 0}}, RampCase{1, 63, {192, 192, 192}},
        RampCase{1, 65, {190, 190, 190}},
        // jet: the double arithmetic decides 26, 103, 128, 229 and 230
        RampCase{4, 0, {127, 0, 0}}, RampCase{4, 25, {252, 0, 0}}, RampCase{4, 26, {255, 1, 0}},
        RampCase{4, 27, {255, 4, 0}}, RampCase{4, 63, {255, 124, 0}}, RampCase{4, 65, {255, 131, 0}},
        RampCase{4, 102, {254, 255, 0}}, RampCase{4, 103, {249, 255, 5}}, RampCase{4, 128, {124, 255, 130}},
        RampCase{4, 153, {0, 255, 255}}, RampCase{4, 229, {0, 1, 255}}, RampCase{4, 230, {0, 0, 253}},
        RampCase{4, 232, {0, 0, 244}}, RampCase{4, 255, {0, 0, 153}},
        // inverted jet
        RampCase{5, 0, {0, 0, 153}}, RampCase{5, 255, {127, 0, 0}}, RampCase{5, 128, {129, 255, 125}},
        // glow
        RampCase{2, 0, {0, 0, 0}}, RampCase{2, 1, {1, 1, 2}}, RampCase{2, 105, {30, 30, 180}},
        RampCase{2, 128, {30, 65, 192}}, RampCase{2, 254, {251, 254, 255}}, RampCase{2, 255, {255, 255, 255}},
        // glow-inverse
        RampCase{3, 0, {0, 0, 0}}, RampCase{3, 1, {4, 1, 0}}, RampCase{3, 49, {220, 73, 24}},
        RampCase{3, 50, {225, 75, 25}}, RampCase{3, 150, {225, 225, 75}}, RampCase{3, 192, {237, 237, 147}},
        RampCase{3, 255, {255, 255, 255}},
        // cyclic
        RampCase{6, 0, {0, 0, 0}}, RampCase{6, 1, {3, 0, 3}}, RampCase{6, 63, {251, 0, 251}},
        RampCase{6, 65, {252, 3, 255}}, RampCase{6, 128, {0, 255, 255}}, RampCase{6, 129, {3, 255, 252}},
        RampCase{6, 192, {255, 255, 0}}, RampCase{6, 193, {252, 252, 0}}, RampCase{6, 255, {4, 4, 0}}));

TEST(ColourTables, EveryRampKeepsEntry64Grey)
{
    // Codes 0 to 6 are the seven ramps, and under the full window each one puts grey 64 at entry
    // 64.
    for (int type = 0; type <= 6; ++type) {
        const cLUT lut = MakeTable(type);
        EXPECT_EQ(Entry(lut, 64), (RGB{64, 64, 64})) << "ramp " << type;
    }
    // The ramps themselves do not pass through grey 64 there.
    cLUT lut = MakeTable(4);
    uchar r, g, b;
    // Calling the ramp function directly bypasses the table, so it returns jet's own colour at
    // index 64.
    lut.LUTMatlabJet(64, r, g, b);
    EXPECT_EQ((RGB{r, g, b}), (RGB{255, 128, 0}));
}

TEST(ColourTables, RampFunctionsMatchTableEntries)
{
    // With N = 256 and the full window, entry i is the ramp's colour of index i.
    const cLUT jet = MakeTable(4), jetInv = MakeTable(5), glow = MakeTable(2), glowInv = MakeTable(3),
               cyc = MakeTable(6);
    for (int i = 0; i < 256; ++i) {
        // Entry 64 holds the grey override rather than the ramp's colour, so it cannot match the
        // function.
        if (i == 64) continue;
        uchar r, g, b;
        EXPECT_TRUE(jet.LUTMatlabJet(i, r, g, b));
        EXPECT_EQ(Entry(jet, i), (RGB{r, g, b})) << i;
        EXPECT_TRUE(jetInv.LUTMatlabJetInv(i, r, g, b));
        EXPECT_EQ(Entry(jetInv, i), (RGB{r, g, b})) << i;
        // Skips i = 191, whose mirror, jet entry 64, is the grey override.
        if (255 - i != 64) {
            EXPECT_EQ(Entry(jetInv, i), Entry(jet, 255 - i)) << i;
        }
        EXPECT_TRUE(glow.LUT3DGlow(i, r, g, b));
        EXPECT_EQ(Entry(glow, i), (RGB{r, g, b})) << i;
        EXPECT_TRUE(glowInv.LUT3DGlowInv(i, r, g, b));
        EXPECT_EQ(Entry(glowInv, i), (RGB{r, g, b})) << i;
        EXPECT_TRUE(cyc.LUTCyclique(i, r, g, b));
        EXPECT_EQ(Entry(cyc, i), (RGB{r, g, b})) << i;
    }
}

TEST(ColourTables, GlowIsReversedAndInvertedGlowInverse)
{
    const cLUT glow = MakeTable(2), glowInv = MakeTable(3);
    for (int i = 0; i < 256; ++i) {
        // Skips i = 64 and i = 191, so that neither side reads an overridden entry.
        if (i == 64 || 255 - i == 64) continue;
        const RGB a = Entry(glow, i), b = Entry(glowInv, 255 - i);
        // At i = 0, glow is (0, 0, 0), and glow-inverse entry 255, (255, 255, 255), inverts to 0
        // in each channel.
        EXPECT_EQ(a, (RGB{255 - b[0], 255 - b[1], 255 - b[2]})) << i;
    }
}

TEST(ColourTables, CyclicEdges)
{
    cLUT lut = MakeTable(6);
    // Sentinel values show whether the call writes its outputs at all.
    uchar r = 7, g = 8, b = 9;
    // Index 256, one past the last entry of a 256-entry ramp, still writes black.
    lut.LUTCyclique(256, r, g, b);
    EXPECT_EQ((RGB{r, g, b}), (RGB{0, 0, 0}));
    r = 7, g = 8, b = 9;
    lut.LUTCyclique(257, r, g, b);  // past the ramp: nothing written
    EXPECT_EQ((RGB{r, g, b}), (RGB{7, 8, 9}));
    // At index 64 the cyclic ramp itself gives (255, 0, 255); only the table entry is grey.
    lut.LUTCyclique(64, r, g, b);
    EXPECT_EQ((RGB{r, g, b}), (RGB{255, 0, 255}));
}

TEST(ColourTables, ConvertWindow)
{
    cLUT lut;
    lut.Min = 100;
    lut.Max = 150;
    lut.NbColors = 256;
    // Convert clamps. Any level at or below Min gives 0, and any level at or above Max gives
    // NbColors - 1. Levels in between give (v - Min) * (NbColors - 1) / (Max - Min), truncated.
    EXPECT_EQ(lut.Convert(-5), 0);
    EXPECT_EQ(lut.Convert(99), 0);
    EXPECT_EQ(lut.Convert(100), 0);
    EXPECT_EQ(lut.Convert(125), 127);  // 25 * 255 / 50 = 127.5, truncated
    EXPECT_EQ(lut.Convert(101), 5);    // 255 / 50 = 5.1
    EXPECT_EQ(lut.Convert(150), 255);
    EXPECT_EQ(lut.Convert(151), 255);
    // Convert reads NbColors at each call, so the change applies without calling DefineLUT again.
    lut.NbColors = 10;
    EXPECT_EQ(lut.Convert(125), 4);  // 25 * 9 / 50 = 4.5
    // Clamped to NbColors - 1 = 9.
    EXPECT_EQ(lut.Convert(1000), 9);
}

TEST(ColourTables, NarrowWindowSpreadsTheRamp)
{
    // Jet over the window 100 to 150: each level goes through Convert before the ramp is read.
    const cLUT lut = MakeTable(4, 100, 150);
    const cLUT full = MakeTable(4);
    uchar r, g, b;
    full.LUTMatlabJet(0, r, g, b);
    const RGB first{r, g, b};
    // Levels up to 100 all convert to index 0, so they take jet's first colour.
    for (int level = 0; level <= 100; ++level) {
        if (level == 64) continue;
        EXPECT_EQ(Entry(lut, level), first) << level;
    }
    EXPECT_EQ(Entry(lut, 64), (RGB{0, 0, 0}));  // grey Convert(64) = 0
    // Levels from 150 up clamp to index 255, jet's last colour.
    for (int level = 150; level <= 255; ++level) EXPECT_EQ(Entry(lut, level), Entry(full, 255)) << level;
    // Convert(125) = 25 * 255 / 50 = 127.5, truncated to 127, which is entry 127 of the
    // full-window table.
    EXPECT_EQ(Entry(lut, 125), Entry(full, 127));
}

TEST(ColourTables, EmptyWindow)
{
    // With Min equal to Max, levels up to 80 give index 0 and levels above give 255, so the grey
    // ramp becomes a black-to-white step.
    const cLUT lut = MakeTable(0, 80, 80);
    EXPECT_EQ(lut.Convert(80), 0);
    EXPECT_EQ(lut.Convert(79), 0);
    EXPECT_EQ(lut.Convert(81), 255);
    EXPECT_EQ(Entry(lut, 10), (RGB{0, 0, 0}));
    EXPECT_EQ(Entry(lut, 80), (RGB{0, 0, 0}));
    EXPECT_EQ(Entry(lut, 81), (RGB{255, 255, 255}));
    // Entry 64 follows the same step: it is the grey of Convert(64) = 0.
    EXPECT_EQ(Entry(lut, 64), (RGB{0, 0, 0}));
}

TEST(ColourTables, UnknownCodeAndSmallTables)
{
    // Code 9 names no ramp. DefineLUT still records the code, the tables stay black, and only the
    // grey override at entry 64 is written.
    cLUT lut = MakeTable(9);
    EXPECT_EQ(lut.LUTType, 9);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Entry(lut, i), (i == 64 ? RGB{64, 64, 64} : RGB{0, 0, 0})) << i;

    // Tables of 64 entries or fewer have no background entry to set.
    cLUT small = MakeTable(0, 0, 31, 32);
    // 32 entries over the window 0 to 31: entry i is grey i.
    EXPECT_EQ(GetW(small.R), 32);
    EXPECT_EQ(Entry(small, 31), (RGB{31, 31, 31}));

    // Tables longer than 256: the cyclic ramp leaves entries past 256 black.
    cLUT big = MakeTable(6, 0, 299, 300);
    // The window 0 to 299 maps level i to index i. Entries 256 to 299 come out black; index 256 is
    // black in the cyclic ramp itself, as CyclicEdges shows.
    EXPECT_EQ(Entry(big, 299), (RGB{0, 0, 0}));
    EXPECT_EQ(Entry(big, 256), (RGB{0, 0, 0}));

    // NbColors = 0 gives tables of zero length.
    cLUT none = MakeTable(4, 0, 10, 0);
    EXPECT_EQ(GetW(none.R), 0);
}

TEST(ColourTables, ApplicationRecoloursInPlace)
{
    const cLUT lut = MakeTable(4);
    // Planes of 4 x 3 = 12 pixels; the blue levels p * 7 + 64 start at 64, the grey entry.
    F2DTModel<uchar> IR(4, 3), IG(4, 3), IB(4, 3);
    for (int p = 0; p < 12; ++p) {
        IR(p) = static_cast<uchar>(p * 20);
        IG(p) = static_cast<uchar>(255 - p * 20);
        IB(p) = static_cast<uchar>(p * 7 + 64);
    }
    const F2DTModel<uchar> r0 = IR, g0 = IG, b0 = IB;
    EXPECT_TRUE(lut.Application(IR, IG, IB));
    for (int p = 0; p < 12; ++p) {
        // Each plane goes through its own table, indexed by the pixel's old level.
        EXPECT_EQ(IR(p), lut.R[r0(p)]);
        EXPECT_EQ(IG(p), lut.G[g0(p)]);
        EXPECT_EQ(IB(p), lut.B[b0(p)]);
    }
    EXPECT_EQ(IR(0), 127);  // jet red at level 0
    EXPECT_EQ(IB(0), 64);   // level 64 is grey
}

// Planes long enough to be looked up 64 pixels at a time and in bands, of
// lengths that leave a tail, holding every level (those of 128 and above
// come from the upper half of each table), under every ramp and a narrowed
// window.
TEST(ColourTables, ApplicationOfLongPlanesFollowsTheTables)
{
    for (const int type : {1, 2, 3, 4, 5, 6})
        for (const auto& [W, H] : {std::pair{1, 63}, std::pair{67, 3}, std::pair{1031, 601}}) {
            // Over the window 30 to 200 no ramp is the identity, so Application has work to do for
            // every code in the loop.
            cLUT lut = MakeTable(type, 30, 200);
            F2DTModel<uchar> IR(W, H), IG(W, H), IB(W, H);
            for (int p = 0; p < W * H; ++p) {
                // p * 7 and 255 - p wrap modulo 256 in the cast, so the long planes pass through
                // every level.
                IR(p) = static_cast<uchar>(p * 7);
                IG(p) = static_cast<uchar>(255 - p);
                IB(p) = static_cast<uchar>((p * 13) >> 3);
            }
            const F2DTModel<uchar> r0 = IR, g0 = IG, b0 = IB;
            // ASSERT stops at the first mismatch, which keeps the output short on the 1031 x 601 =
            // 619,631-pixel planes.
            ASSERT_TRUE(lut.Application(IR, IG, IB));
            for (int p = 0; p < W * H; ++p) {
                ASSERT_EQ(IR(p), lut.R[r0(p)]) << "ramp " << type << " pixel " << p;
                ASSERT_EQ(IG(p), lut.G[g0(p)]) << "ramp " << type << " pixel " << p;
                ASSERT_EQ(IB(p), lut.B[b0(p)]) << "ramp " << type << " pixel " << p;
            }
        }
}

TEST(ColourTables, ApplicationRefusals)
{
    // c is 10 x 9 and d is 9 x 10, so each differs from a and b in one dimension.
    F2DTModel<uchar> a(10, 10), b(10, 10), c(10, 9), d(9, 10);
    for (int p = 0; p < 100; ++p) a(p) = b(p) = static_cast<uchar>(p);
    for (int p = 0; p < 90; ++p) c(p) = d(p) = static_cast<uchar>(p);
    const cLUT jet = MakeTable(4);
    // A plane of another size in any of the three positions makes Application return false.
    EXPECT_FALSE(jet.Application(a, b, c));
    EXPECT_FALSE(jet.Application(a, d, b));
    EXPECT_FALSE(jet.Application(c, a, b));
    // A refusal leaves the planes as they were.
    for (int p = 0; p < 100; ++p) ASSERT_EQ(a(p), p);
    for (int p = 0; p < 90; ++p) ASSERT_EQ(c(p), p);

    // The identity grey ramp has nothing to do.
    cLUT grey = MakeTable(0);
    // Grey code 0 over the full window with 256 entries maps each level to itself, so Application
    // returns false and writes nothing.
    EXPECT_FALSE(grey.Application(a, b, a));
    for (int p = 0; p < 100; ++p) ASSERT_EQ(a(p), p);
    // The identity test reads the current fields: a grey ramp over another
    // window is applied.
    grey.Max = 200;
    // After Max = 200, without DefineLUT, the tables are unchanged but the identity test now
    // fails, so the tables are applied and the call returns true.
    EXPECT_TRUE(grey.Application(a, b, b));

    // A table too short for 8-bit levels is never indexed.
    cLUT small = MakeTable(4, 0, 99, 100);
    F2DTModel<uchar> e(2, 2), f(2, 2), g(2, 2);
    for (int p = 0; p < 4; ++p) e(p) = f(p) = g(p) = 250;
    // The table is refused before any lookup, so level 250 is never used as an index.
    EXPECT_FALSE(small.Application(e, f, g));
    EXPECT_EQ(e(3), 250);
}

TEST(ColourTables, RedefiningRebuilds)
{
    cLUT lut = MakeTable(4);
    // Changing NbColors and Max alone leaves the built tables as they were.
    lut.NbColors = 300;
    lut.Max = 299;
    EXPECT_EQ(GetW(lut.R), 256);  // fields alone change nothing
    // Rebuilds at 300 entries under code 1, inverted grey.
    EXPECT_TRUE(lut.DefineLUT(1));
    EXPECT_EQ(GetW(lut.R), 300);
    EXPECT_EQ(lut.LUTType, 1);
    // Entry 0 is index 0, whose inverted grey value 300 - 1 - 0 = 299 keeps only its low 8 bits in
    // a uchar.
    EXPECT_EQ(Entry(lut, 0), (RGB{299 & 0xFF, 299 & 0xFF, 299 & 0xFF}));  // low 8 bits
    // Entry 299 is index 299, which inverts to 0.
    EXPECT_EQ(Entry(lut, 299), (RGB{0, 0, 0}));
}

TEST(ColourTables, GlowVectors)
{
    VUC R{1, 2, 3}, G, B(500, 9);
    // CreateLUTGlow resizes each vector to 256, whatever its size on entry (3, 0 and 500 here).
    CreateLUTGlow(R, G, B);
    ASSERT_EQ(R.size(), 256u);
    ASSERT_EQ(G.size(), 256u);
    ASSERT_EQ(B.size(), 256u);
    // Entry 0 is (225, 0, 0), whereas entry 0 of the glow-inverse table is black.
    EXPECT_EQ((RGB{R[0], G[0], B[0]}), (RGB{225, 0, 0}));
    EXPECT_EQ((RGB{R[49], G[49], B[49]}), (RGB{225, 73, 24}));
    EXPECT_EQ((RGB{R[149], G[149], B[149]}), (RGB{225, 223, 74}));
    EXPECT_EQ((RGB{R[150], G[150], B[150]}), (RGB{225, 225, 75}));
    EXPECT_EQ((RGB{R[255], G[255], B[255]}), (RGB{255, 255, 255}));
    // Apart from red below 50, the glow-inverse ramp of the table record.
    const cLUT lut = MakeTable(3);
    // From 50 on, the vectors equal the full-window glow-inverse table, apart from its grey
    // override at 64.
    for (int i = 50; i < 256; ++i) {
        if (i == 64) continue;
        EXPECT_EQ((RGB{R[i], G[i], B[i]}), Entry(lut, i)) << i;
    }

    VUC iR, iG, iB;
    // CreateLUTInvGlow gives the glow vectors in reverse order, as the loop below checks entry by
    // entry.
    CreateLUTInvGlow(iR, iG, iB);
    ASSERT_EQ(iR.size(), 256u);
    EXPECT_EQ((RGB{iR[0], iG[0], iB[0]}), (RGB{255, 255, 255}));
    EXPECT_EQ((RGB{iR[255], iG[255], iB[255]}), (RGB{225, 0, 0}));
    for (int i = 0; i < 256; ++i) EXPECT_EQ((RGB{iR[i], iG[i], iB[i]}), (RGB{R[255 - i], G[255 - i], B[255 - i]}));
}
