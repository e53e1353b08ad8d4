/*
 * Checks the XML parameter readers and the file helpers. GetTag collects elements of one exact
 * name at any depth in document order, and GetAttribute reads one attribute as text. The
 * Get...FromTagAttribute functions take the first matching element and turn its value into text,
 * an int, a double or a bool, falling back to empty, 0 or false when anything is missing.
 * FileIsAccessible, GetFileDate and FileDateOK are checked against real files in a temporary
 * folder. A forked helper process holds files open, and utimensat sets exact modification times.
 */
#include "lumen/params/xml_params.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "locale_guard.hpp"
#include "lumen_test_support.hpp"

namespace {

using lumen_test::LocaleGuard;

// Parses fixture XML with pugixml. A malformed fixture is reported as a test failure, but the
// document is still returned.
pugi::xml_document Parse(const char* text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text));
    return doc;
}

// Covers a name used at two depths and at top level, a lower-case variant, an empty value, a
// missing attribute, surrounding spaces, several spellings of true, a prefixed name, and an
// attribute whose name differs only in case.
const char* kParams = R"(<?xml version="1.0"?>
<root>
  <group>
    <IN Value="first.png"/>
    <deep><deeper><sigma Value=" 25"/></deeper></deep>
  </group>
  <IN Value="second.png"/>
  <in Value="lower.png"/>
  <Empty Value=""/>
  <NoValue Other="x"/>
  <Count Value="  42 "/>
  <Ratio Value="0.5"/>
  <Flag Value="true"/>
  <FlagUpper Value="True"/>
  <FlagSpace Value=" true"/>
  <FlagOne Value="1"/>
  <p:Pref Value="prefixed"/>
  <Case value="lower-case attribute"/>
</root>)";

// GetTag matches the whole qualified name, case included, so "Pref" misses "p:Pref". A null node
// gives an empty list.
TEST(GetTag, ListsElementsOfOneNameInDocumentOrderAtAnyDepth)
{
    const auto doc = Parse(kParams);
    const auto ins = lumen::GetTag(doc, "IN");
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_STREQ(ins[0].attribute("Value").value(), "first.png");
    EXPECT_STREQ(ins[1].attribute("Value").value(), "second.png");
    EXPECT_EQ(lumen::GetTag(doc, "sigma").size(), 1u);
    EXPECT_TRUE(lumen::GetTag(doc, "Missing").empty());
    EXPECT_TRUE(lumen::GetTag(doc, "Pref").empty()); // the full prefixed name must match
    EXPECT_EQ(lumen::GetTag(doc, "p:Pref").size(), 1u);
    EXPECT_TRUE(lumen::GetTag(pugi::xml_node(), "IN").empty());
}

// Every way of not finding the attribute gives an empty string: a missing attribute, a name
// differing in case, a null node, nullptr, or the document node itself.
TEST(GetAttribute, GivesTextOrEmpty)
{
    const auto doc = Parse(kParams);
    EXPECT_EQ(lumen::GetAttribute(lumen::GetTag(doc, "IN")[0], "Value"), "first.png");
    EXPECT_EQ(lumen::GetAttribute(lumen::GetTag(doc, "NoValue")[0], "Value"), "");
    EXPECT_EQ(lumen::GetAttribute(lumen::GetTag(doc, "Case")[0], "Value"), ""); // names match with case
    EXPECT_EQ(lumen::GetAttribute(pugi::xml_node(), "Value"), "");
    EXPECT_EQ(lumen::GetAttribute(nullptr, "Value"), "");
    EXPECT_EQ(lumen::GetAttribute(doc, "Value"), ""); // a document node has no attributes
}

// The first IN in document order is the one nested in group, so it wins over the later top-level
// one. Names are case-sensitive, so "in" finds only lower.png. Integer reading ignores surrounding
// spaces, so " 25" becomes 25.
TEST(TagAttribute, FirstElementWinsAndMissingPartsGiveDefaults)
{
    const auto doc = Parse(kParams);
    EXPECT_EQ(lumen::GetStrFromTagAttribute(doc, "IN", "Value"), "first.png");
    EXPECT_EQ(lumen::GetStrFromTagAttribute(doc, "in", "Value"), "lower.png");
    EXPECT_EQ(lumen::GetStrFromTagAttribute(doc, "sigma", "Value"), " 25");
    EXPECT_EQ(lumen::GetStrFromTagAttribute(doc, "Missing", "Value"), "");
    EXPECT_EQ(lumen::GetIntFromTagAttribute(doc, "Count", "Value"), 42);
    EXPECT_EQ(lumen::GetIntFromTagAttribute(doc, "sigma", "Value"), 25);

    // An empty value and a missing attribute or element give the same defaults.
    for (const char* tag : {"Empty", "NoValue", "Missing"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(lumen::GetStrFromTagAttribute(doc, tag, "Value"), "");
        EXPECT_EQ(lumen::GetIntFromTagAttribute(doc, tag, "Value"), 0);
        EXPECT_EQ(lumen::GetDoubleFromTagAttribute(doc, tag, "Value"), 0.0);
        EXPECT_FALSE(lumen::GetBoolFromTagAttribute(doc, tag, "Value"));
    }
}

// Only the exact text true counts; a capital letter, a leading space, 1, or a file name all read
// as false.
TEST(TagAttribute, FlagIsTrueOnlyForExactTrue)
{
    const auto doc = Parse(kParams);
    EXPECT_TRUE(lumen::GetBoolFromTagAttribute(doc, "Flag", "Value"));
    for (const char* tag : {"FlagUpper", "FlagSpace", "FlagOne", "IN"}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(lumen::GetBoolFromTagAttribute(doc, tag, "Value"));
    }
}

// The double reader follows the global locale. A decimal mark that does not match the locale makes
// the text unreadable, which yields 0.
TEST(TagAttribute, DoubleFollowsTheCurrentLocale)
{
    const auto doc = Parse(R"(<r><a Value="0.5"/><b Value="0,5"/></r>)");
    {
        LocaleGuard c("C");
        EXPECT_EQ(lumen::GetDoubleFromTagAttribute(doc, "a", "Value"), 0.5);
        EXPECT_EQ(lumen::GetDoubleFromTagAttribute(doc, "b", "Value"), 0.0);
    }
    {
        LocaleGuard fr("fr_FR.UTF-8");
        EXPECT_EQ(lumen::GetDoubleFromTagAttribute(doc, "a", "Value"), 0.0);
        EXPECT_EQ(lumen::GetDoubleFromTagAttribute(doc, "b", "Value"), 0.5);
    }
}

struct IntCase {
    const char* text;
    int value;
};

// GetIntFromStr gives the same results in all three locales. It accepts surrounding spaces, tabs
// and newlines and one leading sign. Any other character, or a value outside a 32-bit int, gives
// 0. Both the std::string and const char* overloads are checked, and a null pointer also gives 0.
TEST(GetIntFromStr, Table)
{
    const IntCase cases[] = {
        {"42", 42}, {"  42  ", 42}, {"\t42\n", 42}, {"-7", -7}, {"+7", 7}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999", 0},
        {"4.2", 0}, {"4,2", 0}, {"0x10", 0}, {"1e3", 0}, {"1 000", 0}, {"1,000", 0},
        {"", 0}, {"   ", 0}, {"-", 0}, {"--1", 0}, {"- 1", 0}, {"1-", 0}, {"(1)", 0}, {"abc", 0}, {"12abc", 0},
    };
    for (const char* loc : {"C", "fr_FR.UTF-8", "en_US.UTF-8"}) {
        LocaleGuard g(loc);
        for (const auto& c : cases) {
            EXPECT_EQ(lumen::GetIntFromStr(std::string(c.text)), c.value) << loc << " [" << c.text << "]";
            EXPECT_EQ(lumen::GetIntFromStr(c.text), c.value) << loc << " [" << c.text << "]";
        }
    }
    EXPECT_EQ(lumen::GetIntFromStr(static_cast<const char*>(nullptr)), 0);
}

struct DoubleCase {
    const char* text;
    double value;
};

// Under the C locale every exponent spelling is read. A comma, a dangling exponent, overflow, nan,
// inf, hex floats, and currency or bracket forms all give 0.
TEST(GetDoubleFromStr, TableUnderCLocale)
{
    LocaleGuard g("C");
    const DoubleCase cases[] = {
        {"1e3", 1000}, {"1E3", 1000}, {"1e+3", 1000}, {"2.5e-2", 0.025}, {" -1.5 ", -1.5}, {"+.5", 0.5},
        {"5.", 5}, {"0.5", 0.5}, {"0,5", 0}, {"1,000", 0}, {"1e", 0}, {"e3", 0}, {".", 0}, {"", 0},
        {"1e999", 0}, {"nan", 0}, {"inf", 0}, {"0x1p3", 0}, {"(1)", 0}, {"1-", 0}, {"$1", 0}, {"1.2.3", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lumen::GetDoubleFromStr(c.text), c.value) << "[" << c.text << "]";
    EXPECT_EQ(lumen::GetDoubleFromStr(static_cast<const char*>(nullptr)), 0.0);
}

// Under the French locale the comma is the decimal mark, so "1,234" is 1.234 and "0.5" fails and
// gives 0. A plain space, U+202F and U+00A0 all serve as group separators.
TEST(GetDoubleFromStr, TableUnderFrenchLocale)
{
    LocaleGuard g("fr_FR.UTF-8");
    const DoubleCase cases[] = {
        {"0,5", 0.5}, {"0.5", 0}, {"1e3", 1000}, {"-2,5E-1", -0.25},
        {"1\u202F234,5", 1234.5}, {"1\u00A0234,5", 1234.5}, {"1 234,5", 1234.5}, {"1,234", 1.234},
    };
    for (const auto& c : cases) EXPECT_EQ(lumen::GetDoubleFromStr(std::string(c.text)), c.value) << "[" << c.text << "]";
}

// Under English, group spacing is not checked ("1,2,3" is 123), but a separator at either end
// makes the text fail and give 0.
TEST(GetDoubleFromStr, TableUnderEnglishLocale)
{
    LocaleGuard g("en_US.UTF-8");
    const DoubleCase cases[] = {
        {"0.5", 0.5}, {"1,234.5", 1234.5}, {"1,2,3", 123}, {"0,5", 5}, {"1e3", 1000}, {",5", 0}, {"5,", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lumen::GetDoubleFromStr(c.text), c.value) << "[" << c.text << "]";
}

// ---------------------------------------------------------------- files

// A second process that holds a file open until told to let go.
class Holder {
public:
    // The ready pipe carries the child's one-byte open result back to the parent; the parent
    // closes the release pipe to let the child go. The constructor returns only after the child
    // has reported, so the file is already held, or known not to be, when a test checks it.
    Holder(const std::string& fn, int flags)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        // In the child, closing its copy of release's write end is required; otherwise its own
        // read would never see end of file when the parent closes that end. _exit skips the exit
        // handlers and the buffered output copied from the parent.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(fn.c_str(), flags);
            const char ok = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            // The child blocks here until the parent closes the release pipe, whether or not the
            // open succeeded.
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        // Stays 'n' if the read gets end of file because the child exited without writing; the
        // parent closed its own copy of ready's write end, so that end of file can arrive.
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        opened_ = ok == 'y';
    }
    ~Holder() { Release(); }
    // Closing the write end wakes the child with end of file, and waitpid then reaps it. Setting
    // pid_ to -1 makes later calls, including the destructor's, do nothing.
    void Release()
    {
        if (pid_ <= 0) return;
        ::close(release_);
        int st;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    bool opened() const { return opened_; }

private:
    // -1 when there is no child to release.
    pid_t pid_ = -1;
    // Write end of the release pipe, owned by the parent.
    int release_ = -1;
    // Whether the child's open succeeded.
    bool opened_ = false;
};

// The helper process holds the file in each open mode in turn. FileIsAccessible must report false
// while the file is held and true again once Release has reaped the child.
TEST(FileIsAccessible, FalseWhileAnotherProcessHoldsTheFileOpenInAnyMode)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("data.bin");
    lumen_test::WriteBytes(fn, {1, 2, 3});
    EXPECT_TRUE(lumen::FileIsAccessible(fn));
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
        SCOPED_TRACE(flags);
        Holder h(fn, flags);
        ASSERT_TRUE(h.opened());
        EXPECT_FALSE(lumen::FileIsAccessible(fn));
        h.Release();
        EXPECT_TRUE(lumen::FileIsAccessible(fn));
    }
}

// A descriptor opened by this same process also makes the file count as held.
TEST(FileIsAccessible, FalseWhileThisProcessHoldsAnotherDescriptor)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("data.bin");
    lumen_test::WriteBytes(fn, {1});
    const int fd = ::open(fn.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(lumen::FileIsAccessible(fn));
    ::close(fd);
    EXPECT_TRUE(lumen::FileIsAccessible(fn));
}

// A missing file, a folder, and a path under a missing folder all give false rather than throwing.
TEST(FileIsAccessible, FalseForMissingFilesAndFolders)
{
    lumen_test::TempDir dir;
    EXPECT_FALSE(lumen::FileIsAccessible(dir.file("missing.bin")));
    EXPECT_FALSE(lumen::FileIsAccessible(dir.path().string()));
    EXPECT_FALSE(lumen::FileIsAccessible(dir.file("missing/inner.bin")));
}

// The lookup takes the device and inode numbers from stat plus one descriptor of this process to
// ignore; -1 ignores none. With own excluded, only the second descriptor is reported.
TEST(FileIsAccessible, ProcScanFindsOtherHolders)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("data.bin");
    lumen_test::WriteBytes(fn, {1});
    struct stat st;
    ASSERT_EQ(::stat(fn.c_str(), &st), 0);
    EXPECT_FALSE(lumen::detail::FileOpenElsewhereByProcScan(st.st_dev, st.st_ino, -1));
    {
        Holder h(fn, O_RDONLY);
        ASSERT_TRUE(h.opened());
        EXPECT_TRUE(lumen::detail::FileOpenElsewhereByProcScan(st.st_dev, st.st_ino, -1));
    }
    // Our own probe descriptor is not counted, another one is.
    const int own = ::open(fn.c_str(), O_RDONLY);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(lumen::detail::FileOpenElsewhereByProcScan(st.st_dev, st.st_ino, own));
    const int second = ::open(fn.c_str(), O_RDONLY);
    EXPECT_TRUE(lumen::detail::FileOpenElsewhereByProcScan(st.st_dev, st.st_ino, own));
    ::close(second);
    ::close(own);
}

// Sets the access and modification times to the same stamp. The ASSERT returns only from this
// helper, so a failure does not stop the calling test.
void SetMtime(const std::string& fn, time_t sec, long nsec)
{
    timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fn.c_str(), ts, 0), 0);
}

// FileDate counts 100 ns ticks since the system clock's epoch, so 123456789 ns truncates to
// 1234567 ticks. 123456701 ns lands on the same tick and still matches, while 123456889 ns gives
// 1234568 and no longer does.
TEST(GetFileDate, ReadsLastWriteTimeTo100Nanoseconds)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("f.txt");
    lumen_test::WriteBytes(fn, {1});
    SetMtime(fn, 1700000000, 123456789);
    const lumen::FileDate d = lumen::GetFileDate(fn);
    EXPECT_EQ(d.time_since_epoch().count(), 1700000000LL * 10000000 + 1234567);
    EXPECT_TRUE(lumen::FileDateOK(fn, d));
    EXPECT_TRUE(lumen::FileDateOK(fn.c_str(), d));

    // Within the same 100 ns the stamp is the same; one tick later it is not.
    SetMtime(fn, 1700000000, 123456701);
    EXPECT_TRUE(lumen::FileDateOK(fn, d));
    SetMtime(fn, 1700000000, 123456889);
    EXPECT_FALSE(lumen::FileDateOK(fn, d));
}

TEST(GetFileDate, RewritingTheFileChangesTheStamp)
{
    lumen_test::TempDir dir;
    const std::string fn = dir.file("f.txt");
    lumen_test::WriteBytes(fn, {1});
    // The stamp is set far in the past first, so the rewrite's fresh modification time has to
    // differ from d.
    SetMtime(fn, 1600000000, 0);
    const lumen::FileDate d = lumen::GetFileDate(fn);
    EXPECT_TRUE(lumen::FileDateOK(fn, lumen::GetFileDate(fn)));
    lumen_test::WriteBytes(fn, {2});
    EXPECT_FALSE(lumen::FileDateOK(fn, d));
}

// ZeroFileTime is 1601-01-01 expressed in FileTicks. Any missing path, even one under a missing
// folder, reads as that value. FileDateOK on a missing file therefore matches the zero time but
// not an existing file's date.
TEST(GetFileDate, MissingFileGivesTheZeroFileTime)
{
    using namespace std::chrono;
    const auto zero = time_point_cast<lumen::FileTicks>(sys_days(year(1601) / January / 1));
    EXPECT_EQ(lumen::ZeroFileTime(), zero);
    lumen_test::TempDir dir;
    EXPECT_EQ(lumen::GetFileDate(dir.file("missing.txt")), zero);
    EXPECT_EQ(lumen::GetFileDate(dir.file("missing/in/folder.txt")), zero);
    EXPECT_TRUE(lumen::FileDateOK(dir.file("missing.txt"), zero));
    EXPECT_FALSE(lumen::FileDateOK(dir.file("missing.txt"), lumen::GetFileDate(LUMEN_SOURCE_DIR "/CMakeLists.txt")));
}

// A failure other than a missing file, here a link to itself that fails with ELOOP, gives the
// current time, so the result lands between the two clock readings. FileDateOK still reports false
// for it, and the path does not count as accessible.
TEST(GetFileDate, OtherFailuresGiveTheCurrentTime)
{
    // A symbolic link that points to itself cannot be followed (ELOOP).
    lumen_test::TempDir dir;
    const std::string loop = dir.file("loop");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    // Both readings are truncated to FileTicks like the stamp, so the bounds compare at the same
    // 100 ns precision.
    const auto before = std::chrono::time_point_cast<lumen::FileTicks>(std::chrono::system_clock::now());
    const lumen::FileDate d = lumen::GetFileDate(loop);
    const auto after = std::chrono::time_point_cast<lumen::FileTicks>(std::chrono::system_clock::now());
    EXPECT_GE(d, before);
    EXPECT_LE(d, after);
    EXPECT_FALSE(lumen::FileDateOK(loop, d));
    EXPECT_FALSE(lumen::FileIsAccessible(loop));
}

// Ill-formed string paths make all three helpers throw std::filesystem::filesystem_error. The
// cases are an empty path, an embedded NUL, a 5000-character path, and a 300-character component.
// A null const char* throws std::system_error instead.
TEST(FileHelpers, IllFormedPathsThrow)
{
    const std::string withNul("a\0b", 3);
    const std::string tooLong(5000, 'x');
    const std::string longComponent = "/tmp/" + std::string(300, 'y');
    for (const std::string& bad : {std::string(), withNul, tooLong, longComponent}) {
        EXPECT_THROW(lumen::FileIsAccessible(bad), std::filesystem::filesystem_error);
        EXPECT_THROW(lumen::GetFileDate(bad), std::filesystem::filesystem_error);
        EXPECT_THROW(lumen::FileDateOK(bad, lumen::ZeroFileTime()), std::filesystem::filesystem_error);
    }
    EXPECT_THROW(lumen::FileIsAccessible(static_cast<const char*>(nullptr)), std::system_error);
    EXPECT_THROW(lumen::GetFileDate(static_cast<const char*>(nullptr)), std::system_error);
    EXPECT_THROW(lumen::FileDateOK(static_cast<const char*>(nullptr), lumen::ZeroFileTime()), std::system_error);
}

} // namespace
