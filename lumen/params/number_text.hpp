/// @file
/// @brief Numbers as text: parsing in a given number format (decimal separator, group separator, signs, currency symbol) with a choice of accepted forms, the three parsing rules used by the text readers, and the general format used by the text writers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumen::numtext {

/// The symbols of one number format. An empty group separator or currency symbol
/// means "none".
struct NumberFormat {
    std::string decimal = ".";        ///< decimal separator
    std::string group;                ///< group (thousands) separator; empty: none
    std::string positiveSign = "+";   ///< positive sign
    std::string negativeSign = "-";   ///< negative sign
    std::string currency;             ///< currency symbol; empty: none
};

/// What a text may hold besides digits.
enum class NumberStyle {
    /// white space around, one leading sign, digits only
    Integer,
    /// white space around, one leading sign, decimal separator, group
    /// separators between digits of the integer part, exponent
    Float,
    /// Float plus a sign after the number, parentheses for a negative number
    /// and the currency symbol before or after
    Any,
};

/// The C global locale's format, read at call time (localeconv): its decimal
/// point, its thousands separator and its currency symbol. Every function of
/// the current format reads the locale this way: setlocale must not run while
/// any of them does, in any thread.
/// @return the locale's symbols; a decimal point when the locale gives none, default signs
NumberFormat CurrentNumberFormat();
/// Decimal comma, no-break space as group separator, euro sign.
/// @return ",", U+00A0, "+", "-" and the euro sign
NumberFormat FrenchNumberFormat();
/// Decimal point, comma as group separator.
/// @return ".", ",", "+", "-" and the generic currency sign U+00A4
NumberFormat EnglishNumberFormat();

/// Parses the whole text; nothing when it is not a number of that style and
/// format or when its magnitude is beyond the double range. A value too small
/// for a double gives 0. A group separator that is a no-break space (U+00A0 or
/// U+202F) is also matched by an ordinary space and by the other no-break space.
/// @param text the text, whole
/// @param fmt the number format
/// @param style the forms accepted besides digits
/// @return the value; nothing when the text does not parse or overflows
std::optional<double> ParseDouble(std::string_view text, const NumberFormat& fmt, NumberStyle style);
/// Parses the whole text as a 32-bit signed integer (Integer style); nothing when
/// it does not parse or lies outside the 32-bit range.
/// @param text the text, whole
/// @param fmt the number format; only its signs are used
/// @return the value; nothing when the text does not parse or is out of range
std::optional<int> ParseInt32(std::string_view text, const NumberFormat& fmt);

/// Rule A: the current format (Float style), then the French and then the
/// English format (Any style); the first success gives the value.
/// @param text the text, whole
/// @return the value of the first format that parses; nothing when none does
std::optional<double> ParseRuleA(std::string_view text);
/// Rule B: the French, then the English format (Any style).
/// @param text the text, whole
/// @return the value of the first format that parses; nothing when none does
std::optional<double> ParseRuleB(std::string_view text);
/// Rule C: the current format only (Float style); 0 when it does not parse.
/// @param text the text, whole
/// @return the value; 0 when the text does not parse
double ParseRuleC(std::string_view text);
/// A 32-bit integer in the current format (Integer style); 0 when it does not parse.
/// @param text the text, whole
/// @return the value; 0 when the text does not parse or is out of range
int ParseIntCurrent(std::string_view text);

/// The general format with at most 15 significant digits and no trailing zeros:
/// fixed notation for decimal exponents -5 < e < 15, otherwise a mantissa, "E",
/// a sign and at least two exponent digits (1E-05, 1.5E+20). No digit grouping.
/// Not-a-number and infinities are written "NaN", "Infinity", "-Infinity".
/// @param v the value
/// @param decimal the decimal separator written
/// @return the text
std::string FormatGeneral(double v, std::string_view decimal);
/// FormatGeneral with the current locale's decimal separator.
/// @param v the value
/// @return the text
std::string FormatGeneralCurrent(double v);
/// FormatGeneral with a decimal point whatever the locale.
/// @param v the value
/// @return the text
std::string FormatGeneralDot(double v);

} // namespace lumen::numtext
