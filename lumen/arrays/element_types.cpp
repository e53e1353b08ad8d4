/*
 * Implements the saturating double-to-float narrowing and the seeding of the process-wide KISS
 * state, which settable overwrites and GetKissState copies out.
 */
#include "lumen/arrays/element_types.hpp"

#include <limits>

namespace lumen {

float DoubletoFloat(double dValue)
{
    const float f = static_cast<float>(dValue);
    // A finite double beyond the float range casts to an infinity; that case, like an infinite
    // input, maps to the largest finite float of its sign, while NaN fails both tests.
    if (f == std::numeric_limits<float>::infinity()) return std::numeric_limits<float>::max();
    if (f == -std::numeric_limits<float>::infinity()) return -std::numeric_limits<float>::max();
    return f;
}

namespace {
// Generator state for the whole process; only settable changes it.
KissState g_kiss{362436069u, 521288629u, 123456789u, 380116160u, 224466889u, 7584631u, {}};
} // namespace

void settable(std::uint32_t i1, std::uint32_t i2, std::uint32_t i3, std::uint32_t i4, std::uint32_t i5,
              std::uint32_t i6)
{
    KissState& s = g_kiss;
    s.z = i1;
    s.w = i2;
    s.jsr = i3;
    s.jcong = i4;
    s.a = i5;
    s.b = i6;
    // Each entry advances all four words once, so z, w, jcong and jsr end 256 steps past their
    // seeds.
    for (auto& entry : s.t) {
        s.z = 36969u * (s.z & 65535u) + (s.z >> 16);
        s.w = 18000u * (s.w & 65535u) + (s.w >> 16);
        s.jcong = 69069u * s.jcong + 1234567u;
        s.jsr ^= s.jsr << 17;
        s.jsr ^= s.jsr >> 13;
        s.jsr ^= s.jsr << 5;
        entry = (((s.z << 16) + s.w) ^ s.jcong) + s.jsr;
    }
}

KissState GetKissState() { return g_kiss; }

} // namespace lumen
