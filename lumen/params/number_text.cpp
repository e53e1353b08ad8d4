/*
 * Parses and formats numbers as text under a NumberFormat. Scan walks the text once, taking
 * leading signs, parentheses and currency, then digits with decimal and group separators, an
 * optional exponent and trailing symbols, and leaves an unsigned digit string, a sign flag and an
 * exponent. ParseDouble rebuilds these as a canonical string converted with strtod_l in a C
 * locale, so the global decimal point never affects the conversion; ParseInt32 accumulates the
 * digits itself. The rules chain formats in fixed orders, and FormatGeneral reshapes snprintf's
 * scientific output into fixed or exponent notation.
 */
#include "lumen/params/number_text.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace lumen::numtext {

namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";        // U+00A0
constexpr std::string_view kNarrowNbsp = "\xE2\x80\xAF"; // U+202F

// White space is the space and the control characters tab through carriage return.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of `sym` when the text at `pos` starts with it, else 0.
std::size_t Match(std::string_view text, std::size_t pos, std::string_view sym)
{
    // Requires pos <= text.size(); an empty symbol never matches, so an empty currency or
    // separator just falls through to the next case.
    if (sym.empty() || text.size() - pos < sym.size()) return 0;
    return text.compare(pos, sym.size(), sym) == 0 ? sym.size() : 0;
}

// A group separator at `pos`; no-break spaces also match a plain space and each other.
std::size_t MatchGroup(std::string_view text, std::size_t pos, std::string_view group)
{
    if (group.empty()) return 0;
    if (std::size_t n = Match(text, pos, group)) return n;
    // A no-break-space separator also accepts a plain space and the other no-break space, so "1
    // 234" parses with the French format.
    if (group == kNbsp || group == kNarrowNbsp) {
        if (pos < text.size() && text[pos] == ' ') return 1;
        if (std::size_t n = Match(text, pos, kNbsp)) return n;
        if (std::size_t n = Match(text, pos, kNarrowNbsp)) return n;
    }
    return 0;
}

locale_t CLocale()
{
    // Built once on first call and reused; strtod_l reads "." as the decimal point under it
    // whatever the global locale is.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// digits holds no sign; the sign lives only in negative.
struct Scanned {
    bool negative = false;
    std::string digits; // mantissa as "int.frac"
    long exponent = 0;
};

// Scans `text` as a number of the given style and format; false when the whole
// text is not one.
bool Scan(std::string_view text, const NumberFormat& fmt, NumberStyle style, Scanned& out)
{
    // Integer style turns off the decimal separator, group separators and exponent; Any alone adds
    // currency, parentheses and a trailing sign.
    const bool isFloat = style != NumberStyle::Integer;
    const bool isAny = style == NumberStyle::Any;
    // Outside Any style the currency is empty, so Match never accepts it.
    const std::string_view currency = isAny ? std::string_view(fmt.currency) : std::string_view();

    std::size_t p = 0;
    const std::size_t n = text.size();
    bool sign = false, parens = false, currencySeen = false;

    // Leading white space, sign, parenthesis and currency symbol.
    while (p < n) {
        // White space may not follow a sign unless a currency symbol came first.
        if (IsWhite(text[p]) && !(sign && !currencySeen)) {
            // Example: "- 5" fails because the space after the sign is not skipped, while "-€ 5"
            // passes because the currency came first.
            ++p;
            continue;
        }
        std::size_t m;
        if (!sign && (m = Match(text, p, fmt.positiveSign))) {
            sign = true;
            p += m;
        } else if (!sign && (m = Match(text, p, fmt.negativeSign))) {
            sign = true;
            out.negative = true;
            p += m;
        } else if (isAny && !sign && text[p] == '(') {
            sign = parens = true;
            out.negative = true;
            ++p;
        } else if (!currencySeen && (m = Match(text, p, currency))) {
            currencySeen = true;
            p += m;
        } else {
            break;
        }
    }

    // Digits, decimal separator, group separators between digits of the integer part.
    bool anyDigit = false, decimalSeen = false;
    std::string intPart, fracPart;
    while (p < n) {
        std::size_t m;
        if (IsDigit(text[p])) {
            (decimalSeen ? fracPart : intPart).push_back(text[p]);
            anyDigit = true;
            ++p;
        } else if (isFloat && !decimalSeen && (m = Match(text, p, fmt.decimal))) {
            decimalSeen = true;
            p += m;
        } else if (isFloat && !decimalSeen && !intPart.empty() && (m = MatchGroup(text, p, fmt.group)) &&
                   p + m < n && IsDigit(text[p + m])) {
            p += m;
        } else {
            break;
        }
    }
    // At least one digit is required; ".5" passes with an empty integer part, "." alone does not.
    if (!anyDigit) return false;

    // Exponent: e or E, an optional sign and at least one digit.
    if (isFloat && p < n && (text[p] == 'e' || text[p] == 'E')) {
        std::size_t q = p + 1;
        bool negExp = false;
        std::size_t m;
        if ((m = Match(text, q, fmt.positiveSign))) {
            q += m;
        } else if ((m = Match(text, q, fmt.negativeSign))) {
            q += m;
            negExp = true;
        }
        if (q < n && IsDigit(text[q])) {
            long e = 0;
            while (q < n && IsDigit(text[q])) {
                // Accumulation stops once e reaches 10^8, keeping long from overflowing on long
                // exponent strings.
                if (e < 100000000) e = e * 10 + (text[q] - '0');
                ++q;
            }
            out.exponent = negExp ? -e : e;
            p = q;
        }
    }

    // Trailing white space, sign, parenthesis and currency symbol.
    while (p < n) {
        if (IsWhite(text[p])) {
            ++p;
            continue;
        }
        std::size_t m;
        // A trailing sign is accepted only in Any style and only when no leading sign or
        // parenthesis was seen.
        if (isAny && !sign && (m = Match(text, p, fmt.positiveSign))) {
            sign = true;
            p += m;
        } else if (isAny && !sign && (m = Match(text, p, fmt.negativeSign))) {
            sign = true;
            out.negative = true;
            p += m;
        } else if (parens && text[p] == ')') {
            parens = false;
            ++p;
        } else if (!currencySeen && (m = Match(text, p, currency))) {
            currencySeen = true;
            p += m;
        } else {
            break;
        }
    }
    // The whole text must be consumed and any parenthesis closed.
    if (p != n || parens) return false;

    // Example: "1 234,5" in the French format gives "1234.5"; ".5" gives "0.5".
    out.digits = (intPart.empty() ? std::string("0") : intPart);
    if (!fracPart.empty()) out.digits += "." + fracPart;
    return true;
}

} // namespace

NumberFormat CurrentNumberFormat()
{
    NumberFormat f;
    const lconv* lc = std::localeconv();
    // An empty or absent locale decimal point falls back to "."; an empty group or currency means
    // none.
    f.decimal = (lc && lc->decimal_point && *lc->decimal_point) ? lc->decimal_point : ".";
    f.group = (lc && lc->thousands_sep) ? lc->thousands_sep : "";
    f.currency = (lc && lc->currency_symbol) ? lc->currency_symbol : "";
    return f;
}

NumberFormat FrenchNumberFormat()
{
    // Decimal comma, no-break space between groups, euro sign.
    return NumberFormat{",", std::string(kNbsp), "+", "-", "\xE2\x82\xAC"};
}

NumberFormat EnglishNumberFormat()
{
    // Decimal point, comma between groups, generic currency sign.
    return NumberFormat{".", ",", "+", "-", "\xC2\xA4"};
}

std::optional<double> ParseDouble(std::string_view text, const NumberFormat& fmt, NumberStyle style)
{
    Scanned s;
    if (!Scan(text, fmt, style, s)) return std::nullopt;
    // Example: digits "1234.5" and exponent -2 become "1234.5e-2", parsed as 12.345 before the
    // sign is applied.
    const std::string canon = s.digits + "e" + std::to_string(s.exponent);
    errno = 0;
    const double v = strtod_l(canon.c_str(), nullptr, CLocale());
    // The canonical text holds no infinity, so infinity here only comes from overflow.
    if (std::isinf(v)) return std::nullopt; // beyond the double range
    // Returning +0 also turns "-0" into 0.
    if (v == 0.0) return 0.0;               // zero and underflow, without a sign
    return s.negative ? -v : v;
}

std::optional<int> ParseInt32(std::string_view text, const NumberFormat& fmt)
{
    Scanned s;
    if (!Scan(text, fmt, NumberStyle::Integer, s)) return std::nullopt;
    long long v = 0;
    for (char c : s.digits) {
        // Only integer digits reach here; 2147483648 is let through so that -2147483648 can pass,
        // and the early exit keeps long digit strings from overflowing.
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (s.negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<double> ParseRuleA(std::string_view text)
{
    // The current format is tried first with Float style; only on failure do the French and
    // English formats get their turn.
    if (auto v = ParseDouble(text, CurrentNumberFormat(), NumberStyle::Float)) return v;
    return ParseRuleB(text);
}

std::optional<double> ParseRuleB(std::string_view text)
{
    if (auto v = ParseDouble(text, FrenchNumberFormat(), NumberStyle::Any)) return v;
    return ParseDouble(text, EnglishNumberFormat(), NumberStyle::Any);
}

double ParseRuleC(std::string_view text)
{
    // A failed parse and the text "0" both give 0.
    return ParseDouble(text, CurrentNumberFormat(), NumberStyle::Float).value_or(0.0);
}

int ParseIntCurrent(std::string_view text) { return ParseInt32(text, CurrentNumberFormat()).value_or(0); }

std::string FormatGeneral(double v, std::string_view decimal)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Negative zero is written "0" too.
    if (v == 0.0) return "0";

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
    char buf[64];
    // %.14e gives one digit before the point and 14 after, i.e. 15 significant digits, already
    // rounded, so e is read after rounding: 999999999999999.9 becomes "1E+15".
    std::snprintf(buf, sizeof buf, "%.14e", v);
    std::string_view s(buf);
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const std::size_t ePos = s.find('e');
    std::string digits;
    // Keeping only digits drops whatever decimal character snprintf wrote under the global locale.
    for (char c : s.substr(0, ePos))
        if (IsDigit(c)) digits.push_back(c);
    const int e = std::atoi(std::string(s.substr(ePos + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string r = negative ? "-" : "";
    if (e > -5 && e < 15) {
        if (e >= 0) {
            const std::size_t intLen = static_cast<std::size_t>(e) + 1;
            if (digits.size() <= intLen) {
                // Example: 1500 gives digits "15" and e = 3, so intLen 4 pads two zeros to "1500";
                // 1234.5 gives "1234" + decimal + "5".
                r += digits + std::string(intLen - digits.size(), '0');
            } else {
                r += digits.substr(0, intLen);
                r += decimal;
                r += digits.substr(intLen);
            }
        } else {
            r += "0";
            r += decimal;
            // Example: 0.0001 has e = -4 and becomes "0" + decimal + "000" + "1"; 0.00001 has e =
            // -5 and goes to the exponent form "1E-05".
            r += std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
        }
    } else {
        r += digits.substr(0, 1);
        if (digits.size() > 1) {
            r += decimal;
            r += digits.substr(1);
        }
        char ex[16];
        // %02d writes at least two exponent digits, three when needed: 1e300 gives "1E+300".
        std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
        r += ex;
    }
    return r;
}

std::string FormatGeneralCurrent(double v) { return FormatGeneral(v, CurrentNumberFormat().decimal); }

std::string FormatGeneralDot(double v) { return FormatGeneral(v, "."); }

} // namespace lumen::numtext
