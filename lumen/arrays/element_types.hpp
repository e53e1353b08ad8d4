// Element types of the arrays and the small numeric helpers shared by the toolkit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace lumen {

using uchar = unsigned char;
using uint = unsigned int;

// The double nearest to pi.
inline constexpr double PI = 3.141592653589793;

// Complex number: real and imaginary doubles.
struct CompX {
    double re = 0.0;
    double im = 0.0;

    constexpr CompX() = default;
    constexpr CompX(double a) : re(a), im(0.0) {}
    constexpr CompX(double Re, double Im) : re(Re), im(Im) {}
    constexpr void init(double a, double b) { re = a; im = b; }
    friend constexpr bool operator==(const CompX&, const CompX&) = default;
};

// Modulus in the plain form sqrt(re*re + im*im), without rescaling.
inline double mod(const CompX& A) { return std::sqrt(A.re * A.re + A.im * A.im); }

// A point in three dimensions.
template <class T>
struct Pt {
    T x{};
    T y{};
    T z{};

    constexpr Pt() = default;
    constexpr Pt(T _x, T _y, T _z) : x(_x), y(_y), z(_z) {}
    friend constexpr bool operator==(const Pt&, const Pt&) = default;
};

// A displacement in three dimensions.
template <class T>
struct Ve {
    T vx{};
    T vy{};
    T vz{};

    constexpr Ve() = default;
    constexpr Ve(T _vx, T _vy, T _vz) : vx(_vx), vy(_vy), vz(_vz) {}
    friend constexpr bool operator==(const Ve&, const Ve&) = default;
};

// The displacement from B to A; differences wrap in 32-bit two's complement.
inline Ve<int> operator-(const Pt<int>& A, const Pt<int>& B)
{
    auto diff = [](int a, int b) {
        return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    };
    return Ve<int>(diff(A.x, B.x), diff(A.y, B.y), diff(A.z, B.z));
}

// Nearest float, with overflow to infinity clamped to the largest finite float.
float DoubletoFloat(double dValue);

// Branch-free absolute value; the most negative int maps to itself.
inline int FASTABS(int x)
{
    const std::uint32_t s = static_cast<std::uint32_t>(x >> 31);
    return static_cast<int>((static_cast<std::uint32_t>(x) ^ s) - s);
}

// Linear interpolation ((second - first) * x) + first; x is not clamped.
inline double IPL(double first, double second, double x) { return ((second - first) * x) + first; }

// Power with an integer exponent: the exponent is taken as a double. The
// floating overloads keep unqualified calls inside the namespace on std::pow.
inline double pow(double a, int b) { return std::pow(a, static_cast<double>(b)); }
inline double pow(float a, int b) { return std::pow(static_cast<double>(a), static_cast<double>(b)); }
inline double pow(double a, double b) { return std::pow(a, b); }
inline float pow(float a, float b) { return std::pow(a, b); }
// Two integers: the base is taken as a double too (an int base would otherwise
// fit the double and the float overloads equally well).
inline double pow(int a, int b) { return std::pow(static_cast<double>(a), static_cast<double>(b)); }

// Seeds the KISS generator state (z, w, jsr, jcong, a, b) and fills its
// 256-word table with one draw per entry. The state is global and unguarded:
// settable must not run concurrently with another settable or GetKissState.
void settable(std::uint32_t i1, std::uint32_t i2, std::uint32_t i3, std::uint32_t i4, std::uint32_t i5,
              std::uint32_t i6);

// Read-only copy of the generator state, for inspection.
struct KissState {
    std::uint32_t z, w, jsr, jcong, a, b;
    std::array<std::uint32_t, 256> t;
};
KissState GetKissState();

} // namespace lumen
