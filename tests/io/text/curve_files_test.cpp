/*
 * Checks the curve text files byte for byte and on reading back: the writers (SauvegardeCUR,
 * SauvegardeForceDotCUR, the legend writers and SauvegardeCSV) and the readers (LectureCUR,
 * LectureTEXTCUR, LectureTITRECUR and LectureXYLEGENDTITRECUR). Every line ends in CR LF. A NEW
 * record holds a width line, four colour lines and then "x y" point lines; NEWTEXT holds size,
 * colour, type, position and a text line; title and legend records hold one line each. LocaleGuard
 * sets the locale for a scope, since plain writers follow the locale's decimal separator. Test
 * files are built either with the writers in append mode or by hand with WriteText.
 */
#include "lumen/io/text/curve_files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "locale_guard.hpp"
#include "lumen_test_support.hpp"

namespace {

using lumen::VD;
using lumen::V2D;
using lumen::VI;
using lumen::VUC;
using lumen_test::LocaleGuard;

// Takes the bytes unchanged, so CR LF line ends and exact number spellings stay visible to the
// comparisons.
std::string ReadText(const std::string& fn)
{
    const auto b = lumen_test::ReadBytes(fn);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string& fn, const std::string& text)
{
    lumen_test::WriteBytes(fn, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Gathers the seven lists of the full LectureCUR overload, one entry per curve, plus the call's
// result in ok.
struct Curves {
    V2D x, y;
    VI t;
    VUC r, g, b, a;
    bool ok = false;
};

Curves Read(const std::string& fn)
{
    Curves c;
    c.ok = lumen::LectureCUR(fn, c.x, c.y, c.t, c.r, c.g, c.b, c.a);
    return c;
}

TEST(CurveWriters, CurveRecordIsByteExact)
{
    // The C locale writes numbers with a point and no digit grouping.
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("c.cur");
    // A width of 0 is written as 1. Exponents come out in upper case with at least two digits, so
    // 1e-5 becomes 1E-05.
    lumen::SauvegardeCUR(fn, VD{0, 1.5, -2}, VD{10, 1e-5, 1e15}, 0, 255, 0, 0, 128, false);
    EXPECT_EQ(ReadText(fn), "NEW\r\n1\r\n255\r\n0\r\n0\r\n128\r\n0 10\r\n1.5 1E-05\r\n-2 1E+15\r\n");

    // Lists of different lengths: the header only. notnew appends.
    lumen::SauvegardeCUR(fn, VD{1, 2, 3}, VD{1, 2}, 3, 1, 2, 3, 4, true);
    EXPECT_EQ(ReadText(fn), "NEW\r\n1\r\n255\r\n0\r\n0\r\n128\r\n0 10\r\n1.5 1E-05\r\n-2 1E+15\r\n"
                            "NEW\r\n3\r\n1\r\n2\r\n3\r\n4\r\n");
    // notnew false replaces the file; the short form has width 2 and opaque black.
    lumen::SauvegardeCUR(fn, VD{1}, VD{2}, false);
    EXPECT_EQ(ReadText(fn), "NEW\r\n2\r\n0\r\n0\r\n0\r\n255\r\n1 2\r\n");
}

TEST(CurveWriters, WidthRules)
{
    LocaleGuard g("C");
    // The expected width line from the plain stream writer, the point-forcing stream writer and
    // the point-forcing file writer. Only the point-forcing stream writer turns -3 into 1; a width
    // of 0 becomes 1 in every writer.
    struct Case {
        int tt;
        const char *plain, *dotStream, *dotFile;
    };
    const Case cases[] = {{0, "1", "1", "1"}, {-3, "-3", "1", "-3"}, {5, "5", "5", "5"}};
    lumen_test::TempDir dir;
    for (const auto& c : cases) {
        std::ostringstream plain, dot;
        lumen::SauvegardeCUR(plain, VD{}, VD{}, c.tt, 0, 0, 0, 0);
        lumen::SauvegardeForceDotCUR(dot, VD{}, VD{}, c.tt, 0, 0, 0, 0);
        // Passing false rewrites the file on each pass, so it holds only this case.
        lumen::SauvegardeForceDotCUR(dir.file("d.cur"), VD{}, VD{}, c.tt, 0, 0, 0, 0, false);
        // Skips the 5 characters of "NEW\r\n" and keeps the text up to the next CR LF, which is
        // the width line.
        EXPECT_EQ(plain.str().substr(5, plain.str().find("\r\n", 5) - 5), c.plain) << c.tt;
        EXPECT_EQ(dot.str().substr(5, dot.str().find("\r\n", 5) - 5), c.dotStream) << c.tt;
        const std::string f = ReadText(dir.file("d.cur"));
        EXPECT_EQ(f.substr(5, f.find("\r\n", 5) - 5), c.dotFile) << c.tt;
        // The cross writers follow the zero rule in both families.
        std::ostringstream cross;
        // The cross writer maps 0 to 1 but keeps -3, as the plain writers do.
        lumen::SauvegardeForceDotCUR(cross, 1.0, 0.0, 0.0, c.tt, 0, 0, 0, 0);
        EXPECT_EQ(cross.str().substr(5, cross.str().find("\r\n", 5) - 5), c.plain) << c.tt;
    }
}

TEST(CurveWriters, DecimalSeparatorFollowsTheFamilyAndTheLocale)
{
    // The French locale uses a comma as its decimal separator.
    LocaleGuard g("fr_FR.UTF-8");
    lumen_test::TempDir dir;
    const std::string dotFn = dir.file("dot.cur"), plainFn = dir.file("plain.cur");
    lumen::SauvegardeForceDotCUR(dotFn, VD{1.5}, VD{0.25}, 1, 0, 0, 0, 255, false);
    lumen::SauvegardeCUR(plainFn, VD{1.5}, VD{0.25}, 1, 0, 0, 0, 255, false);
    EXPECT_EQ(ReadText(dotFn), "NEW\r\n1\r\n0\r\n0\r\n0\r\n255\r\n1.5 0.25\r\n");
    EXPECT_EQ(ReadText(plainFn), "NEW\r\n1\r\n0\r\n0\r\n0\r\n255\r\n1,5 0,25\r\n");

    // The point-forcing file reads back under any locale.
    for (const char* loc : {"fr_FR.UTF-8", "en_US.UTF-8", "C"}) {
        LocaleGuard l(loc);
        const Curves c = Read(dotFn);
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(c.x.size(), 1u);
        EXPECT_EQ(c.x[0], VD{1.5}) << loc;
        EXPECT_EQ(c.y[0], VD{0.25}) << loc;
    }
    // The comma file reads back under French and C; under English the comma groups digits.
    {
        const Curves c = Read(plainFn);
        EXPECT_EQ(c.x[0], VD{1.5});
        EXPECT_EQ(c.y[0], VD{0.25});
    }
    {
        LocaleGuard en("en_US.UTF-8");
        const Curves c = Read(plainFn);
        // Under English, "1,5" reads as 15 and "0,25" as 25.
        EXPECT_EQ(c.x[0], VD{15});
        EXPECT_EQ(c.y[0], VD{25});
    }
    {
        LocaleGuard c("C");
        const Curves r = Read(plainFn);
        EXPECT_EQ(r.x[0], VD{1.5});
    }
}

TEST(CurveWriters, TextRecord)
{
    lumen_test::TempDir dir;
    {
        LocaleGuard g("C");
        std::ostringstream s;
        // Arguments in order: text, size, four colour bytes, type and position. The lines come out
        // as size, colour, type, position and then the text; here a size of 4 gives a size line of
        // 6.
        lumen::SauvegardeCUR(s, "peak A", 4.0, 1, 2, 3, 4, 7, 2.5, -1.0);
        EXPECT_EQ(s.str(), "NEWTEXT\r\n6\r\n1\r\n2\r\n3\r\n4\r\n7\r\n2.5 -1\r\npeak A\r\n");
    }
    LocaleGuard g("fr_FR.UTF-8");
    std::ostringstream plain, dot;
    lumen::SauvegardeCUR(plain, "t", 7.5, 0, 0, 0, 255, -2, 0.5, 1.25);
    lumen::SauvegardeForceDotCUR(dot, "t", 7.5, 0, 0, 0, 255, -2, 0.5, 1.25);
    EXPECT_EQ(plain.str(), "NEWTEXT\r\n7,5\r\n0\r\n0\r\n0\r\n255\r\n-2\r\n0,5 1,25\r\nt\r\n");
    // Only the position is forced to a point; the size line still follows the locale, giving
    // "7,5".
    EXPECT_EQ(dot.str(), "NEWTEXT\r\n7,5\r\n0\r\n0\r\n0\r\n255\r\n-2\r\n0.5 1.25\r\nt\r\n");
    std::ostringstream six;
    lumen::SauvegardeForceDotCUR(six, "t", 6.0, 0, 0, 0, 0, 0, 0, 0);
    // Skips the 9 characters of "NEWTEXT\r\n"; a size of 6 is written as "6".
    EXPECT_EQ(six.str().substr(9, 3), "6\r\n");
}

TEST(CurveWriters, Crosses)
{
    LocaleGuard g("C");
    std::ostringstream s, xy;
    lumen::SauvegardeCUR(s, 2.0, 10.0, 5.0, 3, 9, 8, 7, 6);
    // For size 2 at centre (10, 5) the points are the horizontal arm 9 to 11, the centre, then the
    // vertical arm from 6 down to 4: each arm reaches half the size either side.
    EXPECT_EQ(s.str(), "NEW\r\n3\r\n9\r\n8\r\n7\r\n6\r\n9 5\r\n11 5\r\n10 5\r\n10 6\r\n10 4\r\n");
    lumen::SauvegardeForceDotCUR(xy, 4.0, 1.0, 0.0, 0.0, 1, 0, 0, 0, 0);
    // The two-size form takes width 4 and height 1 at (0, 0), so the arms reach 2 across and 0.5
    // up and down.
    EXPECT_EQ(xy.str(), "NEW\r\n1\r\n0\r\n0\r\n0\r\n0\r\n-2 0\r\n2 0\r\n0 0\r\n0 0.5\r\n0 -0.5\r\n");
}

TEST(CurveWriters, TitleLegendsValuesAndCsv)
{
    LocaleGuard g("fr_FR.UTF-8");
    std::ostringstream s;
    lumen::SauvegardeCUR(s, std::string("Titre"));
    lumen::SauvegardeCURXLegend(s, std::string("x"), false);
    lumen::SauvegardeCURXLegend(s, std::string("xc"), true);
    lumen::SauvegardeCURYLegend(s, std::string("y"), false);
    lumen::SauvegardeCURYLegend(s, std::string("yc"), true);
    lumen::SauvegardeCUR(s, 0.5);
    lumen::SauvegardeForceDotCUR(s, 0.5);
    lumen::SauvegardeCUR(s, std::wstring(L"Temp\u00e9rature \u00b5m"));
    lumen::SauvegardeCUR(s, std::wstring(1, static_cast<wchar_t>(0xD800)) + L"a");
    // The centred legend writers add CENTER to the record name. The plain value writer follows the
    // locale while the point-forcing one does not. Wide text is encoded as UTF-8, and a lone
    // surrogate comes out as "?".
    EXPECT_EQ(s.str(), "NEWTITRE\r\nTitre\r\nNEWLEGENDX\r\nx\r\nNEWLEGENDXCENTER\r\nxc\r\nNEWLEGENDY\r\ny\r\n"
                       "NEWLEGENDYCENTER\r\nyc\r\n0,5\r\n0.5\r\nNEWTITRE\r\nTemp\xC3\xA9rature \xC2\xB5m\r\n"
                       "NEWTITRE\r\n?a\r\n");
    std::ostringstream csv;
    lumen::SauvegardeCSV(csv, VD{1.5, 2}, VD{-0.25, 1e-7});
    // CSV uses a point and a comma separator even under the French locale.
    EXPECT_EQ(csv.str(), "1.5,-0.25\r\n2,1E-07\r\n");
    std::ostringstream none;
    lumen::SauvegardeCSV(none, VD{1}, VD{});
    // Lists of different lengths write nothing.
    EXPECT_EQ(none.str(), "");
}

TEST(CurveWriters, FileThatCannotBeCreatedThrows)
{
    lumen_test::TempDir dir;
    EXPECT_THROW(lumen::SauvegardeCUR(dir.file("no/such/folder.cur"), 1.0, false), std::system_error);
    // A folder given as the file name fails just as a missing folder does.
    EXPECT_THROW(lumen::SauvegardeCURXLegend(dir.path().string(), std::string("x"), true, false), std::system_error);
}

TEST(CurveReaders, MixedFile)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("mixed.cur");
    lumen::SauvegardeCUR(fn, std::string("My title"), false);
    lumen::SauvegardeCURXLegend(fn, std::string("time"), true, true);
    lumen::SauvegardeCUR(fn, VD{1, 2}, VD{3, 4}, 2, 10, 20, 30, 40, true);
    lumen::SauvegardeCUR(fn, "label", 8.0, 1, 2, 3, 4, 5, 6.5, 7.5, true);
    lumen::SauvegardeCUR(fn, 99.0, true);
    // 300 % 256 is 44, the red value checked below.
    lumen::SauvegardeCUR(fn, VD{5}, VD{6}, 3, 300 % 256, 0, 0, 255, true);

    const Curves c = Read(fn);
    ASSERT_TRUE(c.ok);
    // Only the two NEW records count as curves; the title, legend, text and value lines are not
    // curves.
    ASSERT_EQ(c.x.size(), 2u);
    EXPECT_EQ(c.x[0], (VD{1, 2}));
    EXPECT_EQ(c.y[0], (VD{3, 4}));
    EXPECT_EQ(c.x[1], VD{5});
    EXPECT_EQ(c.t, (VI{2, 3}));
    EXPECT_EQ(c.r, (VUC{10, 44}));
    EXPECT_EQ(c.a, (VUC{40, 255}));

    // The legend reader leaves alone the outputs whose records are absent: no Y legend was
    // written, so yl and yc keep their values.
    std::string t = "old", xl = "old", yl = "keep";
    bool xc = false, yc = true;
    EXPECT_TRUE(lumen::LectureXYLEGENDTITRECUR(fn, t, xl, yl, xc, yc));
    EXPECT_EQ(t, "My title");
    EXPECT_EQ(xl, "time");
    EXPECT_TRUE(xc);
    EXPECT_EQ(yl, "keep");
    EXPECT_TRUE(yc);
    EXPECT_EQ(lumen::LectureTITRECUR(fn), "My title");

    std::vector<std::optional<std::string>> tx;
    VD px, py, size;
    VI type;
    VUC r, gg, b, a;
    // LectureTEXTCUR returns the title and fills one list entry per text record.
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, tx, px, py, type, size, r, gg, b, a), "My title");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0], std::optional<std::string>("label"));
    EXPECT_EQ(px, VD{6.5});
    EXPECT_EQ(py, VD{7.5});
    EXPECT_EQ(size, VD{8});
    EXPECT_EQ(type, VI{5});
    EXPECT_EQ(r, VUC{1});
    EXPECT_EQ(a, VUC{4});
}

TEST(CurveReaders, TitleAndLegendFileWithTwoCurvesAndNoText)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("f.cur");
    lumen::SauvegardeCUR(fn, std::string("T"), false);
    lumen::SauvegardeCURXLegend(fn, std::string("X legend"), true, false);
    lumen::SauvegardeCUR(fn, VD{1}, VD{2}, true);
    lumen::SauvegardeCUR(fn, VD{3}, VD{4}, true);
    const Curves c = Read(fn);
    EXPECT_EQ(c.x.size(), 2u);
    EXPECT_EQ(c.t.size(), 2u);
    std::vector<std::optional<std::string>> tx;
    VD px, py, size;
    VI type;
    VUC r, gg, b, a;
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, tx, px, py, type, size, r, gg, b, a), "T");
    EXPECT_TRUE(tx.empty());
}

TEST(CurveReaders, PointLinesAndRecordsWithoutPoints)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("p.cur");
    // Points before the first NEW, odd point lines, a trailing NEW without points;
    // LF and CR line ends and a byte-order mark.
    WriteText(fn, "\xEF\xBB\xBF" "0.5 0.25\nNEW\n4\n1\n2\n3\n4\n1 2\r3\n 3\n3 \nword 4\n5 word\n6 x\nNEW\r\n7\r\n"
                  "0\r\n0\r\n0\r\n0\r\n");
    const Curves c = Read(fn);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.x.size(), 2u);
    EXPECT_EQ(c.x[0], VD{0.5});
    EXPECT_EQ(c.y[0], VD{0.25});
    // x read: 1, 5, 6; y read: 2, 4. The longer list is padded with zeros past the shorter one.
    EXPECT_EQ(c.x[1], (VD{1, 5, 0}));
    EXPECT_EQ(c.y[1], (VD{2, 4}));
    // The widths come from the two NEW headers, 4 and 7.
    EXPECT_EQ(c.t, (VI{4, 7}));
    EXPECT_EQ(c.b, (VUC{3, 0}));

    // The two-list form replaces the 9s with the first curve only.
    VD x{9}, y{9};
    EXPECT_TRUE(lumen::LectureCUR(fn, x, y));
    EXPECT_EQ(x, VD{0.5});
    EXPECT_EQ(y, VD{0.25});
}

TEST(CurveReaders, FirstCurveFormWithoutCompletePoints)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("p.cur");
    WriteText(fn, "NEW\r\n1\r\n0\r\n0\r\n0\r\n0\r\n1 word\r\n");
    VD x{9}, y{8};
    EXPECT_TRUE(lumen::LectureCUR(fn, x, y)); // one curve with no complete point: unchanged
    EXPECT_EQ(x, VD{9});
    EXPECT_EQ(y, VD{8});
    WriteText(fn, "NEW\r\n1\r\n0\r\n0\r\n0\r\n0\r\n");
    EXPECT_FALSE(lumen::LectureCUR(fn, x, y)); // no curve
}

TEST(CurveReaders, HeaderCutShortLeavesOutputsUntouched)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("cut.cur");
    // The second NEW header stops after its width and one colour line.
    WriteText(fn, "NEW\r\n1\r\n0\r\n0\r\n0\r\n0\r\n1 2\r\nNEW\r\n2\r\n3\r\n");
    Curves c;
    c.x = {{42}};
    c.t = {7};
    EXPECT_FALSE(lumen::LectureCUR(fn, c.x, c.y, c.t, c.r, c.g, c.b, c.a));
    EXPECT_EQ(c.x, V2D{{42}});
    EXPECT_EQ(c.t, VI{7});
}

TEST(CurveReaders, MissingFile)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("missing.cur");
    Curves c;
    c.x = {{1}};
    c.y = {{1}};
    c.t = {1};
    c.r = {1};
    // For a missing file the seven-list form succeeds and empties every output list.
    EXPECT_TRUE(lumen::LectureCUR(fn, c.x, c.y, c.t, c.r, c.g, c.b, c.a));
    EXPECT_TRUE(c.x.empty());
    EXPECT_TRUE(c.y.empty());
    EXPECT_TRUE(c.t.empty());
    EXPECT_TRUE(c.r.empty());
    VD x, y;
    // The two-list form reports the same missing file as a failure.
    EXPECT_FALSE(lumen::LectureCUR(fn, x, y));
    EXPECT_EQ(lumen::LectureTITRECUR(fn), "");
    std::string t = "t", xl = "x", yl = "y";
    bool xc = true, yc = false;
    // The legend reader also succeeds on a missing file and changes none of its outputs.
    EXPECT_TRUE(lumen::LectureXYLEGENDTITRECUR(fn, t, xl, yl, xc, yc));
    EXPECT_EQ(t, "t");
    EXPECT_TRUE(xc);
}

TEST(CurveReaders, TextRecordCutShort)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("t.cur");
    std::vector<std::optional<std::string>> tx;
    VD px, py, size;
    VI type;
    VUC r, gg, b, a;
    // Ends after the position line: a null text.
    WriteText(fn, "NEWTITRE\r\nfirst\r\nNEWTEXT\r\n8\r\n1\r\n2\r\n3\r\n4\r\n5\r\n1 2\r\n");
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, tx, px, py, type, size, r, gg, b, a), "first");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_FALSE(tx[0].has_value());
    EXPECT_EQ(px, VD{1});
    // Ends inside the colour lines: what was read stays, the title is returned at once.
    WriteText(fn, "NEWTEXT\r\nbad\r\n1\r\n2\r\n");
    // The lists are not cleared between calls. "bad" adds a size of 0, green gets 2, and reading
    // stops before blue, so b keeps only the earlier 3.
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, tx, px, py, type, size, r, gg, b, a), "");
    EXPECT_EQ(size, (VD{8, 0}));
    EXPECT_EQ(gg, (VUC{2, 2}));
    EXPECT_EQ(b, VUC{3});
    EXPECT_EQ(tx.size(), 1u);
    // A later title replaces an earlier one; a label text "NEWTITRE" counts as a title line.
    WriteText(fn, "NEWTITRE\r\nA\r\nNEWTITRE\r\nB\r\nNEWTEXT\r\n8\r\n1\r\n2\r\n3\r\n4\r\n5\r\n1\r\nNEWTITRE\r\nC\r\n");
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, tx, px, py, type, size, r, gg, b, a), "C");
    // LectureTITRECUR keeps the first title, whereas LectureTEXTCUR keeps the last.
    EXPECT_EQ(lumen::LectureTITRECUR(fn), "A");
}

TEST(CurveReaders, TextLabelsAsPlainAndCStrings)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("t.cur");
    // One whole label, then one whose text line is missing at the end of the file.
    WriteText(fn, "NEWTITRE\r\nT\r\nNEWTEXT\r\n8\r\n1\r\n2\r\n3\r\n4\r\n5\r\n1 2\r\nlabel one\r\n"
                  "NEWTEXT\r\n9\r\n1\r\n2\r\n3\r\n4\r\n6\r\n3 4\r\n");
    VD px, py, size;
    VI type;
    VUC r, gg, b, a;
    // Results are appended after "kept". A text line missing at the end gives "" in the string
    // form and nullptr in the char* form.
    std::vector<std::string> plain{"kept"};
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, plain, px, py, type, size, r, gg, b, a), "T");
    EXPECT_EQ(plain, (std::vector<std::string>{"kept", "label one", ""}));
    EXPECT_EQ(px, (VD{1, 3}));
    EXPECT_EQ(type, (VI{5, 6}));

    std::vector<char*> cs;
    // The char* form fills cs with new[] arrays that the caller must free, as the loop below does.
    EXPECT_EQ(lumen::LectureTEXTCUR(fn, cs, px, py, type, size, r, gg, b, a), "T");
    ASSERT_EQ(cs.size(), 2u);
    ASSERT_NE(cs[0], nullptr);
    EXPECT_STREQ(cs[0], "label one");
    EXPECT_EQ(cs[1], nullptr);
    // size kept 8 and 9 from the first call and gained them again.
    EXPECT_EQ(size, (VD{8, 9, 8, 9}));
    for (char* c : cs) delete[] c;
}

// A second process holds a record lock on the file until told to let go.
TEST(CurveReaders, FileLockedByAnotherProcessIsNotRead)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("locked.cur");
    lumen::SauvegardeCUR(fn, VD{1}, VD{2}, false);
    lumen::SauvegardeCUR(fn, std::string("T"), true);
    // ready tells the parent whether the lock is held; release keeps the child waiting until the
    // parent closes its write end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(fn.c_str(), O_RDWR);
        // A zeroed l_start and l_len lock the whole file, and F_SETLK fails at once instead of
        // waiting.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // The child blocks on this read until the parent closes release[1], which makes the read
        // return end of file.
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    // If the child failed, closing release first lets it exit before the assertion ends the test.
    if (ok != 'y') ::close(release[1]);
    ASSERT_EQ(ok, 'y');
    Curves c;
    c.t = {5};
    // While the lock is held the read fails and leaves t as it was.
    EXPECT_FALSE(lumen::LectureCUR(fn, c.x, c.y, c.t, c.r, c.g, c.b, c.a));
    EXPECT_EQ(c.t, VI{5});
    EXPECT_EQ(lumen::LectureTITRECUR(fn), "");
    ::close(release[1]);
    // Closing release ends the child, whose exit drops the lock; waitpid waits for that.
    int st;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(lumen::LectureCUR(fn, c.x, c.y, c.t, c.r, c.g, c.b, c.a));
    // t is replaced by the single curve's width, 2, from the short form.
    EXPECT_EQ(c.t, VI{2});
    EXPECT_EQ(lumen::LectureTITRECUR(fn), "T");
}

} // namespace
