/// @file
/// @brief Element types of the arrays and the small numeric helpers shared by the toolkit.
///
/// The arrays hold `uchar`, `int`, `float`, `double`, the complex `CompX` or the
/// points `Pt`; this header also gives the saturating double-to-float narrowing,
/// a few integer and interpolation helpers, and the seeding of the KISS
/// random-number generator (G. Marsaglia, "Random numbers for C: End, at last?",
/// sci.stat.math, 1999) whose state is the toolkit's only global.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace lumen {

/// 8-bit element type.
using uchar = unsigned char;
/// Unsigned 32-bit element type.
using uint = unsigned int;

/// The double nearest to pi.
inline constexpr double PI = 3.141592653589793;

/// @brief Complex number: real and imaginary doubles.
struct CompX {
    double re = 0.0;  ///< real part
    double im = 0.0;  ///< imaginary part

    /// @brief Zero.
    constexpr CompX() = default;
    /// @brief The real number a, (a, 0).
    /// @param a real part
    constexpr CompX(double a) : re(a), im(0.0) {}
    /// @brief The number (Re, Im).
    /// @param Re real part
    /// @param Im imaginary part
    constexpr CompX(double Re, double Im) : re(Re), im(Im) {}
    /// @brief Sets both parts.
    /// @param a real part
    /// @param b imaginary part
    constexpr void init(double a, double b) { re = a; im = b; }
    /// @brief Equal when both parts compare equal (so a NaN part is never equal).
    friend constexpr bool operator==(const CompX&, const CompX&) = default;
};

/// @brief Modulus in the plain form sqrt(re*re + im*im), without rescaling.
/// @param A the complex number
/// @return the modulus; infinite when re*re + im*im overflows, although the modulus itself may be finite.
inline double mod(const CompX& A) { return std::sqrt(A.re * A.re + A.im * A.im); }

/// @brief A point in three dimensions (z is 0 for a 2-D point).
/// @tparam T coordinate type (`int` or `double`)
template <class T>
struct Pt {
    T x{};  ///< column
    T y{};  ///< row
    T z{};  ///< plane

    /// @brief The origin.
    constexpr Pt() = default;
    /// @brief The point (_x, _y, _z).
    /// @param _x column
    /// @param _y row
    /// @param _z plane
    constexpr Pt(T _x, T _y, T _z) : x(_x), y(_y), z(_z) {}
    /// @brief Equal when all three coordinates are.
    friend constexpr bool operator==(const Pt&, const Pt&) = default;
};

/// @brief A displacement in three dimensions.
/// @tparam T component type
template <class T>
struct Ve {
    T vx{};  ///< along x
    T vy{};  ///< along y
    T vz{};  ///< along z

    /// @brief No displacement.
    constexpr Ve() = default;
    /// @brief The displacement (_vx, _vy, _vz).
    /// @param _vx along x
    /// @param _vy along y
    /// @param _vz along z
    constexpr Ve(T _vx, T _vy, T _vz) : vx(_vx), vy(_vy), vz(_vz) {}
    /// @brief Equal when all three components are.
    friend constexpr bool operator==(const Ve&, const Ve&) = default;
};

/// @brief The displacement from B to A.
/// @param A end point
/// @param B start point
/// @return A - B component by component; differences wrap in 32-bit two's complement.
inline Ve<int> operator-(const Pt<int>& A, const Pt<int>& B)
{
    auto diff = [](int a, int b) {
        return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    };
    return Ve<int>(diff(A.x, B.x), diff(A.y, B.y), diff(A.z, B.z));
}

/// @brief Narrows a double to the nearest float, saturating instead of overflowing.
/// @param dValue the value
/// @return the nearest float; a value that would round to an infinity gives the largest finite
///         float of that sign (an infinite input too); NaN stays NaN.
float DoubletoFloat(double dValue);

/// @brief Branch-free absolute value.
/// @param x the value
/// @return |x|; the most negative int maps to itself.
inline int FASTABS(int x)
{
    const std::uint32_t s = static_cast<std::uint32_t>(x >> 31);
    return static_cast<int>((static_cast<std::uint32_t>(x) ^ s) - s);
}

/// @brief Linear interpolation between two values.
/// @param first value at x = 0
/// @param second value at x = 1
/// @param x position; not clamped, so values outside 0 ... 1 extrapolate
/// @return ((second - first) * x) + first
inline double IPL(double first, double second, double x) { return ((second - first) * x) + first; }

/// @{
/// @brief Power a^b through std::pow.
///
/// An integer exponent is taken as a double; a float base with an integer
/// exponent, and an int base (which would otherwise fit the double and the
/// float overloads equally well), are computed in double. These overloads keep
/// unqualified calls inside the namespace on std::pow.
/// @param a base
/// @param b exponent
/// @return std::pow of the operands as described
inline double pow(double a, int b) { return std::pow(a, static_cast<double>(b)); }
inline double pow(float a, int b) { return std::pow(static_cast<double>(a), static_cast<double>(b)); }
inline double pow(double a, double b) { return std::pow(a, b); }
inline float pow(float a, float b) { return std::pow(a, b); }
inline double pow(int a, int b) { return std::pow(static_cast<double>(a), static_cast<double>(b)); }
/// @}

/// @brief Seeds the KISS generator and fills its 256-word table with one draw per entry.
///
/// Each draw steps the two multiply-with-carry words (z, w), the linear
/// congruential word jcong and the xorshift word jsr, and combines them as
/// (((z << 16) + w) ^ jcong) + jsr (Marsaglia's KISS).
/// The state is global and unguarded: settable must not run concurrently
/// with another settable or GetKissState.
/// @param i1 initial z
/// @param i2 initial w
/// @param i3 initial jsr
/// @param i4 initial jcong
/// @param i5 a, kept as given
/// @param i6 b, kept as given
void settable(std::uint32_t i1, std::uint32_t i2, std::uint32_t i3, std::uint32_t i4, std::uint32_t i5,
              std::uint32_t i6);

/// @brief A copy of the KISS generator state.
struct KissState {
    std::uint32_t z;      ///< first multiply-with-carry word
    std::uint32_t w;      ///< second multiply-with-carry word
    std::uint32_t jsr;    ///< xorshift word
    std::uint32_t jcong;  ///< linear congruential word
    std::uint32_t a;      ///< seed word a
    std::uint32_t b;      ///< seed word b
    std::array<std::uint32_t, 256> t;  ///< the table filled by settable
};
/// @brief Reads the generator state, for inspection.
/// @return a copy of the process-wide state (before any settable: the generator's
///         standard seeds and a zero table)
KissState GetKissState();

} // namespace lumen
