// Arbitrary bytes as number text through every parser of the number-text
// functions, in the French, English and C formats and every style; values
// that parse are written in the general format and must read back.
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lumen/params/number_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumen::numtext;
    static const bool once = [] { return std::setlocale(LC_ALL, "C") != nullptr; }();
    (void)once;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const NumberFormat& fmt : {FrenchNumberFormat(), EnglishNumberFormat(), CurrentNumberFormat()}) {
        for (NumberStyle style : {NumberStyle::Integer, NumberStyle::Float, NumberStyle::Any}) {
            const std::optional<double> v = ParseDouble(text, fmt, style);
            if (v && !std::isfinite(*v)) __builtin_trap();  // beyond the double range gives nothing
        }
        (void)ParseInt32(text, fmt);
    }
    (void)ParseRuleB(text);
    (void)ParseRuleC(text);
    (void)ParseIntCurrent(text);
    if (const std::optional<double> v = ParseRuleA(text)) {
        // The general format keeps 15 significant digits: what it writes reads back.
        const std::string dot = FormatGeneralDot(*v);
        if (!ParseDouble(dot, EnglishNumberFormat(), NumberStyle::Float)) __builtin_trap();
    }
    return 0;
}
