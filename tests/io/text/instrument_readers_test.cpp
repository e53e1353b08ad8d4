#include "lumen/io/text/instrument_readers.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "locale_guard.hpp"
#include "lumen_test_support.hpp"

namespace {

using lumen::V2D;
using lumen::VD;
using lumen_test::DataPath;
using lumen_test::LocaleGuard;

std::string Fixture(const char* name) { return DataPath(std::string("instruments/") + name); }

void WriteText(const std::string& fn, const std::string& text)
{
    lumen_test::WriteBytes(fn, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& fn)
{
    const auto b = lumen_test::ReadBytes(fn);
    return std::string(b.begin(), b.end());
}

void ExpectNear(const VD& got, const VD& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

// ---------------------------------------------------------------- ARW

TEST(LectureARW, SampleNameHeaderUnderFrenchAndEnglishLocales)
{
    VD t, v;
    {
        LocaleGuard g("fr_FR.UTF-8");
        EXPECT_EQ(lumen::LectureARW(Fixture("sample.arw"), t, v), "Run 12");
        EXPECT_EQ(t, (VD{0.5, 1.0, 1.5, 2.0}));
        EXPECT_EQ(v, (VD{100, 120, 90, 75}));
    }
    {
        LocaleGuard g("en_US.UTF-8");
        EXPECT_EQ(lumen::LectureARW(Fixture("sample.arw"), t, v), "Run 12");
        EXPECT_EQ(t, (VD{5, 10, 15, 20})); // the comma groups digits here
    }
}

TEST(LectureARW, SeparatorsPlainNumbersAndErrors)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("a.arw");
    VD t{1}, v{1};

    // Without the header: plain numbers give the running index as time.
    std::string plain;
    for (int i = 0; i < 10; ++i) plain += std::to_string(i * 10) + ",5\r\n";
    WriteText(fn, plain);
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "NameError");
    EXPECT_EQ(t, (VD{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(v[1], 10.5); // rule B: the French attempt reads the comma as decimal

    // Semicolon, then tab, then space; a split at the first or last character is no split.
    WriteText(fn, "1;2\n3\t4\n5 6\n7;8 9\n;10\n11 \nx;12\n13;y\n");
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "NameError");
    // ";10" has no valid split and is no number; "11 " is read whole with the index as time;
    // "8 9" is grouped by the French attempt.
    EXPECT_EQ(t, (VD{1, 3, 5, 7, 0, 13}));
    EXPECT_EQ(v, (VD{2, 4, 6, 89, 11, 12}));

    // 10 data lines of which 4 give a time: fewer than half.
    WriteText(fn, "1;1\n2;2\n3;3\n4;4\na\nb\nc\nd\ne\nf\n");
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "SizeError");
    WriteText(fn, "\"SampleName\"\nx\n\"S1\";a\n1;1\n2;2\n3;3\nq\nq\nq\n"); // 3 of 6: enough
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "S1");
    WriteText(fn, "\"SampleName\"\nx\n\"S1\";a\n1;1\nq\nq\nq\nq\n");
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "SizeError");
    // A name field too short to hold a name.
    WriteText(fn, "SampleName\nx\nab;c\n1;2\n");
    EXPECT_EQ(lumen::LectureARW(fn, t, v), "NameError");
    EXPECT_EQ(t, VD{1});
    // Missing file: empty outputs.
    EXPECT_EQ(lumen::LectureARW(dir.file("missing.arw"), t, v), "NameError");
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(v.empty());
}

TEST(SauvegardeARW, WritesWhatLectureARWReads)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("out.arw");
    {
        LocaleGuard g("fr_FR.UTF-8");
        lumen::SauvegardeARW(fn, VD{0.5, 1e-5, 2}, VD{100, -2.25, 3});
        EXPECT_EQ(ReadText(fn), "0,5;100\r\n1E-05;-2,25\r\n2;3\r\n");
        VD t, v;
        EXPECT_EQ(lumen::LectureARW(fn, t, v), "NameError");
        EXPECT_EQ(t, (VD{0.5, 1e-5, 2}));
        EXPECT_EQ(v, (VD{100, -2.25, 3}));
    }
    LocaleGuard g("C");
    lumen::SauvegardeARW(fn, VD{1, 2}, VD{1});
    EXPECT_EQ(ReadText(fn), "");
    EXPECT_THROW(lumen::SauvegardeARW(dir.file("no/folder.arw"), VD{}, VD{}), std::system_error);
}

// ---------------------------------------------------------------- columns

TEST(LectureColonneFromFile, ColumnsAfterTheStartTag)
{
    LocaleGuard g("C");
    VD x{9}, y{9};
    EXPECT_TRUE(lumen::LectureColonneFromFile(Fixture("columns.csv"), 1, x, 2, y, "[Data]", ';'));
    EXPECT_EQ(x, (VD{0, 0.5, 1.0, 1.5}));
    EXPECT_EQ(y, (VD{1.5, 2.5, 4.5}));
    // Column 3 of lines with three fields: nothing from them.
    EXPECT_TRUE(lumen::LectureColonneFromFile(Fixture("columns.csv"), 3, x, 0, y, "[Data]", ';'));
    EXPECT_EQ(x, (VD{21, 21, 22}));
    EXPECT_EQ(y, (VD{0, 1, 2, 3}));
    // No start tag: from line 1. A missing tag: false with emptied outputs.
    EXPECT_TRUE(lumen::LectureColonneFromFile(Fixture("columns.csv"), 0, x, 1, y, "", ';'));
    EXPECT_EQ(x, (VD{0, 1, 2, 3}));
    EXPECT_FALSE(lumen::LectureColonneFromFile(Fixture("columns.csv"), 0, x, 1, y, "[Nope]", ';'));
    EXPECT_TRUE(x.empty());
    EXPECT_TRUE(lumen::LectureColonneFromFile(Fixture("missing.csv"), 0, x, 1, y, "", ';'));
}

// Runs in a scratch folder: the reader writes "taille.txt" in the current directory.
class InScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    lumen_test::TempDir dir_;
    std::filesystem::path old_;
};

using LectureColonneFromFileFormat2 = InScratchFolder;

TEST_F(LectureColonneFromFileFormat2, KeepsRowsFromTheStartTime)
{
    LocaleGuard g("C");
    VD x{7}, y{7};
    EXPECT_TRUE(lumen::LectureColonneFromFile_format2(Fixture("format2.csv"), x, y, "Start", ';', 2.5));
    EXPECT_EQ(x, (VD{3, 4}));
    EXPECT_EQ(y, (VD{30, 40}));
    EXPECT_EQ(ReadText("taille.txt"), "2.500000 \n3.000000 \n4.000000 \n");

    // The decimal point is forced in the side file; fields use rule B.
    LocaleGuard fr("fr_FR.UTF-8");
    WriteText("f.csv", "a;b\n1;0,5;7\n2;1,5;8\n3;x;9\n4;2,5;y\n");
    EXPECT_TRUE(lumen::LectureColonneFromFile_format2("f.csv", x, y, "", ';', 1.25));
    EXPECT_EQ(x, (VD{1.5, 2.5}));
    EXPECT_EQ(y, (VD{8, 9})); // line 3 keeps the x of line 2
    EXPECT_EQ(ReadText("taille.txt"), "1.250000 \n1.500000 \n2.500000 \n");

    EXPECT_FALSE(lumen::LectureColonneFromFile_format2(Fixture("format2.csv"), x, y, "Nope", ';', 0));
    EXPECT_TRUE(lumen::LectureColonneFromFile_format2("missing.csv", x, y, "", ';', -1));
    EXPECT_TRUE(x.empty());
    EXPECT_EQ(ReadText("taille.txt"), "-1.000000 \n");

    // A side file that cannot be created is the caller's error.
    std::filesystem::remove("taille.txt");
    std::filesystem::create_directory("taille.txt");
    EXPECT_THROW(lumen::LectureColonneFromFile_format2(Fixture("format2.csv"), x, y, "", ';', 0), std::system_error);
}

// ---------------------------------------------------------------- thermogravimetry

TEST(LectureThermoGravitometrie, ThreeLayouts)
{
    LocaleGuard g("C");
    double m0 = -1;
    VD x{5}, y{5}, dy{5};
    EXPECT_TRUE(lumen::LectureThermoGravitometrieFORMAT1(Fixture("tg_format1.txt"), m0, x, y, dy));
    EXPECT_EQ(m0, 12.345);
    EXPECT_EQ(x, (VD{0, 1, 2}));
    EXPECT_EQ(y, (VD{5, 100, 99.8, 99.5})); // appended to
    EXPECT_EQ(dy, (VD{5, -0.01, -0.2, -0.3}));

    x.clear(), y.clear(), dy.clear();
    EXPECT_TRUE(lumen::LectureThermoGravitometrieFORMAT2(Fixture("tg_format2.txt"), m0, x, y, dy));
    EXPECT_EQ(m0, 10.52);
    EXPECT_EQ(x, (VD{0, 6, 12}));
    EXPECT_EQ(y, (VD{10.52, 10.51, 10.49}));
    EXPECT_EQ(dy, (VD{0, -0.1, -0.2}));

    x.clear(), y.clear(), dy.clear();
    EXPECT_TRUE(lumen::LectureThermoGravitometrieFORMAT3(Fixture("tg_format3.txt"), m0, x, y, dy, 2));
    EXPECT_EQ(m0, 13.1);
    EXPECT_EQ(x, (VD{0, 1, 2}));
    EXPECT_EQ(y, (VD{13.1, 13.05, 12.98}));
    EXPECT_EQ(dy, y);
    x.clear(), y.clear(), dy.clear();
    EXPECT_TRUE(lumen::LectureThermoGravitometrieFORMAT3(Fixture("tg_format3.txt"), m0, x, y, dy, 1));
    EXPECT_EQ(m0, 3.2);
    EXPECT_EQ(y, (VD{25, 35, 45}));
}

TEST(LectureThermoGravitometrie, HeaderFailures)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("tg.txt");
    double m0 = 7;
    VD x{1}, y{1}, dy{1};
    // Three fields on the mass line.
    WriteText(fn, "#SAMPLE MASS;12.3;mg\n##Temp.;a\n1;2;3;4;5;6;7;8\n");
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT1(fn, m0, x, y, dy));
    EXPECT_EQ(m0, 7);
    EXPECT_TRUE(x.empty());
    EXPECT_EQ(y, VD{1});
    // Data keyword missing, or only before the mass line.
    WriteText(fn, "##Temp.\n#SAMPLE MASS;12.3\n1;2;3;4;5;6;7;8\n");
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT1(fn, m0, x, y, dy));
    EXPECT_EQ(m0, 12.3);
    WriteText(fn, "Masse initiale : 10\nIndex\n");
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT2(fn, m0, x, y, dy)); // 4 fields
    WriteText(fn, "#SAMPLE: a 1 b\n##Time\n");
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT3(fn, m0, x, y, dy, 2)); // needs more than 4
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT3(fn, m0, x, y, dy, -1));
    EXPECT_FALSE(lumen::LectureThermoGravitometrieFORMAT2(Fixture("tg_format1.txt"), m0, x, y, dy));
    // Missing file: true, X emptied.
    x = {1};
    EXPECT_TRUE(lumen::LectureThermoGravitometrieFORMAT1(dir.file("none"), m0, x, y, dy));
    EXPECT_TRUE(x.empty());
}

// ---------------------------------------------------------------- acquisition

TEST(LectureASC, HeaderGivesStepAndCount)
{
    LocaleGuard g("C");
    VD x{9}, y{9};
    EXPECT_TRUE(lumen::LectureASC(Fixture("acquisition.asc"), x, y));
    // Rate 10, x multiplier 2: step 0.2; 3 lines at most, the unparsable one still counts.
    EXPECT_EQ(x, (VD{0 * 0.2, 1 * 0.2}));
    EXPECT_EQ(y, (VD{9, 7.5, 9}));

    lumen_test::TempDir dir;
    const std::string fn = dir.file("a.asc");
    WriteText(fn, "Sampling Rate:\t10\nTotal Data Points:\t3\nX Axis Multiplier:\t2\nY Axis Multiplier:\t1\n"
                  "1\n2\n3\n4\n");
    x.clear(), y.clear();
    EXPECT_TRUE(lumen::LectureASC(fn, x, y));
    ExpectNear(x, VD{0, 0.2, 0.4});
    EXPECT_EQ(x[2], 2 * (2.0 / 10.0));
    EXPECT_EQ(y, (VD{1, 2, 3}));

    // The x multiplier before the count: its search starts too late.
    WriteText(fn, "Sampling Rate:\t10\nX Axis Multiplier:\t2\nTotal Data Points:\t3\nY Axis Multiplier:\t1\n1\n");
    EXPECT_FALSE(lumen::LectureASC(fn, x, y));
    EXPECT_TRUE(x.empty());

    // No field 1: rate 4 and 10000 points; an unparsable rate: 0, hence 1.
    WriteText(fn, "Sampling Rate:\nTotal Data Points:\nX Axis Multiplier:\t1\nY Axis Multiplier:\t1\n1\n2\n");
    y.clear();
    EXPECT_TRUE(lumen::LectureASC(fn, x, y));
    EXPECT_EQ(x, (VD{0, 0.25}));
    WriteText(fn, "Sampling Rate:\tfast\nTotal Data Points:\t0\nX Axis Multiplier:\t1\nY Axis Multiplier:\tz\n1\n2\n");
    y.clear();
    EXPECT_TRUE(lumen::LectureASC(fn, x, y));
    EXPECT_EQ(x, VD{0}); // a count of 0 still processes one line
    EXPECT_EQ(y, VD{0}); // y multiplier 0
    EXPECT_TRUE(lumen::LectureASC(dir.file("none.asc"), x, y));
    EXPECT_TRUE(x.empty());
}

// ---------------------------------------------------------------- chromatography

TEST(LectureTXTCHROMELEONEXPORT, TimeAndIntensityAroundTheMiddleColumn)
{
    LocaleGuard g("C");
    VD t{1}, v{1};
    EXPECT_TRUE(lumen::LectureTXTCHROMELEONEXPORT(Fixture("chromeleon.txt"), t, v));
    EXPECT_EQ(t, (VD{0, 0.003333, 0.006667, 0.01}));
    EXPECT_EQ(v, (VD{1.25, 1.5, -0.75}));

    lumen_test::TempDir dir;
    const std::string fn = dir.file("c.txt");
    // No first tab at 0, a second tab present and not last; the rest of the line is the intensity.
    WriteText(fn, "\t1\t2\n3\t4\t\n5\t6\n7\t\t8\n9\tx\t1 0\n"); // "1 0": the French attempt groups at the space
    EXPECT_TRUE(lumen::LectureTXTCHROMELEONEXPORT(fn, t, v));
    EXPECT_EQ(t, (VD{7, 9}));
    EXPECT_EQ(v, (VD{8, 10}));
    EXPECT_TRUE(lumen::LectureTXTCHROMELEONEXPORT(dir.file("none"), t, v));
    EXPECT_TRUE(t.empty());
}

// ---------------------------------------------------------------- matrix

TEST(LectureMaskFromTXTFile, RowsAndNoticeLine)
{
    LocaleGuard g("C");
    V2D m{{42}};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(lumen::LectureMaskFromTXTFile(Fixture("mask.txt"), m, "[Mask]", ';'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The string is: 1;0;1\n");
    EXPECT_EQ(m, (V2D{{42}, {1, 0, 1}, {0, 1}, {}}));

    V2D n;
    EXPECT_FALSE(lumen::LectureMaskFromTXTFile(Fixture("mask.txt"), n, "[Other]", ';'));
    EXPECT_TRUE(lumen::LectureMaskFromTXTFile(Fixture("missing.txt"), m, "", ';'));
    EXPECT_EQ(m.size(), 4u);
}

// ---------------------------------------------------------------- desorption

TEST(LectureTXTTPDEXPORT, RangeAndColumns)
{
    LocaleGuard g("C");
    VD x{1}, y{1};
    EXPECT_EQ(lumen::LectureTXTTPDEXPORT(Fixture("tpd.txt"), x, y), "50500");
    EXPECT_EQ(x, (VD{100.5, 101.0, 101.5}));
    EXPECT_EQ(y, (VD{0.12, 0.15, 0.18}));

    lumen_test::TempDir dir;
    const std::string fn = dir.file("t.txt");
    WriteText(fn, "TCD Concentration - TPD NH3 \nheader\n1 2\n");
    EXPECT_EQ(lumen::LectureTXTTPDEXPORT(fn, x, y), "T Range not defined");
    EXPECT_EQ(x, VD{1});
    WriteText(fn, "TCD Concentration - TPD NH3\n");
    EXPECT_EQ(lumen::LectureTXTTPDEXPORT(fn, x, y), "T Range not defined");
    EXPECT_TRUE(x.empty());
    WriteText(fn, "no keyword\n1 2\n");
    EXPECT_EQ(lumen::LectureTXTTPDEXPORT(fn, x, y), "");
    EXPECT_EQ(lumen::LectureTXTTPDEXPORT(dir.file("none"), x, y), "");
}

// ---------------------------------------------------------------- two channels

TEST(LecturePVA, IndexAxisAndTwoChannels)
{
    LocaleGuard g("C");
    VD x{9, 9, 9, 9, 9, 9, 9}, y, y2;
    EXPECT_TRUE(lumen::LecturePVA(Fixture("pva.csv"), x, y, y2));
    EXPECT_EQ(x, (VD{0, 1, 2, 3, 4}));
    EXPECT_EQ(y, (VD{0.1, 0.2, 0.3, 0.4, 0.5}));
    EXPECT_EQ(y2, (VD{1.5, 1.6, 1.7, 1.8, 1.9}));
    EXPECT_TRUE(lumen::LecturePVA(Fixture("mask.txt"), x, y, y2)); // no "CH1, CH2": still true, empty
    EXPECT_TRUE(x.empty());
}

// ---------------------------------------------------------------- common

TEST(InstrumentReaders, ByteOrderMarkAndAnyLineEnd)
{
    LocaleGuard g("C");
    lumen_test::TempDir dir;
    const std::string fn = dir.file("c.csv");
    WriteText(fn, "\xEF\xBB\xBF" "1;2\r3;4\n5;6\r\n7;8");
    VD x, y;
    EXPECT_TRUE(lumen::LectureColonneFromFile(fn, 0, x, 1, y, "", ';'));
    EXPECT_EQ(x, (VD{1, 3, 5, 7}));
    EXPECT_EQ(y, (VD{2, 4, 6, 8}));
}

TEST(InstrumentReaders, AFolderIsNoFile)
{
    lumen_test::TempDir dir;
    VD x{1}, y{1};
    EXPECT_TRUE(lumen::LectureColonneFromFile(dir.path().string(), 0, x, 1, y, "", ';'));
    EXPECT_TRUE(x.empty());
    EXPECT_EQ(lumen::LectureARW(dir.path().string(), x, y), "NameError");
}

} // namespace
