/*
 * Probes the processor once for the dispatch path and lowers it when LUMEN_SIMD asks. ActiveLevel
 * caches the first result, so every kernel in the process takes the same path, and HasAvx512Vbmi
 * builds on it.
 */
#include "lumen/core/detail/simd.hpp"

#include <cstdlib>
#include <cstring>

namespace lumen::simd {

namespace {

Level ProbeProcessor() noexcept
{
#ifdef LUMEN_SIMD_HAS_TARGETS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
        return Level::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
        return Level::Avx2;
#endif
    return Level::Baseline;
}

Level Probe() noexcept
{
    Level level = ProbeProcessor();
    // Only "baseline" and "avx2" act; any other value, such as "avx512" on an AVX2 processor,
    // keeps the probed level, so the variable can never raise it.
    if (const char* s = std::getenv("LUMEN_SIMD")) {
        if (std::strcmp(s, "baseline") == 0) level = Level::Baseline;
        else if (std::strcmp(s, "avx2") == 0 && level > Level::Avx2) level = Level::Avx2;
    }
    return level;
}

} // namespace

Level ActiveLevel() noexcept
{
    // Set on the first call; later changes to LUMEN_SIMD have no effect.
    static const Level level = Probe();
    return level;
}

bool HasAvx512Vbmi() noexcept
{
#ifdef LUMEN_SIMD_HAS_TARGETS
    // With LUMEN_SIMD=avx2 this is false even on a VBMI processor.
    static const bool has = ActiveLevel() == Level::Avx512 && __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

const char* LevelName(Level level) noexcept
{
    switch (level) {
    case Level::Avx512: return "avx512";
    case Level::Avx2: return "avx2";
    default: return "baseline";
    }
}

} // namespace lumen::simd
