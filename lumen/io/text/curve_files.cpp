/*
 * Assembles each curve-file record as one string in memory, then writes it to a stream or a file,
 * and parses such files back into parallel lists. Every writer picks a record builder (curve,
 * cross, label, keyword plus text, or lone value) and a number formatter that uses either the
 * current separator or a decimal point. It then passes the string to Emit for a stream, or to
 * EmitFile, which appends or replaces according to notnew. Readers open the file through
 * LockedTextFile, which fills a TextLines sequence, walk it line by line with Next and match
 * keyword lines exactly. No state is kept between calls.
 */
#include "lumen/io/text/curve_files.hpp"

#include <algorithm>
#include <string_view>

#include "lumen/io/text/detail/text_file_lines.hpp"
#include "lumen/params/number_text.hpp"

namespace lumen {

namespace {

using detail::LockedTextFile;
using detail::TextLines;
using detail::TextOpen;
using Formatter = std::string (*)(double);

// Every line a writer produces ends with CR LF, the last one included, so an appended record
// always starts on a fresh line.
constexpr std::string_view kEol = "\r\n";

void Line(std::string& s, std::string_view text)
{
    s += text;
    s += kEol;
}

// The uchar colour arguments also land here after promotion to int, so colours are written as
// decimal numbers such as 255, never as raw characters.
void Line(std::string& s, int v) { Line(s, std::to_string(v)); }

// Only 0 becomes 1; a negative width such as -3 is written as -3.
int WidthZeroAsOne(int tt) { return tt == 0 ? 1 : tt; }
// Maps -3 and 0 alike to 1; only the stream curve form of SauvegardeForceDotCUR uses it.
int WidthNonPositiveAsOne(int tt) { return tt <= 0 ? 1 : tt; }

// The six header lines are written whatever the point lists hold. When the lengths differ, for
// example 3 x values and 2 y values, the record has its header and no point line. Each point line
// is fmt(x), one space, fmt(y), which is the split ReadPointLine undoes at the last space.
std::string CurveRecord(const VD& x, const VD& y, int width, uchar tR, uchar tG, uchar tB, uchar tA, Formatter fmt)
{
    std::string s;
    Line(s, "NEW");
    Line(s, width);
    Line(s, tR);
    Line(s, tG);
    Line(s, tB);
    Line(s, tA);
    if (x.size() == y.size())
        for (std::size_t i = 0; i < x.size(); ++i) Line(s, fmt(x[i]) + " " + fmt(y[i]));
    return s;
}

// Horizontal bar, back to the centre, vertical bar.
std::string CrossRecord(double sx, double sy, double x, double y, int width, uchar tR, uchar tG, uchar tB, uchar tA,
                        Formatter fmt)
{
    // The cross is one five-point polyline. For sx 4, sy 2 and centre (10, 5) the points are (8,
    // 5), (12, 5), (10, 5), (10, 6), (10, 4): across, back to the centre, then up and down.
    const double a = sx * 0.5;
    const double b = sy * 0.5;
    const VD xs{x - a, x + a, x, x, x};
    const VD ys{y, y, y, y + b, y - b};
    return CurveRecord(xs, ys, width, tR, tG, tB, tA, fmt);
}

std::string TextRecord(const std::string& TX, double size, uchar tR, uchar tG, uchar tB, uchar tA, int type,
                       double posX, double posY, Formatter fmt)
{
    std::string s;
    Line(s, "NEWTEXT");
    // The size always goes through the current formatter, whatever fmt is; 4.5 is written as 6,
    // and 7.25 as 7.25.
    Line(s, numtext::FormatGeneralCurrent(size <= 6 ? 6.0 : size));
    Line(s, tR);
    Line(s, tG);
    Line(s, tB);
    Line(s, tA);
    Line(s, type);
    Line(s, fmt(posX) + " " + fmt(posY));
    // The reader takes exactly one line as the text, so a line break inside TX would leave the
    // rest to be read as further lines.
    Line(s, TX);
    return s;
}

std::string KeywordRecord(std::string_view keyword, const std::string& text)
{
    std::string s;
    Line(s, keyword);
    Line(s, text);
    return s;
}

std::string ValueRecord(double v, Formatter fmt)
{
    std::string s;
    Line(s, fmt(v));
    return s;
}

// Writes the finished bytes unformatted, so the stream's locale and flags cannot alter numbers
// that are already text.
void Emit(std::ostream& sw, const std::string& s) { sw.write(s.data(), static_cast<std::streamsize>(s.size())); }

void EmitFile(const std::string& fn, const std::string& s, bool notnew, const char* what)
{
    detail::WriteTextFile(fn, s, notnew, what);
}

constexpr Formatter kCurrent = &numtext::FormatGeneralCurrent;
constexpr Formatter kDot = &numtext::FormatGeneralDot;

// Parses with the current rules and keeps whatever the cast to uchar keeps; no range check is
// made.
uchar LowByte(const std::string& text) { return static_cast<uchar>(numtext::ParseIntCurrent(text)); }

// x and y of a point or position line, each only when it parses.
void ReadPointLine(const std::string& line, VD& xs, VD& ys)
{
    std::string a, b;
    // A line without a space adds nothing. x and y are pushed independently, so a line like "1.5
    // abc" grows xs alone and leaves the lists unequal; LectureCUR later evens them out with
    // zeros.
    if (!detail::SplitAtLast(line, ' ', a, b)) return;
    if (auto x = numtext::ParseRuleA(a)) xs.push_back(*x);
    if (auto y = numtext::ParseRuleA(b)) ys.push_back(*y);
}

} // namespace

// ---------------------------------------------------------------- records, each with the current separator
// (SauvegardeCUR) and with a decimal point (SauvegardeForceDotCUR)

void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA)
{
    Emit(sw, CurveRecord(tabMinute, tabIntensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent));
}

void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA)
{
    // The file form below uses WidthZeroAsOne, so a width of -3 is written as 1 here and as -3
    // there.
    Emit(sw, CurveRecord(tabMinute, tabIntensity, WidthNonPositiveAsOne(_tt), tR, tG, tB, tA, kDot));
}

void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn, CurveRecord(tabMinute, tabIntensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent), notnew,
             "SauvegardeCUR");
}

void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn, CurveRecord(tabMinute, tabIntensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kDot), notnew,
             "SauvegardeForceDotCUR");
}

void SauvegardeCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity)
{
    SauvegardeCUR(sw, tabMinute, tabIntensity, 2, 0, 0, 0, 255);
}

void SauvegardeForceDotCUR(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity)
{
    SauvegardeForceDotCUR(sw, tabMinute, tabIntensity, 2, 0, 0, 0, 255);
}

void SauvegardeCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew)
{
    SauvegardeCUR(fn, tabMinute, tabIntensity, 2, 0, 0, 0, 255, notnew);
}

void SauvegardeForceDotCUR(const std::string& fn, const VD& tabMinute, const VD& tabIntensity, bool notnew)
{
    SauvegardeForceDotCUR(fn, tabMinute, tabIntensity, 2, 0, 0, 0, 255, notnew);
}

void SauvegardeCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR, uchar tG,
                   uchar tB, uchar tA)
{
    // The one size is passed as both bar lengths.
    Emit(sw, CrossRecord(crosssize, crosssize, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent));
}

void SauvegardeForceDotCUR(std::ostream& sw, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                           uchar tG, uchar tB, uchar tA)
{
    Emit(sw, CrossRecord(crosssize, crosssize, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kDot));
}

void SauvegardeCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt, uchar tR,
                   uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn, CrossRecord(crosssize, crosssize, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent),
             notnew, "SauvegardeCUR");
}

void SauvegardeForceDotCUR(const std::string& fn, double crosssize, double Minute, double Intensity, int _tt,
                           uchar tR, uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn, CrossRecord(crosssize, crosssize, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kDot),
             notnew, "SauvegardeForceDotCUR");
}

void SauvegardeCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity, int _tt,
                   uchar tR, uchar tG, uchar tB, uchar tA)
{
    Emit(sw, CrossRecord(crosssizeX, crosssizeY, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent));
}

void SauvegardeForceDotCUR(std::ostream& sw, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                           int _tt, uchar tR, uchar tG, uchar tB, uchar tA)
{
    Emit(sw, CrossRecord(crosssizeX, crosssizeY, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kDot));
}

void SauvegardeCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute, double Intensity,
                   int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn,
             CrossRecord(crosssizeX, crosssizeY, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kCurrent),
             notnew, "SauvegardeCUR");
}

void SauvegardeForceDotCUR(const std::string& fn, double crosssizeX, double crosssizeY, double Minute,
                           double Intensity, int _tt, uchar tR, uchar tG, uchar tB, uchar tA, bool notnew)
{
    EmitFile(fn, CrossRecord(crosssizeX, crosssizeY, Minute, Intensity, WidthZeroAsOne(_tt), tR, tG, tB, tA, kDot),
             notnew, "SauvegardeForceDotCUR");
}

void SauvegardeCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY)
{
    Emit(sw, TextRecord(TX, _tt, tR, tG, tB, tA, type, posX, posY, kCurrent));
}

void SauvegardeForceDotCUR(std::ostream& sw, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY)
{
    Emit(sw, TextRecord(TX, _tt, tR, tG, tB, tA, type, posX, posY, kDot));
}

void SauvegardeCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB, uchar tA,
                   int type, double posX, double posY, bool notnew)
{
    EmitFile(fn, TextRecord(TX, _tt, tR, tG, tB, tA, type, posX, posY, kCurrent), notnew, "SauvegardeCUR");
}

void SauvegardeForceDotCUR(const std::string& fn, const std::string& TX, double _tt, uchar tR, uchar tG, uchar tB,
                           uchar tA, int type, double posX, double posY, bool notnew)
{
    EmitFile(fn, TextRecord(TX, _tt, tR, tG, tB, tA, type, posX, posY, kDot), notnew, "SauvegardeForceDotCUR");
}

void SauvegardeCUR(std::ostream& sw, const std::string& titre) { Emit(sw, KeywordRecord("NEWTITRE", titre)); }

void SauvegardeCUR(std::ostream& sw, const std::wstring& titre) { SauvegardeCUR(sw, detail::WideToUtf8(titre)); }

void SauvegardeCUR(const std::string& fn, const std::string& titre, bool notnew)
{
    EmitFile(fn, KeywordRecord("NEWTITRE", titre), notnew, "SauvegardeCUR");
}

void SauvegardeCUR(const std::string& fn, const std::wstring& titre, bool notnew)
{
    SauvegardeCUR(fn, detail::WideToUtf8(titre), notnew);
}

void SauvegardeCUR(std::ostream& sw, double val) { Emit(sw, ValueRecord(val, kCurrent)); }

void SauvegardeForceDotCUR(std::ostream& sw, double val) { Emit(sw, ValueRecord(val, kDot)); }

void SauvegardeCUR(const std::string& fn, double val, bool notnew)
{
    EmitFile(fn, ValueRecord(val, kCurrent), notnew, "SauvegardeCUR");
}

void SauvegardeForceDotCUR(const std::string& fn, double val, bool notnew)
{
    EmitFile(fn, ValueRecord(val, kDot), notnew, "SauvegardeForceDotCUR");
}

void SauvegardeCURXLegend(std::ostream& sw, const std::string& legendx, bool center)
{
    // The center flag only selects the keyword; LectureXYLEGENDTITRECUR recognises both forms.
    Emit(sw, KeywordRecord(center ? "NEWLEGENDXCENTER" : "NEWLEGENDX", legendx));
}

void SauvegardeCURXLegend(std::ostream& sw, const std::wstring& legendx, bool center)
{
    SauvegardeCURXLegend(sw, detail::WideToUtf8(legendx), center);
}

void SauvegardeCURXLegend(const std::string& fn, const std::string& legendx, bool notnew, bool center)
{
    EmitFile(fn, KeywordRecord(center ? "NEWLEGENDXCENTER" : "NEWLEGENDX", legendx), notnew, "SauvegardeCURXLegend");
}

void SauvegardeCURXLegend(const std::string& fn, const std::wstring& legendx, bool notnew, bool center)
{
    SauvegardeCURXLegend(fn, detail::WideToUtf8(legendx), notnew, center);
}

void SauvegardeCURYLegend(std::ostream& sw, const std::string& legendy, bool center)
{
    Emit(sw, KeywordRecord(center ? "NEWLEGENDYCENTER" : "NEWLEGENDY", legendy));
}

void SauvegardeCURYLegend(std::ostream& sw, const std::wstring& legendy, bool center)
{
    SauvegardeCURYLegend(sw, detail::WideToUtf8(legendy), center);
}

void SauvegardeCURYLegend(const std::string& fn, const std::string& legendy, bool notnew, bool center)
{
    EmitFile(fn, KeywordRecord(center ? "NEWLEGENDYCENTER" : "NEWLEGENDY", legendy), notnew, "SauvegardeCURYLegend");
}

void SauvegardeCURYLegend(const std::string& fn, const std::wstring& legendy, bool notnew, bool center)
{
    SauvegardeCURYLegend(fn, detail::WideToUtf8(legendy), notnew, center);
}

void SauvegardeCSV(std::ostream& sw, const VD& tabMinute, const VD& tabIntensity)
{
    // Unlike the curve record, a length mismatch writes nothing at all, not even an empty line.
    if (tabMinute.size() != tabIntensity.size()) return;
    std::string s;
    // Decimal points leave the comma free as the separator: x 1.5 and y 2 give the line "1.5,2"
    // followed by CR LF.
    for (std::size_t i = 0; i < tabMinute.size(); ++i) Line(s, kDot(tabMinute[i]) + "," + kDot(tabIntensity[i]));
    Emit(sw, s);
}

// ---------------------------------------------------------------- readers

bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby, VI& _tabt, VUC& _tabR, VUC& _tabG, VUC& _tabB,
                VUC& _tabA)
{
    struct Points {
        VD x, y;
    };
    std::vector<Points> curves(1); // the points found before the first "NEW"
    // widths and colours get one entry per "NEW", while curves gets one more. After empty curves
    // are dropped the two kinds of output need not line up: points before the first "NEW" add a
    // leading curve, and a "NEW" record with no points keeps its width and colour but loses its
    // curve.
    VI widths;
    VUC reds, greens, blues, alphas;

    LockedTextFile file;
    TextLines lines;
    const TextOpen opened = file.Open(fn, lines);
    // Any result other than Failed and Ok skips reading, so the outputs below are emptied and true
    // is returned.
    if (opened == TextOpen::Failed) return false;
    if (opened == TextOpen::Ok) {
        std::string line;
        bool have = lines.Next(line);
        while (have) {
            if (line == "NEWTEXT") {
                // The 8 lines of the text record are skipped; the next record starts on the 9th.
                for (int i = 0; i < 9 && have; ++i) have = lines.Next(line);
                // A file ending inside or right after a text record ends the scan; the curves read
                // so far are still returned.
                if (!have) break;
            }
            if (line == "NEW") {
                std::string h[5];
                for (std::string& f : h)
                    if (!lines.Next(f)) return false;
                // The width is stored as parsed; 0 and negatives are not mapped here.
                widths.push_back(numtext::ParseIntCurrent(h[0]));
                reds.push_back(LowByte(h[1]));
                greens.push_back(LowByte(h[2]));
                blues.push_back(LowByte(h[3]));
                alphas.push_back(LowByte(h[4]));
                // Point lines from here on go to this new curve.
                curves.emplace_back();
            } else {
                // Every other line is tried as a point, including keyword lines and title or
                // legend texts. Such a line adds a value only where a side of its last space
                // parses.
                ReadPointLine(line, curves.back().x, curves.back().y);
            }
            have = lines.Next(line);
        }
    }

    // Outputs are replaced only here, after the whole file has been read.
    _tabx.clear();
    _taby.clear();
    for (const Points& c : curves) {
        if (c.x.empty()) continue;
        // Copying n values into lists sized to each original length pads the longer list with
        // zeros: x 1, 2, 3 and y 4, 5 give x 1, 2, 0 and y 4, 5.
        const std::size_t n = std::min(c.x.size(), c.y.size());
        VD x(c.x.size(), 0.0), y(c.y.size(), 0.0);
        std::copy_n(c.x.begin(), n, x.begin());
        std::copy_n(c.y.begin(), n, y.begin());
        _tabx.push_back(std::move(x));
        _taby.push_back(std::move(y));
    }
    _tabt = std::move(widths);
    _tabR = std::move(reds);
    _tabG = std::move(greens);
    _tabB = std::move(blues);
    _tabA = std::move(alphas);
    return true;
}

bool LectureCUR(const std::string& fn, V2D& _tabx, V2D& _taby)
{
    VI t;
    VUC r, g, b, a;
    return LectureCUR(fn, _tabx, _taby, t, r, g, b, a);
}

bool LectureCUR(const std::string& fn, VD& tabx, VD& taby)
{
    V2D xs, ys;
    // The result is ignored: a failed read leaves xs empty, which gives false below.
    LectureCUR(fn, xs, ys);
    if (xs.empty()) return false;
    const std::size_t n = std::min(xs[0].size(), ys[0].size());
    // A first curve with x values but no y value gives n 0, which leaves tabx and taby unchanged
    // yet still returns true. Otherwise both are cut to n; 3 x values and 2 y values give 2 of
    // each.
    if (n > 0) {
        tabx.assign(xs[0].begin(), xs[0].begin() + static_cast<std::ptrdiff_t>(n));
        taby.assign(ys[0].begin(), ys[0].begin() + static_cast<std::ptrdiff_t>(n));
    }
    return true;
}

std::string LectureTEXTCUR(const std::string& fn, std::vector<std::optional<std::string>>& tabTTX, VD& tabTposX,
                           VD& tabTposY, VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA)
{
    std::string title;
    LockedTextFile file;
    TextLines lines;
    // Any open result other than Ok returns "" with nothing appended.
    if (file.Open(fn, lines) != TextOpen::Ok) return title;

    std::string line;
    bool have = lines.Next(line);
    while (have) {
        if (line == "NEWTEXT") {
            std::string f;
            // A file ending mid-record returns the title found so far. Fields of that label that
            // were already appended stay, so the lists can differ in length, for example a size
            // with no colour.
            if (!lines.Next(f)) return title;
            // The size is parsed with ParseRuleC, while positions go through ParseRuleA in
            // ReadPointLine.
            tabTt.push_back(numtext::ParseRuleC(f));
            for (VUC* colour : {&tabTR, &tabTG, &tabTB, &tabTA}) {
                if (!lines.Next(f)) return title;
                colour->push_back(LowByte(f));
            }
            if (!lines.Next(f)) return title;
            tabTtype.push_back(numtext::ParseIntCurrent(f));
            if (!lines.Next(f)) return title;
            // Only coordinates that parse are appended, so the position lists can be shorter than
            // the others.
            ReadPointLine(f, tabTposX, tabTposY);
            have = lines.Next(line);
            // The text line is consumed here; a file ending right after the position gives an
            // absent text and ends the scan.
            tabTTX.push_back(have ? std::optional<std::string>(line) : std::nullopt);
            if (!have) break;
        }
        if (line == "NEWTITRE") {
            // Each "NEWTITRE" overwrites the title, so the last one wins; a "NEWTITRE" on the very
            // last line clears it.
            if (!lines.Next(title)) title.clear();
        }
        have = lines.Next(line);
    }
    return title;
}

std::string LectureTEXTCUR(const std::string& fn, std::vector<std::string>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA)
{
    std::vector<std::optional<std::string>> texts;
    std::string title =
        LectureTEXTCUR(fn, texts, tabTposX, tabTposY, tabTtype, tabTt, tabTR, tabTG, tabTB, tabTA);
    // An absent text becomes an empty string, so this output always has one entry per label read.
    for (std::optional<std::string>& t : texts) tabTTX.push_back(t ? std::move(*t) : std::string());
    return title;
}

std::string LectureTEXTCUR(const std::string& fn, std::vector<char*>& tabTTX, VD& tabTposX, VD& tabTposY,
                           VI& tabTtype, VD& tabTt, VUC& tabTR, VUC& tabTG, VUC& tabTB, VUC& tabTA)
{
    std::vector<std::optional<std::string>> texts;
    std::string title =
        LectureTEXTCUR(fn, texts, tabTposX, tabTposY, tabTtype, tabTt, tabTR, tabTG, tabTB, tabTA);
    tabTTX.reserve(tabTTX.size() + texts.size());
    for (const std::optional<std::string>& t : texts) {
        char* c = nullptr;
        if (t) {
            // One byte more is allocated for the terminating '\0'; the caller frees each non-null
            // pointer with delete[].
            c = new char[t->size() + 1];
            std::copy(t->begin(), t->end(), c);
            c[t->size()] = '\0';
        }
        tabTTX.push_back(c);
    }
    return title;
}

std::string LectureTITRECUR(const std::string& fn)
{
    LockedTextFile file;
    TextLines lines;
    if (file.Open(fn, lines) != TextOpen::Ok) return "";
    std::string line;
    while (lines.Next(line)) {
        // Returns at the first "NEWTITRE", whereas LectureTEXTCUR keeps the last.
        if (line == "NEWTITRE") {
            std::string title;
            return lines.Next(title) ? title : std::string();
        }
    }
    return "";
}

bool LectureXYLEGENDTITRECUR(const std::string& fn, std::string& Titre, std::string& XLegend, std::string& YLegend,
                             bool& xcenter, bool& ycenter)
{
    LockedTextFile file;
    TextLines lines;
    // A file that cannot be opened leaves every output as it was and still returns true.
    if (file.Open(fn, lines) != TextOpen::Ok) return true;
    std::string line;
    // A keyword on the last line clears its output.
    const auto take = [&lines](std::string& out) {
        if (!lines.Next(out)) out.clear();
    };
    while (lines.Next(line)) {
        if (line == "NEWTITRE") {
            take(Titre);
        } else if (line == "NEWLEGENDX" || line == "NEWLEGENDXCENTER") {
            // The centring flag follows the last X legend record, just as the legend itself does.
            xcenter = line == "NEWLEGENDXCENTER";
            take(XLegend);
        } else if (line == "NEWLEGENDY" || line == "NEWLEGENDYCENTER") {
            ycenter = line == "NEWLEGENDYCENTER";
            take(YLegend);
        }
    }
    return true;
}

} // namespace lumen
