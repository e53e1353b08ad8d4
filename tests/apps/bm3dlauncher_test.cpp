// Runs copies of the built launcher as a user would: a real parameter file
// beside it and small child scripts that record what they were given.
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lumen_test_support.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;

// The launcher's standard output is always one of two exact concatenations of these lines:
// kInProgress followed by either kCompleted or kNotFound; on parameter-file errors it is empty
// instead.
const char* kInProgress = "BM3D in progress.\n";
const char* kNotFound = "BM3D executable not found or error.\n";
const char* kCompleted = "Operation completed.\n";

using lumen_test::ReadText;

// Writes in binary mode with truncation, so the bytes land exactly as given and any earlier
// content is replaced; several cases depend on raw non-UTF-8 bytes reaching the file unchanged.
void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

using lumen_test::RunResult;

// Each test gets a fresh temporary root holding app/ (the launcher copy and its parameter file),
// bm3d/ (the child script) and record.txt, which the child writes only when it actually runs.
class Bm3dLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is made canonical so that it matches the child's `pwd -P` output even when the
        // temporary folder is reached through a symbolic link.
        root_ = fs::canonical(dir_.path());
        fs::create_directories(root_ / "app");
        fs::create_directories(root_ / "bm3d");
        // The parameter file name follows from the launcher's name, so installing it as
        // bm3dlauncher is what makes the default name bm3dlauncherPAR.xml in WriteParams the one
        // it looks for.
        InstallLauncher("bm3dlauncher");
        // By default the child fails with status 7, so the tests that expect status 0 show that
        // the launcher's own exit status does not follow the child's.
        child_ = WriteChild(root_ / "bm3d" / "denoise.sh", 7);
    }

    fs::path InstallLauncher(const std::string& name)
    {
        const fs::path p = root_ / "app" / name;
        // The copy overwrites an existing file so the same name can be reinstalled, and the owner
        // bits are added so the copy can be run whatever mode the build gave it.
        fs::copy_file(LUMEN_BM3DLAUNCHER, p, fs::copy_options::overwrite_existing);
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
        return p;
    }

    // A child that records its arguments and working directory, writes 3 MB to
    // its standard output and one line to its standard error, then fails.
    fs::path WriteChild(const fs::path& p, int status)
    {
        // The record has a fixed path, independent of where the script sits, and the script
        // empties it first, so after each run Record() shows only that run.
        const fs::path record = root_ / "record.txt";
        // Each argument is written in brackets on its own line, so empty arguments appear as []
        // and inner spaces survive; the 3,000,000 'x' bytes let the first test show that the
        // child's standard output is not passed on.
        WriteText(p, "#!/bin/sh\n"
                     "rec='" + record.string() + "'\n"
                     ": > \"$rec\"\n"
                     "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$rec\"; done\n"
                     "printf 'cwd=%s\\n' \"$(pwd -P)\" >> \"$rec\"\n"
                     "head -c 3000000 /dev/zero | tr '\\000' 'x'\n"
                     "echo 'child says hello on stderr' >&2\n"
                     "exit " + std::to_string(status) + "\n");
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
        return p;
    }

    // Other names let tests place decoy files beside the real one, or match a launcher installed
    // under a different name.
    void WriteParams(const std::string& body, const std::string& name = "bm3dlauncherPAR.xml")
    {
        WriteText(root_ / "app" / name, body);
    }

    // Values are pasted in without escaping, so a caller whose value holds a quote must escape it
    // first; OUTPREV is always prev.png, which lets the first test check that no such file is
    // made.
    static std::string Params(const std::string& in, const std::string& sigma, const std::string& out,
                              const std::string& fn)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BM3D>\n  <IN Value=\"" + in + "\"/>\n  <OUT Value=\"" +
               out + "\"/>\n  <OUTPREV Value=\"prev.png\"/>\n  <sigma Value=\"" + sigma +
               "\"/>\n  <fnBM3D Value=\"" + fn + "\"/>\n</BM3D>\n";
    }

    // Runs `exe` with argv[0] = `start` in the folder `cwd`.
    RunResult Run(const std::string& exe, const std::string& start, const fs::path& cwd,
                  std::vector<std::string> extra = {})
    {
        // A status of -1000 is treated as "did not exit normally"; EXPECT rather than ASSERT keeps
        // the test going, so the caller's own checks still run on the result.
        const RunResult r = lumen_test::RunProgram(exe, start, extra, cwd, root_);
        EXPECT_TRUE(r.started) << "cannot start " << exe;
        EXPECT_NE(r.status, -1000) << exe << " did not exit normally";
        return r;
    }

    RunResult RunLauncher(std::vector<std::string> extra = {})
    {
        // The absolute executable path is used as the start path, so the parameter file is looked
        // up in app/ even though the working directory is root_.
        const std::string exe = (root_ / "app" / "bm3dlauncher").string();
        return Run(exe, exe, root_, std::move(extra));
    }

    std::string Record() const { return ReadText(root_ / "record.txt"); }
    // Mirrors the script's format: for example, args {"a", ""} with cwd /t/bm3d give
    // "[a]\n[]\ncwd=/t/bm3d\n".
    std::string ExpectedRecord(const std::vector<std::string>& args, const fs::path& cwd) const
    {
        std::string r;
        for (const auto& a : args) r += "[" + a + "]\n";
        return r + "cwd=" + cwd.string() + "\n";
    }

    lumen_test::TempDir dir_;
    fs::path root_;
    fs::path child_;
};

// The launcher runs in root_, yet the record shows the child ran in bm3d/, its own folder; the
// launcher still exits 0 although the child exits 7.
TEST_F(Bm3dLauncher, RunsTheChildWithItsArgumentsInItsOwnDirectory)
{
    WriteParams(Params("/data/in.png", "25", "/data/out.png", child_.string()));
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.status, 0);
    // The child's 3 MB of standard output never reach the console; its error line does.
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_NE(r.err.find("child says hello on stderr"), std::string::npos);
    EXPECT_EQ(Record(), ExpectedRecord({"/data/in.png", "25", "/data/out.png"}, root_ / "bm3d"));
    EXPECT_FALSE(fs::exists(root_ / "app" / "prev.png"));
}

TEST_F(Bm3dLauncher, ArgumentsTypedAfterTheNameChangeNothing)
{
    WriteParams(Params("a.png", "10", "b.png", child_.string()));
    // Command-line arguments after the name are ignored: the child receives only the three values
    // from the parameter file.
    const RunResult r = RunLauncher({"other.png", "99", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Record(), ExpectedRecord({"a.png", "10", "b.png"}, root_ / "bm3d"));
}

TEST_F(Bm3dLauncher, ValuesAreCutAtEverySpaceAndPassedUnchanged)
{
    struct Case {
        std::string in, sigma, out;
        std::vector<std::string> args;
    };
    // Every single space splits a value, so "a  b" yields a, an empty argument, and b; quotes, $,
    // ;, *, backticks and | reach the child literally, with no shell expansion.
    const Case cases[] = {
        {"my image.png", "2,5", "out.png", {"my", "image.png", "2,5", "out.png"}},
        {"", "25", "out.png", {"", "25", "out.png"}},
        {"in.png", "", "", {"in.png", "", ""}},
        {"a  b", "\"q\"", "$HOME;x", {"a", "", "b", "\"q\"", "$HOME;x"}},
        {"*.png", "`id`", "o|p", {"*.png", "`id`", "o|p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + "|" + c.sigma + "|" + c.out);
        // Only IN and sigma need escaping here, because only they contain quotes in these cases;
        // turning " into &quot; keeps the attribute well formed, so "\"q\"" becomes &quot;q&quot;.
        std::string xmlIn = c.in, xmlSigma = c.sigma;
        for (std::string* s : {&xmlIn, &xmlSigma}) {
            std::string e;
            for (char ch : *s) e += ch == '"' ? std::string("&quot;") : std::string(1, ch);
            *s = e;
        }
        WriteParams(Params(xmlIn, xmlSigma, c.out, child_.string()));
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
        EXPECT_EQ(Record(), ExpectedRecord(c.args, root_ / "bm3d"));
    }
}

// With no file of exactly the expected name, the launcher exits -1, prints nothing and starts no
// child; a file under another PAR name and a bm3dlauncher.xml folder are both ignored.
TEST_F(Bm3dLauncher, MissingParameterFileGivesMinusOneAndNoOutput)
{
    WriteParams(Params("a", "1", "b", child_.string()), "otherPAR.xml");
    fs::create_directory(root_ / "app" / "bm3dlauncher.xml"); // not a candidate either
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(root_ / "record.txt"));
    // A folder under the parameter file's name is no parameter file.
    fs::create_directory(root_ / "app" / "bm3dlauncherPAR.xml");
    EXPECT_EQ(RunLauncher().status, -1);
}

TEST_F(Bm3dLauncher, MalformedParameterFileGivesMinusTwoAndNoOutput)
{
    // Every entry must give -2 and empty output; the later ones break XML rules that a lenient
    // parser would accept, such as undeclared prefixes, a misplaced XML declaration and invalid
    // characters or encodings.
    const char* bad[] = {
        "",
        "<BM3D><IN Value=\"a\"/>",
        "<BM3D></bm3d>",
        "<a/><b/>",
        "text <a/>",
        "<a><IN Value=\"x\" Value=\"y\"/></a>",
        "<a><IN Value=\"x/></a>",
        "not xml at all",
        // What a lenient parser lets through but XML forbids.
        "<a>x & y</a>",
        "<a><IN Value=\"&unknown;\"/></a>",
        " <?xml version=\"1.0\"?><a/>",
        "<a/><?xml version=\"1.0\"?>",
        "<a b=\"<\"/>",
        "<a><!-- x -- y --></a>",
        "<a>&#0;</a>",
        "<a>]]></a>",
        "<a>\x01</a>",
        "<p:a/>",
        "<a:b:c xmlns:a=\"u\"/>",
        "<a b=\"caf\xE9\"/>",     // a Latin-1 byte in a file without encoding declaration
        "<a b=\"\xED\xA0\x80\"/>", // an encoded surrogate
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        WriteParams(text);
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, -2);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Bm3dLauncher, WellFormedVariantsAreRead)
{
    const std::string fn = child_.string();
    struct Case {
        std::string text, in;
    };
    // A BOM, character and entity references, comments, processing instructions, CDATA, an
    // internal DTD entity, a Latin-1 declaration and namespaces are all accepted; for example,
    // a&amp;b&#x41;&#66;&lt; reads as a&bAB<.
    const Case cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><BM3D><IN Value=\"a&amp;b&#x41;&#66;&lt;\"/><fnBM3D Value=\"" + fn +
             "\"/></BM3D>",
         "a&bAB<"},
        {"<!-- first --><BM3D><?note x?><!--- dash --><IN Value=\"c\"/><fnBM3D Value=\"" + fn +
             "\"/><![CDATA[ & < ]]></BM3D><!-- last -->",
         "c"},
        {"<!DOCTYPE BM3D [<!ENTITY e \"x\">]><BM3D><IN Value=\"d\"/><t>&e;</t><fnBM3D Value=\"" + fn +
             "\"/></BM3D>",
         "d"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><BM3D><IN Value=\"caf\xE9\"/><fnBM3D Value=\"" + fn +
             "\"/></BM3D>",
         "caf\xC3\xA9"},
        {"<BM3D><IN Value=\"caf\xC3\xA9\xF0\x9F\x98\x80\"/><fnBM3D Value=\"" + fn + "\"/></BM3D>",
         "caf\xC3\xA9\xF0\x9F\x98\x80"},
        {"<p:BM3D xmlns:p=\"urn:p\" xml:lang=\"fr\"><IN Value=\"e\" p:x=\"1\"/><fnBM3D Value=\"" + fn +
             "\"/></p:BM3D>",
         "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteParams(c.text);
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
        // Only IN is set in these files, so the sigma and OUT arguments are passed as empty
        // strings, not left out.
        EXPECT_EQ(Record(), ExpectedRecord({c.in, "", ""}, root_ / "bm3d"));
    }
}

TEST_F(Bm3dLauncher, DeeplyNestedParameterFileIsRead)
{
    // At 100000 levels of nesting, IN and fnBM3D must still be found at the innermost level; every
    // g declares prefix p, so the innermost p:x is bound and the document stays well formed.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<g xmlns:p=\"u\">";
    text += "<p:x/><IN Value=\"deep\"/><fnBM3D Value=\"" + child_.string() + "\"/>";
    for (int i = 0; i < depth; ++i) text += "</g>";
    WriteParams(text);
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Record(), ExpectedRecord({"deep", "", ""}, root_ / "bm3d"));
}

TEST_F(Bm3dLauncher, UnreadableParameterFileGivesMinusThree)
{
    // A link that loops on itself exists as a name but cannot be opened.
    const fs::path par = root_ / "app" / "bm3dlauncherPAR.xml";
    // A self-referencing link must give -3, with the file's name on standard error, rather than -1
    // for a missing file.
    fs::create_symlink(par, par);
    RunResult r = RunLauncher();
    EXPECT_EQ(r.status, -3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bm3dlauncherPAR.xml"), std::string::npos);
    fs::remove(par);

    // The mode-none case is skipped when running as root, where it could not make the file
    // unreadable.
    if (::geteuid() != 0) { // root reads files whatever their mode
        WriteParams(Params("a", "1", "b", child_.string()));
        fs::permissions(par, fs::perms::none);
        r = RunLauncher();
        EXPECT_EQ(r.status, -3);
        EXPECT_EQ(r.out, "");
    }
}

// The first element named exactly IN in document order wins, even when it is nested deeper than a
// later one. Case matters: in and SIGMA are skipped, so sigma yields 15. The first OUT wins even
// though it lacks Value.
TEST_F(Bm3dLauncher, FirstElementInDocumentOrderAtAnyDepthAndExactCase)
{
    WriteParams("<root><x><y><IN Value=\"deep.png\"/></y></x><IN Value=\"late.png\"/>"
                "<in Value=\"lower.png\"/><SIGMA Value=\"9\"/><sigma Value=\"15\" Other=\"1\"/>"
                "<OUT/><OUT Value=\"second-out\"/><fnBM3D Value=\"" + child_.string() + "\"/></root>");
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    // The first OUT has no Value: the text is empty even though a later one has it.
    EXPECT_EQ(Record(), ExpectedRecord({"deep.png", "15", ""}, root_ / "bm3d"));
}

// Without fnBM3D the child path is empty; the launcher still tries to start it, reports "not
// found" and exits 0.
TEST_F(Bm3dLauncher, NoElementsStillTriesAndReportsTheEmptyPath)
{
    WriteParams("<BM3D><Other Value=\"1\"/></BM3D>");
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kNotFound);
}

TEST_F(Bm3dLauncher, ChildThatCannotStartIsReported)
{
    const fs::path noRunBit = root_ / "bm3d" / "plain.sh";
    WriteText(noRunBit, "#!/bin/sh\nexit 0\n");
    fs::permissions(noRunBit, fs::perms::owner_read | fs::perms::owner_write);
    // Missing file, no execute bit, a directory, a missing parent folder and the root folder: none
    // of these can be executed, and each must give the "not found" line with status 0.
    const std::string cases[] = {
        (root_ / "bm3d" / "missing").string(), noRunBit.string(), (root_ / "bm3d").string(),
        (root_ / "nofolder" / "denoise.sh").string(), "/",
    };
    for (const auto& fn : cases) {
        SCOPED_TRACE(fn);
        WriteParams(Params("a", "1", "b", fn));
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kInProgress) + kNotFound);
    }
    // The fixture never creates record.txt, so its absence proves that no case started the child.
    EXPECT_FALSE(fs::exists(root_ / "record.txt"));
}

TEST_F(Bm3dLauncher, FailingChildStillCompletes)
{
    for (int status : {0, 1, 255}) {
        // Rewrites the same child with a new exit status; the launcher must report completion and
        // exit 0 for each one.
        WriteChild(child_, status);
        WriteParams(Params("a", "1", "b", child_.string()));
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, 0) << status;
        EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted) << status;
    }
}

// A relative fnBM3D is resolved against the launcher's working directory, yet the child still runs
// in its own folder: both records show root_/bm3d.
TEST_F(Bm3dLauncher, RelativeChildPathIsTakenFromTheLauncherCurrentDirectory)
{
    const std::string exe = (root_ / "app" / "bm3dlauncher").string();
    WriteParams(Params("a", "1", "b", "bm3d/denoise.sh"));
    RunResult r = Run(exe, exe, root_);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Record(), ExpectedRecord({"a", "1", "b"}, root_ / "bm3d"));

    // A bare name runs in the launcher's current directory.
    WriteParams(Params("c", "2", "d", "denoise.sh"));
    r = Run(exe, exe, root_ / "bm3d");
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Record(), ExpectedRecord({"c", "2", "d"}, root_ / "bm3d"));

    // From another directory the same relative path is not found.
    fs::remove(root_ / "record.txt");
    r = Run(exe, exe, root_ / "app");
    EXPECT_EQ(r.out, std::string(kInProgress) + kNotFound);
    EXPECT_FALSE(fs::exists(root_ / "record.txt"));
}

// For N.x.exe the name to look for is N.xPAR.xml; with only N.x.exePAR.xml present the launcher
// gives -1, and once N.xPAR.xml exists it is used.
TEST_F(Bm3dLauncher, OnlyTheLastExtensionIsDropped)
{
    const fs::path exe = InstallLauncher("N.x.exe");
    WriteParams(Params("a", "1", "b", child_.string()), "N.x.exePAR.xml");
    EXPECT_EQ(Run(exe.string(), exe.string(), root_).status, -1);
    WriteParams(Params("a", "1", "b", child_.string()), "N.xPAR.xml");
    const RunResult r = Run(exe.string(), exe.string(), root_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
}

// A start path containing a slash is taken relative to the working directory: from root_,
// "./bm3dlauncher" points to root_/bm3dlauncherPAR.xml, which is missing. A bare name falls back
// to the running executable's own folder.
TEST_F(Bm3dLauncher, StartPathDecidesWhereTheParameterFileIs)
{
    WriteParams(Params("a", "1", "b", child_.string()));
    const std::string exe = (root_ / "app" / "bm3dlauncher").string();
    // A relative start path is resolved against the current directory.
    EXPECT_EQ(Run(exe, "./bm3dlauncher", root_ / "app").out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Run(exe, "app/bm3dlauncher", root_).status, 0);
    EXPECT_EQ(Run(exe, "./bm3dlauncher", root_).status, -1); // ./bm3dlauncherPAR.xml is not in root
    // Started by a bare name (found through PATH): the running executable's folder.
    const RunResult r = Run(exe, "bm3dlauncher", root_ / "bm3d");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
}

TEST_F(Bm3dLauncher, ParameterPathThatIsNoRegularFileGivesMinusThreeAtOnce)
{
    const fs::path par = root_ / "app" / "bm3dlauncherPAR.xml";
    // The file is 64 MiB plus one byte, that is 67108865 bytes, one byte over the limit, and is
    // reached through a link, so the size of the link's target is what counts.
    const fs::path big = root_ / "big.xml";
    {
        // Sparse, so it takes no room on the disk: 64 MiB and one byte.
        std::ofstream(big.string()) << "<BM3D/>";
        fs::resize_file(big, (std::uintmax_t(64) << 20) + 1);
    }
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(par.c_str(), 0644), 0); }, "not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", par); }, "not a regular file"},
        {"link to /dev/null", [&] { fs::create_symlink("/dev/null", par); }, "not a regular file"},
        {"over 64 MiB", [&] { fs::create_symlink(big, par); }, "larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's node; on the first pass there is none, and remove simply
        // returns false.
        fs::remove(par);
        c.make();
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, -3);
        EXPECT_EQ(r.out, "");
        // The error must name both the parameter path and the reason, and the launcher must exit
        // -3 without reading: links are followed, so /dev/zero would never end and /dev/null would
        // be empty.
        EXPECT_NE(r.err.find(par.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST_F(Bm3dLauncher, LinkToARegularParameterFileIsRead)
{
    WriteText(root_ / "elsewhere.xml", Params("a", "1", "b", child_.string()));
    // A link to a regular file is followed and read like the file itself.
    fs::create_symlink(root_ / "elsewhere.xml", root_ / "app" / "bm3dlauncherPAR.xml");
    const RunResult r = RunLauncher();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
    EXPECT_EQ(Record(), ExpectedRecord({"a", "1", "b"}, root_ / "bm3d"));
}

TEST_F(Bm3dLauncher, ChildThatCannotStartIsExplainedOnStandardError)
{
    const fs::path noRunBit = root_ / "bm3d" / "plain.sh";
    WriteText(noRunBit, "#!/bin/sh\nexit 0\n");
    fs::permissions(noRunBit, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string fn;
        std::string line;
    };
    const std::string missing = (root_ / "bm3d" / "missing").string();
    // Each line has a fixed format: the path plus strerror text for ENOENT or EACCES, or a
    // separate message when fnBM3D is empty. Standard output still shows "not found" and the exit
    // status is 0.
    const std::vector<Case> cases = {
        {missing, "bm3dlauncher: cannot start " + missing + ": " + std::strerror(ENOENT) + "\n"},
        {noRunBit.string(), "bm3dlauncher: cannot start " + noRunBit.string() + ": " + std::strerror(EACCES) + "\n"},
        {"", "bm3dlauncher: cannot start the BM3D program: fnBM3D is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        WriteParams(Params("a", "1", "b", c.fn));
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kInProgress) + kNotFound);
        EXPECT_EQ(r.err, c.line);
    }
}

TEST_F(Bm3dLauncher, ChildThatFailsOrIsKilledIsReportedOnStandardError)
{
    const std::string exe = child_.string();
    struct Case {
        std::string script;
        std::string line;  // the launcher's own line; empty for none
    };
    // The child's standard error is passed through first, followed by the launcher's own line.
    // Exit 0 adds nothing, and a non-zero status or a killing signal is reported with its number
    // and, for signals, its name; `kill $$` makes the shell kill itself.
    const std::vector<Case> cases = {
        {"#!/bin/sh\necho 'child says hello on stderr' >&2\nexit 0\n", ""},
        {"#!/bin/sh\necho 'child says hello on stderr' >&2\nexit 7\n",
         "bm3dlauncher: " + exe + " ended with exit status 7\n"},
        {"#!/bin/sh\necho 'child says hello on stderr' >&2\nkill -KILL $$\n",
         "bm3dlauncher: " + exe + " was killed by signal 9 (SIGKILL)\n"},
        {"#!/bin/sh\necho 'child says hello on stderr' >&2\nkill -SEGV $$\n",
         "bm3dlauncher: " + exe + " was killed by signal 11 (SIGSEGV)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Truncating the existing script keeps the execute bit set in SetUp, so the new contents
        // can run at once.
        WriteText(child_, c.script);
        WriteParams(Params("a", "1", "b", exe));
        const RunResult r = RunLauncher();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kInProgress) + kCompleted);
        EXPECT_EQ(r.err, "child says hello on stderr\n" + c.line);
    }
}

} // namespace
