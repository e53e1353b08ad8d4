// Scalers, plane extraction, warps and box filters driven by arbitrary sizes
// and arguments: nothing may read or write outside the arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"

using namespace lumen;

namespace {

// Hands out fuzz bytes in order. Past the end it yields zeros, so any input, even an empty one,
// drives every call below.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    int Int()
    {
        uint32_t v = 0;
        // Packs four bytes big-endian, the first byte highest.
        for (int k = 0; k < 4; ++k) v = (v << 8) | Byte();
        // Mostly small values, sometimes the extremes.
        switch (v & 3) {
        // When the low two bits are 0, the full 32-bit value is kept, which may be huge or
        // negative. Otherwise the top byte is sign-extended to -128 ... 127. For example, bytes 80
        // 00 00 01 give v = 0x80000001, low bits 1, result -128, while 00 00 00 04 gives 4.
        case 0: return static_cast<int>(v);
        default: return static_cast<int>(static_cast<int32_t>(v) >> 24);
        }
    }
};

template <class T>
void FillImage(F2DTModel<T>& I, Reader& r)
{
    // Fills by linear index over W * H in long, so the product cannot overflow int.
    for (long i = 0; i < static_cast<long>(I.W) * I.H; ++i) I(i) = static_cast<T>(r.Byte());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    // Sizes are 0 ... 16 and depth 0 ... 4, so empty arrays and mismatched input and output sizes
    // both occur.
    const int W = r.Byte() % 17, H = r.Byte() % 17, Wo = r.Byte() % 17, Ho = r.Byte() % 17, D = r.Byte() % 5;
    F2DTModel<uchar> In, Out;
    Resize(In, W, H);
    Resize(Out, Wo, Ho);
    FillImage(In, r);
    FillImage(Out, r);

    int a[10];
    for (int& v : a) v = r.Int();
    MiseAEchelle<uchar>(In, Out, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 64);
    MiseAEchelleSuperQualityReduction<uchar>(In, Out, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 64);
    oldMiseAEchelleSuperQualityReduction(In, Out, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 64);
    MiseAEchelleWithoutInit(In, Out, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    MiseAEchelleAspectRatio(In, Out);
    Crop(In, Out, a[8], a[9]);
    Extract(In, Out, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);

    F2DTModel<float> Fi, Fo;
    Resize(Fi, W, H);
    Resize(Fo, Wo, Ho);
    FillImage(Fi, r);
    FillImage(Fo, r);
    // The float scaler gets the same values with each pair swapped, so it sees different
    // coordinates from the byte version.
    MiseAEchelleSuperQualityReduction<float>(Fi, Fo, a[1], a[0], a[3], a[2], a[5], a[4], a[7], a[6], 64.0f);

    F3DTModel<uchar> V, V2;
    Resize(V, W, H, D);
    for (long i = 0; i < static_cast<long>(W) * H * D; ++i) V(i) = r.Byte();
    Resize(V2, Wo, Ho, D);
    // The plane readers take the raw a[] values as plane index and offsets, including the negative
    // and huge ones.
    GetZPlane<uchar>(V, Out, a[8], a[2], a[3], a[0], a[1]);
    GetYPlane<uchar>(V, Out, a[9], a[2], a[3], a[0], a[1]);
    GetXPlane<uchar>(V, Out, a[8], a[2], a[3], a[0], a[1]);
    F2DTModel<uchar> P = GetZPlane(V, a[8]);
    P = GetZPlane(V, a[9], a[2]);
    P = GetYPlane(V, a[8]);
    P = GetXPlane(V, a[9]);
    MiseAEchelle(V, V2);
    int Wn, Hn, Zn, X, Y, ZZ;
    FacteurAspectRatio(V, V2, Wn, Hn, Zn, X, Y, ZZ);

    Flip90(In, P);
    Flipm90(In, P);
    ParalaxeX(In, P, a[0], a[1], a[2], a[3]);
    ParalaxeY(In, P, a[4], a[5], a[6], a[7]);
    ParalaxeXY(In, P, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    int xf, yf;
    ParalaxeXY(a[8], a[9], xf, yf, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);

    F2DTModel<uchar> B;
    BoxFilter<uchar>(In, B, a[4], a[5]);
    DilationBox<uchar>(In, B, a[6], a[7]);
    ErosionBox<uchar>(In, B, a[7], a[6]);
    // Power spans -2.0 (byte 0) to 13.9375 (byte 255), in steps of 1/16.
    const double power = static_cast<double>(r.Byte()) / 16.0 - 2.0;
    PseudoErosionBoxFilter(In, B, power, a[4], a[5]);
    PseudoFermetureBoxFilter(In, B, power, a[5], a[4]);
    F2DTModel<int> Ii, Io;
    Resize(Ii, W, H);
    FillImage(Ii, r);
    BoxFilter<int>(Ii, Io, a[6], a[7]);
    F2DTModel<double> Di, Do;
    Resize(Di, W, H);
    FillImage(Di, r);
    BoxFilter<double>(Di, Do, a[8]);
    // The same array as source and destination tests the in-place case.
    IntegralImage<double>(Di, Di);
    return 0;
}
