/*
 * Checks locale-aware number text. ParseDouble reads text under an explicit NumberFormat (decimal,
 * group and currency texts) and a NumberStyle that sets how lenient it is, and ParseInt32 adds a
 * 32-bit range check. CurrentNumberFormat takes its format from the global locale, the ParseRule
 * functions build on these, and FormatGeneral writes a double back out as text. Tests that depend
 * on the locale switch it with a LocaleGuard inside a braced block, and the last test feeds
 * formatted output back through the parser.
 */
#include "lumen/params/number_text.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "locale_guard.hpp"

namespace {

using namespace lumen::numtext;
using lumen_test::LocaleGuard;

// One parse expectation; a value of nullopt means the text must be rejected.
struct ParseCase {
    const char* text;
    std::optional<double> value;
};

// Runs every case, and each failure prints the text in brackets so that leading and trailing
// spaces stay visible.
void CheckTable(const NumberFormat& fmt, NumberStyle style, std::initializer_list<ParseCase> cases)
{
    for (const auto& c : cases) {
        const std::optional<double> got = ParseDouble(c.text, fmt, style);
        if (c.value) {
            ASSERT_TRUE(got.has_value()) << "[" << c.text << "]";
            EXPECT_EQ(*got, *c.value) << "[" << c.text << "]";
        } else {
            EXPECT_FALSE(got.has_value()) << "[" << c.text << "] gave " << got.value_or(0);
        }
    }
}

// A short name for rejection, so the tables stay compact.
constexpr std::nullopt_t no = std::nullopt;

// In Float style, group separators may sit only between digits, and their spacing is not checked
// ("1,2" gives 12). A separator may not lead, trail, double, or come after the decimal point.
// Overflow such as 1e400 is rejected, while underflow such as 1e-400 yields 0. Hex, Infinity, NaN,
// currency text and parentheses are all refused.
TEST(ParseDouble, EnglishFloatStyle)
{
    CheckTable(EnglishNumberFormat(), NumberStyle::Float,
               {{"12", 12}, {" 12.5 ", 12.5}, {"-0.25", -0.25}, {"+3", 3}, {".5", 0.5}, {"5.", 5},
                {"1,234,567.5", 1234567.5}, {"1,2", 12}, {"12,", no}, {",12", no}, {"1,,2", no},
                {"1.2,3", no}, {"1e3", 1000}, {"1E-2", 0.01}, {"1e+2", 100}, {"1e", no}, {"1e+", no},
                {"e5", no}, {"", no}, {"-", no}, {".", no}, {"- 1", no}, {"1-", no}, {"(1)", no},
                {"\xC2\xA4" "1", no}, {"1 2", no}, {"1e400", no}, {"-1e400", no}, {"1e-400", 0},
                {"0x10", no}, {"Infinity", no}, {"NaN", no}, {"1.5.", no}});
}

// Any style also takes parentheses for a negative value, a trailing sign, and the format's
// currency text on either side. It allows at most one sign, requires balanced parentheses with
// nothing between them and the number, and allows one currency text. "$3" fails because "$" is not
// the English format's currency. The French rows accept the comma as decimal mark; a plain space
// and two other multi-byte sequences as group separators; an exponent; and one surrounding space,
// but not two spaces in a row.
TEST(ParseDouble, LenientStyleAcceptsSignsAfterParenthesesAndCurrency)
{
    CheckTable(EnglishNumberFormat(), NumberStyle::Any,
               {{"(12.5)", -12.5}, {"12.5-", -12.5}, {"12.5+", 12.5}, {"\xC2\xA4" "3", 3}, {"3\xC2\xA4", 3},
                {"-\xC2\xA4" "3", -3}, {"\xC2\xA4 -3", -3}, {"( 3)", no}, {"(3", no}, {"3)", no},
                {"-3-", no}, {"(-3)", no}, {"\xC2\xA4\xC2\xA4" "3", no}, {"1,000.5-", -1000.5}, {"$3", no}});
    CheckTable(FrenchNumberFormat(), NumberStyle::Any,
               {{"0,5", 0.5}, {"0.5", no}, {"1 234,5", 1234.5}, {"1\xC2\xA0" "234", 1234},
                {"1\xE2\x80\xAF" "234", 1234}, {"12 \xE2\x82\xAC", 12}, {"(2,5)", -2.5}, {"2,5E3", 2500},
                {"1 ", 1}, {" 1", 1}, {"1  2", no}});
}

// Integer style refuses a decimal point, groups, exponents and parentheses. It still trims spaces
// and takes a leading minus.
TEST(ParseDouble, IntegerStyleTakesDigitsOnly)
{
    CheckTable(EnglishNumberFormat(), NumberStyle::Integer,
               {{" 42 ", 42}, {"-7", -7}, {"4.2", no}, {"1,000", no}, {"1e3", no}, {"(4)", no}});
}

// Both bounds of a 32-bit int parse, and one past either bound fails. The lowest bound is written
// as -2147483647 - 1 because 2147483648 alone is not an int literal. Leading zeros do not count
// against the range, and "1.0" fails.
TEST(ParseInt32, RangeIsChecked)
{
    const NumberFormat f = EnglishNumberFormat();
    EXPECT_EQ(ParseInt32("2147483647", f), 2147483647);
    EXPECT_EQ(ParseInt32("-2147483648", f), -2147483647 - 1);
    EXPECT_EQ(ParseInt32("2147483648", f), std::nullopt);
    EXPECT_EQ(ParseInt32("-2147483649", f), std::nullopt);
    EXPECT_EQ(ParseInt32("000000000000000000012", f), 12);
    EXPECT_EQ(ParseInt32("1.0", f), std::nullopt);
}

// Each call reads the locale in force at that moment; the C locale has an empty group text.
TEST(CurrentNumberFormat, FollowsTheGlobalLocaleAtCallTime)
{
    {
        LocaleGuard g("C");
        EXPECT_EQ(CurrentNumberFormat().decimal, ".");
        EXPECT_EQ(CurrentNumberFormat().group, "");
    }
    {
        LocaleGuard g("fr_FR.UTF-8");
        EXPECT_EQ(CurrentNumberFormat().decimal, ",");
        EXPECT_EQ(CurrentNumberFormat().currency, "\xE2\x82\xAC");
    }
    {
        LocaleGuard g("en_US.UTF-8");
        EXPECT_EQ(CurrentNumberFormat().decimal, ".");
        EXPECT_EQ(CurrentNumberFormat().group, ",");
    }
}

struct RuleCase {
    const char* text;
    std::optional<double> french, english, c;
};

// Under English the comma is a group separator, so "0,5" reads as 5; under French and C it reads
// as 0.5. "0.5", parentheses and a trailing minus are read under all three locales. Text that none
// of them accepts, including the empty string, yields nullopt.
TEST(ParseRules, ThreeAttemptsInOrder)
{
    // Values under a French, an English and the C locale for rule A.
    const RuleCase cases[] = {
        {"0,5", 0.5, 5, 0.5},           // English: the comma is a group separator
        {"0.5", 0.5, 0.5, 0.5},          // French falls through to the English attempt
        {"1,234.5", 1234.5, 1234.5, 1234.5},
        {"(1,5)", -1.5, -1.5, -1.5},     // parentheses only in the lenient attempts
        {"2,5-", -2.5, -2.5, -2.5},
        {"abc", no, no, no},
        {"", no, no, no},
        {"1e-3", 0.001, 0.001, 0.001},
    };
    for (const auto& c : cases) {
        {
            LocaleGuard g("fr_FR.UTF-8");
            EXPECT_EQ(ParseRuleA(c.text), c.french) << "fr [" << c.text << "]";
        }
        {
            LocaleGuard g("en_US.UTF-8");
            EXPECT_EQ(ParseRuleA(c.text), c.english) << "en [" << c.text << "]";
        }
        {
            LocaleGuard g("C");
            EXPECT_EQ(ParseRuleA(c.text), c.c) << "C [" << c.text << "]";
        }
    }
}

// ParseRuleB gives the same results under every locale and reads both a comma and a dot as the
// decimal point. ParseRuleC and ParseIntCurrent use only the current format and return 0 for text
// it rejects, such as "(1)" in English, a grouped integer, or "0.5" in French.
TEST(ParseRules, RuleBIgnoresTheLocaleAndRuleCUsesOnlyIt)
{
    for (const char* loc : {"C", "en_US.UTF-8", "fr_FR.UTF-8"}) {
        LocaleGuard g(loc);
        EXPECT_EQ(ParseRuleB("0,5"), 0.5) << loc;
        EXPECT_EQ(ParseRuleB("1.5"), 1.5) << loc;
        EXPECT_EQ(ParseRuleB("x"), std::nullopt) << loc;
    }
    {
        LocaleGuard g("en_US.UTF-8");
        EXPECT_EQ(ParseRuleC("0,5"), 5);
        EXPECT_EQ(ParseRuleC("(1)"), 0);
        EXPECT_EQ(ParseIntCurrent(" 12 "), 12);
        EXPECT_EQ(ParseIntCurrent("1,2"), 0);
    }
    {
        LocaleGuard g("fr_FR.UTF-8");
        EXPECT_EQ(ParseRuleC("0,5"), 0.5);
        EXPECT_EQ(ParseRuleC("0.5"), 0);
    }
}

struct FormatCase {
    double value;
    const char* text;
};

TEST(FormatGeneral, FifteenSignificantDigitsAndExponentRange)
{
    const FormatCase cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {-1, "-1"}, {1.5, "1.5"}, {0.25, "0.25"}, {100, "100"},
        {1e-5, "1E-05"}, {1e-4, "0.0001"}, {0.00012345, "0.00012345"}, {-1.5e-7, "-1.5E-07"},
        {1e14, "100000000000000"}, {1e15, "1E+15"}, {123456789012345678.0, "1.23456789012346E+17"},
        {0.1 + 0.2, "0.3"}, {1.0 / 3.0, "0.333333333333333"}, {2.0 / 3.0, "0.666666666666667"},
        {999999999999999.9, "1E+15"}, {1e100, "1E+100"}, {1.5e-300, "1.5E-300"}, {123.456, "123.456"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, "."), c.text) << c.value;
    EXPECT_EQ(FormatGeneral(-2.5e-20, ","), "-2,5E-20");
    EXPECT_EQ(FormatGeneral(1234.5, ","), "1234,5");
}

// FormatGeneralCurrent uses the locale's decimal text and never groups digits; FormatGeneralDot
// always writes a dot.
TEST(FormatGeneral, CurrentAndDotForms)
{
    {
        LocaleGuard g("fr_FR.UTF-8");
        EXPECT_EQ(FormatGeneralCurrent(7.5), "7,5");
        EXPECT_EQ(FormatGeneralDot(7.5), "7.5");
        EXPECT_EQ(FormatGeneralCurrent(12345678.25), "12345678,25"); // no grouping
    }
    {
        LocaleGuard g("C");
        EXPECT_EQ(FormatGeneralCurrent(7.5), "7.5");
    }
}

// Text from FormatGeneralDot must parse back in English Float style to within a relative 1e-14,
// which covers the rounding that 15 significant digits allow.
TEST(FormatGeneral, ReadsBackThroughTheParser)
{
    for (double v : {0.1, -123.456, 1e-7, 6.02214076e23, 42.0, 1.0 / 7.0}) {
        const std::string t = FormatGeneralDot(v);
        const auto back = ParseDouble(t, EnglishNumberFormat(), NumberStyle::Float);
        ASSERT_TRUE(back.has_value()) << t;
        EXPECT_NEAR(*back, v, std::fabs(v) * 1e-14) << t;
    }
}

} // namespace
