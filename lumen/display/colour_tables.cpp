#include "lumen/display/colour_tables.hpp"

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/display/detail/grey_colouring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumen {

namespace {

// Truncation toward zero, saturated to the 64-bit range (NaN gives 0).
std::int64_t TruncSat(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// Low 8 bits of an integer result.
uchar Low8(std::int64_t v) { return static_cast<uchar>(static_cast<std::uint64_t>(v) & 0xFFu); }

void Jet(std::int64_t ind, uchar& icr, uchar& icg, uchar& icb)
{
    const double v = static_cast<double>(255 - ind) / 255.0;
    double r = 0.0, g = 0.0, b = 0.0;
    if (v <= 0.1) {
        b = v * 4.0 + 0.6;
    } else if (v <= 0.4) {
        g = (v - 0.1) / 0.3;
        b = 1.0;
    } else if (v <= 0.6) {
        const double t = (v - 0.4) / 0.2;
        r = t;
        g = 1.0;
        b = 1.0 - t;
    } else if (v <= 0.9) {
        r = 1.0;
        g = 1.0 - (v - 0.6) / 0.3;
    } else if (v <= 1.0) {
        r = 1.0 - (v - 0.9) * 5.0;
    }
    icr = Low8(TruncSat(r * 255.0));
    icg = Low8(TruncSat(g * 255.0));
    icb = Low8(TruncSat(b * 255.0));
}

// Black through dark orange to pale yellow and white.
void GlowInv(std::int64_t ind, uchar& icr, uchar& icg, uchar& icb)
{
    if (ind < 50) {
        icr = Low8(ind * 225 / 50);
        icg = Low8(ind * 225 / 150);
        icb = Low8(ind / 2);
    } else if (ind < 150) {
        icr = 225;
        icg = Low8(ind * 225 / 150);
        icb = Low8(ind / 2);
    } else {
        const std::int64_t t = ind - 150;
        icr = Low8(t * 30 / 105 + 225);
        icg = icr;
        icb = Low8(t * 180 / 105 + 75);
    }
}

void Cyclic(std::int64_t ind, uchar& icr, uchar& icg, uchar& icb)
{
    if (ind <= 64) {
        const std::int64_t v = ind * 255 / 64;
        icr = Low8(v);
        icg = 0;
        icb = Low8(v);
    } else if (ind <= 128) {
        const std::int64_t v = (ind - 64) * 255 / 64;
        icr = Low8(255 - v);
        icg = Low8(v);
        icb = 255;
    } else if (ind <= 192) {
        const std::int64_t v = (ind - 128) * 255 / 64;
        icr = Low8(v);
        icg = 255;
        icb = Low8(255 - v);
    } else if (ind <= 256) {
        const std::int64_t v = 255 - (ind - 192) * 255 / 64;
        icr = Low8(v);
        icg = Low8(v);
        icb = 0;
    }
    // Past 256 the ramp has no colour: nothing is written.
}

} // namespace

int cLUT::Convert(int x) const
{
    const int N = NbColors;
    if (x < Min) return 0;
    if (x > Max) return N - 1;
    const double num = static_cast<double>(static_cast<std::int64_t>(x) - Min);
    const double span = static_cast<double>(static_cast<std::int64_t>(N) - 1);
    const double den = static_cast<double>(static_cast<std::int64_t>(Max) - Min);
    // Max == Min gives 0 / 0 here; that level takes index 0.
    std::int64_t c = TruncSat((num * span) / den);
    if (c < 0) c = 0;
    if (c >= N) c = static_cast<std::int64_t>(N) - 1;
    return static_cast<int>(c);
}

bool cLUT::DefineLUT(int type)
{
    const int N = std::max(NbColors, 0);
    Resize(R, N);
    Resize(G, N);
    Resize(B, N);
    // Entries that the ramp leaves unwritten read as black rather than as
    // whatever the fresh storage held.
    std::fill(R.data, R.data + N, uchar(0));
    std::fill(G.data, G.data + N, uchar(0));
    std::fill(B.data, B.data + N, uchar(0));
    LUTType = type;

    for (int i = 0; i < N; ++i) {
        const int c = Convert(i);
        uchar r = 0, g = 0, b = 0;
        switch (type) {
        case LUTGrey:
            r = g = b = Low8(c);
            break;
        case LUTGreyInv:
            r = g = b = Low8(static_cast<std::int64_t>(NbColors) - c - 1);
            break;
        case LUTGlow:
            LUT3DGlow(c, r, g, b);
            break;
        case LUTGlowInv:
            LUT3DGlowInv(c, r, g, b);
            break;
        case LUTJet:
            LUTMatlabJet(c, r, g, b);
            break;
        case LUTJetInv:
            LUTMatlabJetInv(c, r, g, b);
            break;
        case LUTCyclic:
            LUTCyclique(c, r, g, b);
            break;
        default:
            continue;
        }
        R[i] = r;
        G[i] = g;
        B[i] = b;
    }

    // The display background level stays grey whatever the ramp.
    if (N > 64) {
        const uchar grey = Low8(Convert(64));
        R[64] = grey;
        G[64] = grey;
        B[64] = grey;
    }
    return true;
}

namespace {

// Rows of the lookups run in bands on several threads.
constexpr std::int64_t kLookupGrain = 1 << 17;

// The three tables packed into one word per level (red, green, blue in bytes
// 0, 1, 2): one load per pixel instead of three.
void PackTables(const cLUT& CLUT, std::uint32_t (&packed)[256])
{
    for (int l = 0; l < 256; ++l)
        packed[l] = static_cast<std::uint32_t>(CLUT.R[l]) | static_cast<std::uint32_t>(CLUT.G[l]) << 8 |
                    static_cast<std::uint32_t>(CLUT.B[l]) << 16;
}

#ifdef LUMEN_SIMD_HAS_TARGETS
LUMEN_SIMD_KERNELS_BEGIN
// outs[k][i] = tables[k][in[i]] for i in [s, e) and k < Count, 64 levels at a
// time where the processor has AVX-512 VBMI: each 256-entry table is four
// registers, two byte permutes (on the level's low 7 bits) and a blend on its
// high bit. An output may be `in` itself: each level is read before its
// entries are stored. (perf, the full-HD redraw: three passes of one scalar
// lookup per pixel, on one thread, had taken 9 % of it; 2 % now.)
template <int Count>
LUMEN_SIMD_TARGET_AVX512VBMI void LookUpByPermutes(const uchar* in, std::int64_t s, std::int64_t e,
                                                   const uchar* const* tables, uchar* const* outs)
{
    using VB = simd::Vec<uchar, 64>;
    VB t[Count][4];
    for (int k = 0; k < Count; ++k)
        for (int j = 0; j < 4; ++j) t[k][j] = simd::Load<VB>(tables[k] + 64 * j);
    const VB high = simd::Splat<VB>(uchar{128}), zero = simd::Splat<VB>(uchar{0});
    std::int64_t i = s;
    for (; i + 64 <= e; i += 64) {
        const VB ix = simd::Load<VB>(in + i);
        const auto upper = (ix & high) != zero;
        for (int k = 0; k < Count; ++k) {
            const VB lo = __builtin_shuffle(t[k][0], t[k][1], ix), hi = __builtin_shuffle(t[k][2], t[k][3], ix);
            simd::Store(outs[k] + i, upper ? hi : lo);
        }
    }
    for (; i < e; ++i) {
        const uchar l = in[i];
        for (int k = 0; k < Count; ++k) outs[k][i] = tables[k][l];
    }
}
LUMEN_SIMD_KERNELS_END
#endif

} // namespace

namespace detail {

bool RecoloursPlanes(const cLUT& CLUT)
{
    if (CLUT.LUTType == LUTGrey && CLUT.Max == static_cast<std::int64_t>(CLUT.NbColors) - 1 && CLUT.Min == 0)
        return false;
    // Every 8-bit level must have an entry.
    return CLUT.R.W >= 256 && CLUT.G.W >= 256 && CLUT.B.W >= 256;
}

void ColourLevels(const cLUT& CLUT, const uchar* levels, uchar* r, uchar* g, uchar* b, std::int64_t n)
{
#ifdef LUMEN_SIMD_HAS_TARGETS
    if (simd::HasAvx512Vbmi()) {
        const uchar* const tables[3] = {CLUT.R.data, CLUT.G.data, CLUT.B.data};
        uchar* const outs[3] = {r, g, b};
        ParallelFor(n, kLookupGrain,
                    [&](std::int64_t s, std::int64_t e) { LookUpByPermutes<3>(levels, s, e, tables, outs); });
        return;
    }
#endif
    std::uint32_t packed[256];
    PackTables(CLUT, packed);
    ParallelFor(n, kLookupGrain, [&](std::int64_t s, std::int64_t e) {
        // Locals: a byte store may alias anything, which would reload the
        // pointers for every pixel.
        const std::uint32_t* t = packed;
        const uchar* in = levels;
        uchar *pr = r, *pg = g, *pb = b;
        for (std::int64_t i = s; i < e; ++i) {
            const std::uint32_t c = t[in[i]];
            pr[i] = static_cast<uchar>(c);
            pg[i] = static_cast<uchar>(c >> 8);
            pb[i] = static_cast<uchar>(c >> 16);
        }
    });
}

} // namespace detail

bool cLUT::Application(F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB) const
{
    if (IG.W != IR.W || IB.W != IR.W || IG.H != IR.H || IB.H != IR.H) return false;
    if (!detail::RecoloursPlanes(*this)) return false;

    const std::int64_t n = static_cast<std::int64_t>(IR.W) * IR.H;
    // One plane at a time through a local copy of its table, so that the
    // lookups need not be reloaded after every store; bands of each plane on
    // several threads.
    auto recolour = [n](uchar* plane, const uchar* table) {
#ifdef LUMEN_SIMD_HAS_TARGETS
        if (simd::HasAvx512Vbmi()) {
            const uchar* const tables[1] = {table};
            uchar* const outs[1] = {plane};
            detail::ParallelFor(n, kLookupGrain,
                                [&](std::int64_t s, std::int64_t e) { LookUpByPermutes<1>(plane, s, e, tables, outs); });
            return;
        }
#endif
        detail::ParallelFor(n, kLookupGrain, [&](std::int64_t s, std::int64_t e) {
            uchar t[256];
            std::copy(table, table + 256, t);
            uchar* p = plane;
            for (std::int64_t i = s; i < e; ++i) p[i] = t[p[i]];
        });
    };
    recolour(IR.data, R.data);
    recolour(IG.data, G.data);
    recolour(IB.data, B.data);
    return true;
}

bool cLUT::LUTMatlabJet(int ind, uchar& icr, uchar& icg, uchar& icb) const
{
    Jet(ind, icr, icg, icb);
    return true;
}

bool cLUT::LUTMatlabJetInv(int ind, uchar& icr, uchar& icg, uchar& icb) const
{
    Jet(static_cast<std::int64_t>(NbColors) - ind - 1, icr, icg, icb);
    return true;
}

bool cLUT::LUT3DGlowInv(int ind, uchar& icr, uchar& icg, uchar& icb) const
{
    GlowInv(ind, icr, icg, icb);
    return true;
}

bool cLUT::LUT3DGlow(int ind, uchar& icr, uchar& icg, uchar& icb) const
{
    GlowInv(static_cast<std::int64_t>(NbColors) - ind - 1, icr, icg, icb);
    icr = static_cast<uchar>(255 - icr);
    icg = static_cast<uchar>(255 - icg);
    icb = static_cast<uchar>(255 - icb);
    return true;
}

bool cLUT::LUTCyclique(int ind, uchar& icr, uchar& icg, uchar& icb) const
{
    Cyclic(ind, icr, icg, icb);
    return true;
}

void CreateLUTGlow(VUC& R, VUC& G, VUC& B)
{
    R.assign(256, 0);
    G.assign(256, 0);
    B.assign(256, 0);
    for (int i = 0; i < 150; ++i) {
        R[i] = 225;
        G[i] = static_cast<uchar>(i * 225 / 150);
        B[i] = static_cast<uchar>(i / 2);
    }
    for (int i = 150; i < 256; ++i) {
        const int t = i - 150;
        R[i] = static_cast<uchar>(t * 30 / 105 + 225);
        G[i] = R[i];
        B[i] = static_cast<uchar>(t * 180 / 105 + 75);
    }
}

void CreateLUTInvGlow(VUC& R, VUC& G, VUC& B)
{
    VUC gR, gG, gB;
    CreateLUTGlow(gR, gG, gB);
    R.assign(256, 0);
    G.assign(256, 0);
    B.assign(256, 0);
    for (int i = 0; i < 256; ++i) {
        R[i] = gR[255 - i];
        G[i] = gG[255 - i];
        B[i] = gB[255 - i];
    }
}

} // namespace lumen
