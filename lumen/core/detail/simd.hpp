// The toolkit's one SIMD layer: a CPU probe, vector types, and a dispatcher.
//
// A kernel is a struct with a static member template over the register width
// in bytes, written with the portable vector types below (GCC vector
// extensions: +, -, *, comparisons, `c ? a : b` blends, element access):
//
//   struct ScaleKernel {
//       template <int B> LUMEN_SIMD_INLINE static void Run(const float* in, float* out, std::int64_t n, float k)
//       {
//           using V = simd::Vec<float, B>;
//           constexpr int L = simd::Lanes<float, B>;
//           std::int64_t i = 0;
//           for (; i + L <= n; i += L) simd::Store(out + i, simd::Load<V>(in + i) * k);
//           for (; i < n; ++i) out[i] = in[i] * k;
//       }
//   };
//   simd::Dispatch<ScaleKernel>(in, out, n, 2.0f);
//
// Dispatch runs Run<64> compiled for AVX-512 (F, BW, DQ, VL), Run<32> for
// AVX2, or Run<16> for the x86-64 baseline (SSE2), after one probe of the
// processor. LUMEN_SIMD=baseline in the environment forces the baseline path
// (LUMEN_SIMD=avx2 caps it at AVX2), so the plain path can be tested anywhere.
// Kernels apply the same IEEE operation to every lane as the scalar rule
// (no fused multiply-add, no reassociation), so the results never depend on
// the path taken.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

// Kernels and the helpers below pass vectors by value; they are always
// inlined into a kernel of a single target, so the calling convention of
// wide vectors never matters. The note about it is off inside this header
// only (popped at its end), and in the files that include it only between
// LUMEN_SIMD_KERNELS_BEGIN and LUMEN_SIMD_KERNELS_END, around their kernels.
#define LUMEN_SIMD_KERNELS_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define LUMEN_SIMD_KERNELS_END _Pragma("GCC diagnostic pop")

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumen::simd {

enum class Level : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The path Dispatch takes: the best the processor offers, capped by LUMEN_SIMD.
// Probed once.
Level ActiveLevel() noexcept;
const char* LevelName(Level level) noexcept;

// Whether kernels of the AVX-512 path may also use the byte permutes of
// AVX-512 VBMI (a table of 128 bytes indexed per byte lane): only when the
// active path is AVX-512 and the processor has them. Such a kernel is a
// function of its own marked LUMEN_SIMD_TARGET_AVX512VBMI (GCC on x86-64
// only, where LUMEN_SIMD_HAS_TARGETS is defined), beside a plain path.
bool HasAvx512Vbmi() noexcept;

template <class T, int B>
struct VecOf {
    typedef T type __attribute__((vector_size(B)));
};
// B bytes of T lanes.
template <class T, int B>
using Vec = typename VecOf<T, B>::type;
template <class T, int B>
inline constexpr int Lanes = B / static_cast<int>(sizeof(T));

#define LUMEN_SIMD_INLINE inline __attribute__((always_inline))

template <class V, class T>
LUMEN_SIMD_INLINE V Load(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T, class V>
LUMEN_SIMD_INLINE void Store(T* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}
template <class V, class T>
LUMEN_SIMD_INLINE V Splat(T x)
{
    V v;
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(x)); ++i) v[i] = x;
    return v;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LUMEN_SIMD_HAS_TARGETS 1
#define LUMEN_SIMD_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt"), flatten))
#define LUMEN_SIMD_TARGET_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2,popcnt,lzcnt"), flatten))
#define LUMEN_SIMD_TARGET_AVX512VBMI \
    __attribute__((target("avx512vbmi,avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2,popcnt,lzcnt")))
#endif

namespace dispatch_detail {
#ifdef LUMEN_SIMD_HAS_TARGETS
template <class K, class... A>
LUMEN_SIMD_TARGET_AVX512 decltype(auto) Run512(A&&... a)
{
    return K::template Run<64>(std::forward<A>(a)...);
}
template <class K, class... A>
LUMEN_SIMD_TARGET_AVX2 decltype(auto) Run256(A&&... a)
{
    return K::template Run<32>(std::forward<A>(a)...);
}
#endif
template <class K, class... A>
__attribute__((flatten)) decltype(auto) Run128(A&&... a)
{
    return K::template Run<16>(std::forward<A>(a)...);
}
} // namespace dispatch_detail

// K::Run<B>(args...) on the active path.
template <class K, class... A>
decltype(auto) Dispatch(A&&... a)
{
#ifdef LUMEN_SIMD_HAS_TARGETS
    switch (ActiveLevel()) {
    case Level::Avx512: return dispatch_detail::Run512<K>(std::forward<A>(a)...);
    case Level::Avx2: return dispatch_detail::Run256<K>(std::forward<A>(a)...);
    default: break;
    }
#endif
    return dispatch_detail::Run128<K>(std::forward<A>(a)...);
}

} // namespace lumen::simd

#pragma GCC diagnostic pop
