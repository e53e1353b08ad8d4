/*
 * Reads laboratory instrument exports and column text files into vectors of doubles, and writes
 * the semicolon export. Each reader loads the whole file through ReadTextFile into a TextLines,
 * then moves forward through it with FindKeyword or SkipToStartTag, splits lines into fields and
 * parses them with one of the numtext rules. The TextLines position is the only state the steps
 * share. Every keyword search continues from the previous match, so header keywords must appear in
 * the file in the order they are searched. The side file "taille.txt" is written through
 * WriteTextFile.
 */
#include "lumen/io/text/instrument_readers.hpp"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "lumen/io/text/detail/text_file_lines.hpp"
#include "lumen/params/number_text.hpp"

namespace lumen {

namespace {

using detail::SplitAtLast;
using detail::SplitBy;
using detail::TextLines;
using detail::TextOpen;

// Reads lines, starting with `line` itself when `fromCurrent`, until one
// contains `key`; that line is left in `line`. false when the text ends first.
bool FindKeyword(TextLines& lines, std::string& line, std::string_view key, bool fromCurrent)
{
    // The current line is checked only on request; otherwise lines are consumed. The matching line
    // stays in `line` so the caller can split it.
    if (fromCurrent && line.find(key) != std::string::npos) return true;
    while (lines.Next(line))
        if (line.find(key) != std::string::npos) return true;
    return false;
}

// Positions `lines` on the first data line: after the line holding `StartTag`,
// or at line 1 when it is empty. false when the tag is missing.
bool SkipToStartTag(TextLines& lines, const std::string& StartTag)
{
    if (StartTag.empty()) return true;
    std::string line;
    return FindKeyword(lines, line, StartTag, false);
}

// Guards against negative indices as well as indices past the end: with 3 fields, i = 3 and i = -1
// are both false.
bool HasField(const std::vector<std::string>& f, int i) { return i >= 0 && static_cast<std::size_t>(i) < f.size(); }

void AppendRuleA(const std::vector<std::string>& f, int i, VD& out)
{
    // A missing or unparsable field adds nothing, so X and Y filled from the same lines can end
    // with different counts.
    if (!HasField(f, i)) return;
    if (auto v = numtext::ParseRuleA(f[static_cast<std::size_t>(i)])) out.push_back(*v);
}

// "%f \n" with a decimal point whatever the locale.
std::string SixDecimals(double v)
{
    char buf[512];
    // to_chars is independent of the locale. 2.5 gives "2.500000 \n", and a conversion error gives
    // just " \n".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ec == std::errc() ? r.ptr : buf) + " \n";
}

// Drops the first `n` characters (UTF-8 sequences count as one).
std::string_view DropCharacters(std::string_view s, std::size_t n)
{
    // Each step advances one byte and then skips UTF-8 continuation bytes (10xxxxxx), so "é"
    // counts as one character. A text shorter than n characters gives an empty view.
    std::size_t pos = 0;
    while (n > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
        --n;
    }
    return n == 0 ? s.substr(pos) : std::string_view();
}

std::vector<std::string> SplitByTabsAndSpaces(std::string_view line)
{
    // Each tab or space starts a new field, so "a  b" gives "a", "", "b" and an empty line gives a
    // single empty field.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t' || c == ' ')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

enum class Layout { Format1, Format2, Format3 };

// X is cleared here but Y and DY are not. A missing file returns true and leaves M0 unchanged.
bool ReadThermo(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY, Layout layout, int nbCol)
{
    X.clear();
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    if (opened == TextOpen::Missing) return true;
    if (opened == TextOpen::Failed) return false;

    const char* massKey = layout == Layout::Format1 ? "#SAMPLE MASS" : layout == Layout::Format2 ? "Masse initiale"
                                                                                                : "#SAMPLE:";
    std::string line;
    if (!FindKeyword(lines, line, massKey, false)) return false;
    std::vector<std::string> f;
    std::size_t massField = 0;
    switch (layout) {
    case Layout::Format1:
        // Format1 needs exactly two fields: "#SAMPLE MASS;12.3" gives the mass "12.3".
        f = SplitBy(line, ';');
        if (f.size() != 2) return false;
        massField = 1;
        break;
    case Layout::Format2:
        // Empty fields are kept here, so a run of spaces shifts the position of the mass field.
        f = SplitBy(line, ' ');
        if (f.size() < 5) return false;
        massField = 4;
        break;
    case Layout::Format3: {
        if (nbCol < 0) return false;
        // Empty fields are dropped. With nbCol 1 the mass is field 2, so "#SAMPLE:  x  5.2" gives
        // "5.2".
        for (std::string& s : SplitBy(line, ' '))
            if (!s.empty()) f.push_back(std::move(s));
        massField = 2 * static_cast<std::size_t>(nbCol);
        if (f.size() <= massField) return false;
        break;
    }
    }
    // Rule C gives 0 when the field does not parse.
    M0 = numtext::ParseRuleC(f[massField]);

    const char* dataKey = layout == Layout::Format1 ? "##Temp." : layout == Layout::Format2 ? "Index" : "##Time";
    // The data key is searched after the mass line. The key line itself is not data; every later
    // line to the end is read.
    if (!FindKeyword(lines, line, dataKey, false)) return false;
    const char sep = layout == Layout::Format2 ? '\t' : ';';
    const int cx = layout == Layout::Format1 ? 1 : layout == Layout::Format2 ? 1 : 0;
    const int cy = layout == Layout::Format1 ? 3 : layout == Layout::Format2 ? 3 : nbCol;
    // In Format3, Y and DY both read column nbCol.
    const int cd = layout == Layout::Format1 ? 7 : layout == Layout::Format2 ? 4 : nbCol;
    while (lines.Next(line)) {
        const std::vector<std::string> d = SplitBy(line, sep);
        AppendRuleA(d, cx, X);
        AppendRuleA(d, cy, Y);
        AppendRuleA(d, cd, DY);
    }
    return true;
}

} // namespace

std::string LectureARW(const std::string& fn, VD& _tabMinute, VD& _tabIntensity)
{
    // Values are collected locally and then moved, so the outputs are replaced rather than
    // appended to.
    VD times, values;
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    if (opened != TextOpen::Ok) {
        _tabMinute.clear();
        _tabIntensity.clear();
        return "NameError";
    }

    std::string name;
    bool named = false;
    std::string line;
    bool have = lines.Next(line);
    // Only the first line can open the name block: the tag line, one skipped line, then the name
    // line.
    if (have && line.find("SampleName") != std::string::npos) {
        std::string skipped, nameLine;
        if (lines.Next(skipped) && lines.Next(nameLine)) {
            const std::size_t i = nameLine.find(';');
            if (i != std::string::npos && i > 2) {
                // The name drops the first character and the one before the ';'. For "\"ABC\";x",
                // i = 5 and substr(1, 3) gives "ABC". The check i > 2 keeps the name non-empty.
                name = nameLine.substr(1, i - 2);
                named = true;
            }
            // The line after the name line is the first data line. An incomplete block leaves no
            // data.
            have = lines.Next(line);
        } else {
            have = false;
        }
    }

    std::size_t dataLines = 0;
    double k = 0;
    while (have) {
        // Every line counts here, including empty or unparsable ones.
        ++dataLines;
        std::string a, b;
        // The split uses the last ';', else the last tab, else the last space. The two halves
        // parse independently, so a line may add a time without an intensity.
        if (SplitAtLast(line, ';', a, b) || SplitAtLast(line, '\t', a, b) || SplitAtLast(line, ' ', a, b)) {
            if (auto t = numtext::ParseRuleA(a)) times.push_back(*t);
            if (auto v = numtext::ParseRuleA(b)) values.push_back(*v);
        } else if (auto v = numtext::ParseRuleB(line)) {
            times.push_back(k);
            values.push_back(*v);
            k += 1;
        }
        have = lines.Next(line);
    }

    _tabMinute = std::move(times);
    _tabIntensity = std::move(values);
    // The check uses integer division: 7 data lines need at least 3 times.
    if (_tabMinute.size() < dataLines / 2) return "SizeError";
    return named ? name : "NameError";
}

void SauvegardeARW(const std::string& fn, const VD& tabMinute, const VD& tabIntensity)
{
    std::string s;
    // Unequal lengths still create or replace the file, leaving it empty.
    if (tabMinute.size() == tabIntensity.size())
        for (std::size_t i = 0; i < tabMinute.size(); ++i)
            s += numtext::FormatGeneralCurrent(tabMinute[i]) + ";" + numtext::FormatGeneralCurrent(tabIntensity[i]) +
                 "\r\n";
    detail::WriteTextFile(fn, s, false, "SauvegardeARW");
}

namespace {

enum class ColumnsRead { Ok, TagMissing, Failed };

// The three outcomes let LectureColonneFromFile treat a missing tag as failure while LecturePVA
// accepts it.
ColumnsRead ReadColumns(const std::string& fn, int colonneX, VD& X, int colonneY, VD& Y, const std::string& StartTag,
                        char sep)
{
    X.clear();
    Y.clear();
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    // A missing file leaves both outputs emptied and counts as success.
    if (opened == TextOpen::Missing) return ColumnsRead::Ok;
    if (opened == TextOpen::Failed) return ColumnsRead::Failed;
    if (!SkipToStartTag(lines, StartTag)) return ColumnsRead::TagMissing;
    std::string line;
    while (lines.Next(line)) {
        const std::vector<std::string> f = SplitBy(line, sep);
        AppendRuleA(f, colonneX, X);
        AppendRuleA(f, colonneY, Y);
    }
    return ColumnsRead::Ok;
}

} // namespace

bool LectureColonneFromFile(const std::string& fn, int colonneX, VD& X, int colonneY, VD& Y,
                            const std::string& StartTag, char sep)
{
    return ReadColumns(fn, colonneX, X, colonneY, Y, StartTag, sep) == ColumnsRead::Ok;
}

bool LectureColonneFromFile_format2(const std::string& fn, VD& X, VD& Y, const std::string& StartTag, char sep,
                                    double timestart)
{
    // The side file is created (or emptied) first; the kept times follow it.
    detail::WriteTextFile("taille.txt", SixDecimals(timestart), false, "LectureColonneFromFile_format2");
    // Kept times gather here and are appended in a single write after reading.
    std::string side;
    X.clear();
    Y.clear();
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    bool result = true;
    if (opened == TextOpen::Failed) {
        result = false;
    } else if (opened == TextOpen::Ok) {
        if (!SkipToStartTag(lines, StartTag)) {
            result = false;
        } else {
            // The first line with a digit before its last character fixes the columns.
            std::string line;
            bool have = false;
            // The search consumes lines. The line it stops on is itself the first data line,
            // handled by the do-while below. "5" alone is skipped, while "5;" is taken.
            while ((have = lines.Next(line))) {
                const std::size_t d = line.find_first_of("0123456789");
                if (d != std::string::npos && d + 1 < line.size()) break;
            }
            if (have) {
                const int n = static_cast<int>(SplitBy(line, sep).size());
                // The columns come from the field count of that line: 3 fields give cx 1 and cy 2.
                // A single field gives cx -1, which HasField rejects.
                const int cx = n - 2, cy = n - 1;
                // The most recent parsed x decides whether a y is kept. A line whose x fails to
                // parse is judged by an earlier line's x.
                std::optional<double> lastX;
                do {
                    const std::vector<std::string> f = SplitBy(line, sep);
                    if (HasField(f, cx)) {
                        if (auto x = numtext::ParseRuleB(f[static_cast<std::size_t>(cx)])) {
                            lastX = *x;
                            if (!(*x < timestart)) {
                                X.push_back(*x);
                                side += SixDecimals(*x);
                            }
                        }
                    }
                    if (HasField(f, cy)) {
                        if (auto y = numtext::ParseRuleB(f[static_cast<std::size_t>(cy)]))
                            if (lastX && !(*lastX < timestart)) Y.push_back(*y);
                    }
                } while (lines.Next(line));
            }
        }
    }
    // For a missing file, or when no x is kept, "taille.txt" holds only the timestart line written
    // at the start.
    if (!side.empty()) detail::WriteTextFile("taille.txt", side, true, "LectureColonneFromFile_format2");
    return result;
}

bool LectureThermoGravitometrieFORMAT1(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY)
{
    return ReadThermo(fn, M0, X, Y, DY, Layout::Format1, 0);
}

bool LectureThermoGravitometrieFORMAT2(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY)
{
    return ReadThermo(fn, M0, X, Y, DY, Layout::Format2, 0);
}

bool LectureThermoGravitometrieFORMAT3(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY, int nbCol)
{
    return ReadThermo(fn, M0, X, Y, DY, Layout::Format3, nbCol);
}

bool LectureASC(const std::string& fn, VD& X, VD& Y)
{
    X.clear();
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    if (opened == TextOpen::Missing) return true;
    if (opened == TextOpen::Failed) return false;

    std::string line;
    // Returns the second tab field of the current line, or nothing when there is no tab; the
    // default values then stay.
    const auto field1 = [&line]() -> std::optional<std::string> {
        std::vector<std::string> f = SplitBy(line, '\t');
        if (f.size() < 2) return std::nullopt;
        return f[1];
    };
    if (!FindKeyword(lines, line, "Sampling Rate:", false)) return false;
    double rate = 4.0;
    if (auto v = field1()) {
        rate = numtext::ParseRuleC(*v);
        // A rate of 0 is replaced by 1, so the step below never divides by zero.
        if (rate == 0) rate = 1.0;
    }
    if (!FindKeyword(lines, line, "Total Data Points:", false)) return false;
    long long count = 10000;
    if (auto v = field1()) count = numtext::ParseIntCurrent(*v);
    if (!FindKeyword(lines, line, "X Axis Multiplier:", false)) return false;
    double xMul = 1.0;
    if (auto v = field1()) xMul = numtext::ParseRuleC(*v);
    if (!FindKeyword(lines, line, "Y Axis Multiplier:", false)) return false;
    double yMul = 1.0;
    if (auto v = field1()) yMul = numtext::ParseRuleC(*v);

    // With rate 2 and X multiplier 1, step is 0.5 and X runs 0, 0.5, 1 ….
    const double step = xMul / rate;
    long long i = 0;
    while (lines.Next(line)) {
        if (auto v = numtext::ParseRuleA(line)) {
            X.push_back(static_cast<double>(i) * step);
            Y.push_back(*v * yMul);
        }
        // i counts every line, parsed or not, so X keeps the line position. With count 0 or less,
        // one line is still read before the break.
        ++i;
        if (i >= count) break;
    }
    return true;
}

bool LectureTXTCHROMELEONEXPORT(const std::string& fn, VD& _tabMinute, VD& _tabIntensity)
{
    VD times, values;
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    if (opened == TextOpen::Ok) {
        std::string line;
        while (lines.Next(line)) {
            const std::size_t i1 = line.find('\t');
            // A tab at position 0, or a second tab at the very end, skips the line. The middle
            // field is never read.
            if (i1 == std::string::npos || i1 == 0) continue;
            const std::size_t i2 = line.find('\t', i1 + 1);
            if (i2 == std::string::npos || i2 + 1 >= line.size()) continue;
            if (auto t = numtext::ParseRuleA(std::string_view(line).substr(0, i1))) times.push_back(*t);
            if (auto v = numtext::ParseRuleA(std::string_view(line).substr(i2 + 1))) values.push_back(*v);
        }
    }
    _tabMinute = std::move(times);
    _tabIntensity = std::move(values);
    // A missing file also returns true, with both outputs emptied.
    return opened != TextOpen::Failed;
}

bool LectureMaskFromTXTFile(const std::string& fn, V2D& X, const std::string& StartTag, char sep)
{
    TextLines lines;
    const TextOpen opened = detail::ReadTextFile(fn, lines);
    if (opened == TextOpen::Missing) return true;
    if (opened == TextOpen::Failed) return false;
    if (!SkipToStartTag(lines, StartTag)) return false;
    std::string line;
    bool first = true;
    while (lines.Next(line)) {
        if (first) {
            std::cout << "The string is: " << line << '\n' << std::flush;
            first = false;
        }
        // A line where no field parses still appends an empty row.
        VD row;
        for (const std::string& f : SplitBy(line, sep))
            if (auto v = numtext::ParseRuleA(f)) row.push_back(*v);
        X.push_back(std::move(row));
    }
    return true;
}

std::string LectureTXTTPDEXPORT(const std::string& fn, VD& X, VD& Y)
{
    X.clear();
    Y.clear();
    TextLines lines;
    // A missing file and an unreadable one both give "".
    if (detail::ReadTextFile(fn, lines) != TextOpen::Ok) return "";
    std::string line;
    if (!FindKeyword(lines, line, "TCD Concentration - TPD NH3", false)) return "";
    std::string range;
    for (char c : DropCharacters(line, 28))
        if (c != '/') range.push_back(c);
    if (range.empty()) range = "T Range not defined";

    if (!lines.Next(line)) return range; // the line after the keyword is skipped
    while (lines.Next(line)) {
        const std::vector<std::string> f = SplitByTabsAndSpaces(line);
        // The loop stops at the first line of at most one field, such as an empty line. A trailing
        // space makes the last field empty, so Y gets nothing for that line.
        if (f.size() <= 1) break;
        if (auto x = numtext::ParseRuleA(f.front())) X.push_back(*x);
        if (auto y = numtext::ParseRuleA(f.back())) Y.push_back(*y);
    }
    return range;
}

bool LecturePVA(const std::string& fn, VD& tabX, VD& tabY, VD& tabY2)
{
    const ColumnsRead r = ReadColumns(fn, 0, tabY, 1, tabY2, "CH1, CH2", ',');
    // tabX is sized from tabY alone. With the tag missing, ReadColumns has already emptied tabY,
    // so tabX ends empty and the result is still true.
    tabX.resize(tabY.size());
    for (std::size_t i = 0; i < tabY.size(); ++i) tabX[i] = static_cast<double>(i);
    return r != ColumnsRead::Failed;
}

} // namespace lumen
