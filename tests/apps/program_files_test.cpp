// What the bm3d and lumen programs promise about the files they write and the
// arguments they take: an existing output keeps its mode, a link stays a link,
// a FIFO is never replaced, a size limit, a full disk or SIGTERM leaves the old
// file and no temporary, numbered frames are all or none, bad numbers are
// refused naming the option, and info --json is JSON.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lumen/io/images/image_files.hpp"
#include "lumen_test_support.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using lumen::uchar;

// A scene with edges and noise, so that PNG cannot squeeze it into a few bytes.
lumen::F2DTModel<uchar> Scene(int W, int H, unsigned seed)
{
    // Each pixel is the 8 x 8 checker level, 60 or 180, plus the top four bits of the advancing
    // seed, 0 to 15. Values therefore stay in 60..195 and never wrap the uchar. The seed is a
    // by-value copy, so equal seeds give equal images.
    lumen::F2DTModel<uchar> I(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            I(y, x) = static_cast<uchar>(((x / 8 + y / 8) % 2 ? 60 : 180) + static_cast<int>(seed >> 28));
        }
    return I;
}

// A stack of `pages` 8-bit pages of W x H; page `busy` is noise, the others flat.
lumen::ImageStack Stack(int W, int H, int pages, int busy)
{
    lumen::ImageStack s;
    s.type = lumen::SampleType::UInt8;
    s.info.width = W;
    s.info.height = H;
    // pages and file_pages are set to the same count, so the stack looks as if it came from a file
    // with exactly these pages.
    s.info.pages = s.info.file_pages = pages;
    s.info.channels = 1;
    lumen::F3DTModel<uchar> v;
    lumen::Resize(v, W, H, pages);
    for (int z = 0; z < pages; ++z) {
        const auto p = Scene(W, H, 7u + static_cast<unsigned>(z));
        // Page z starts at offset z * W * H. Flat pages hold 20 * z, so page 1 is all 20, which
        // the numbered-frames test reads back. The busy page takes Scene with seed 7 + z.
        for (int i = 0; i < W * H; ++i) v.data[z * W * H + i] = z == busy ? p.data[i] : static_cast<uchar>(20 * z);
    }
    s.u8.push_back(std::move(v));
    return s;
}

// Pairs the name, used as argv[0] and in traces, with the executable path and a builder for the
// arguments that make that program write a given output.
struct Program {
    const char* name;
    std::string exe;
    // The arguments that write OUT from in.png (8-bit grey 64 x 48).
    std::vector<std::string> (*args)(const std::string& out);
};

// Each file test loops over both entries, so every promise is checked once for bm3d and once for
// lumen's box command.
const Program kPrograms[] = {
    {"bm3d", LUMEN_BM3D, [](const std::string& out) { return std::vector<std::string>{"in.png", "20", out}; }},
    {"lumen", LUMEN_CLI, [](const std::string& out) { return std::vector<std::string>{"box", "in.png", out}; }},
};

// The content a refused or failed write must leave byte for byte. It is not an image, so a result
// that reads back as 64 wide proves the file was replaced.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made canonical so that the resolved paths read from /proc/<pid>/fd in WritesInto compare
        // equal to root_ / "work".
        root_ = fs::canonical(dir_.path());
        // Programs run in work, which Names() checks for strays. Their stdout and stderr go to
        // scratch, so those files never appear in that listing.
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "scratch");
        // Every test starts with in.png, 64 x 48 8-bit grey, which the Program argument builders
        // read by its relative name.
        lumen::WriteImage(P("in.png"), lumen::MakeImageStack(Scene(64, 48, 1)));
    }
    std::string P(const std::string& name) const { return (root_ / "work" / name).string(); }
    lumen_test::RunResult Run(const std::string& exe, const std::string& start, const std::vector<std::string>& args)
    {
        // The current directory is work, so relative names such as in.png and out.png resolve
        // there.
        return lumen_test::RunProgram(exe, start, args, root_ / "work", root_ / "scratch");
    }
    // Runs under a file-size limit of `blocks` 512-byte blocks (SIGXFSZ as the shell leaves it).
    lumen_test::RunResult RunLimited(const std::string& exe, const std::vector<std::string>& args, int blocks)
    {
        // sh sets the limit and then execs the program, so the limit applies to the program
        // itself. "$0" is exe and "$@" the remaining args, passed unsplit. With blocks 1, 512
        // bytes may be written.
        std::vector<std::string> all{"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"", exe};
        all.insert(all.end(), args.begin(), args.end());
        return Run("/bin/sh", "sh", all);
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> r;
        // Only direct entries are listed. Any leftover temporary, whatever its name, makes the set
        // comparisons in the tests fail.
        for (const auto& e : fs::directory_iterator(root_ / "work")) r.insert(e.path().filename().string());
        return r;
    }
    static void ExpectOneLineNaming(const lumen_test::RunResult& r, const std::string& what)
    {
        // The message must mention what and must be exactly one newline-ended line, so a
        // multi-line error or trace fails.
        EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }

    lumen_test::TempDir dir_;
    fs::path root_;
};

TEST_F(ProgramFiles, AnExistingOutputKeepsItsModeAndALinkStaysALink)
{
    for (const Program& prog : kPrograms)
        for (const std::string ext : {".png", ".tif"}) {
            SCOPED_TRACE(std::string(prog.name) + " " + ext);
            const std::string out = "out" + ext, real = "real" + ext;
            fs::remove(P(out));
            fs::remove(P(real));
            // The old file gets mode 0600, so the check below shows the existing mode was carried
            // over rather than a new file's default.
            lumen_test::WriteBytes(P(out), kOld);
            ASSERT_EQ(::chmod(P(out).c_str(), 0600), 0);
            auto r = Run(prog.exe, prog.name, prog.args(out));
            ASSERT_EQ(r.status, 0) << r.err;
            struct stat st;
            // lstat, not stat, so a symlink or other non-regular file left at OUT would be caught.
            ASSERT_EQ(::lstat(P(out).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(lumen::ReadImage(P(out)).info.width, 64);

            // A link at OUT: its file is replaced, the link stays.
            fs::rename(P(out), P(real));
            // real gets kOld again and mode 0640, so that both a content change and a kept mode
            // can be measured through the link.
            lumen_test::WriteBytes(P(real), kOld);
            ASSERT_EQ(::chmod(P(real).c_str(), 0640), 0);
            fs::create_symlink(real, P(out));
            r = Run(prog.exe, prog.name, prog.args(out));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::is_symlink(P(out)));
            // The target must still be the relative name real, so the link was neither replaced
            // nor rewritten.
            EXPECT_EQ(fs::read_symlink(P(out)), fs::path(real));
            EXPECT_EQ(lumen::ReadImage(P(real)).info.width, 64);
            ASSERT_EQ(::stat(P(real).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            // No temporary remains beside out and real.
            EXPECT_EQ(Names(), (std::set<std::string>{"in.png", out, real}));
            fs::remove(P(out));
            fs::remove(P(real));
        }
}

TEST_F(ProgramFiles, AFifoOrADeviceIsNeverReplaced)
{
    // pipe.png is a FIFO with no reader, and opening it for writing blocks until one appears.
    // null.png links to the /dev/null device. Both already exist, so every run must refuse them.
    ASSERT_EQ(::mkfifo(P("pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", P("null.png"));
    for (const Program& prog : kPrograms)
        for (const std::string out : {"pipe.png", "null.png"}) {
            SCOPED_TRACE(std::string(prog.name) + " " + out);
            const auto r = Run(prog.exe, prog.name, prog.args(out));  // a hang would be killed and fail here
            // 3 is the status these tests expect when the output cannot be written, as in the
            // size-limit and format tests.
            EXPECT_EQ(r.status, 3) << r.err;
            ExpectOneLineNaming(r, out);
            struct stat st;
            ASSERT_EQ(::lstat(P("pipe.png").c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            // The link itself is kept, not replaced by a regular file.
            EXPECT_TRUE(fs::is_symlink(P("null.png")));
            EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "pipe.png", "null.png"}));
        }
}

TEST_F(ProgramFiles, AFileSizeLimitIsAWriteFailureThatKeepsTheOldFile)
{
    for (const Program& prog : kPrograms)
        for (const std::string ext : {".png", ".tif"}) {
            SCOPED_TRACE(std::string(prog.name) + " " + ext);
            const std::string out = "out" + ext;
            // The old output exists before the run, so a write that fails partway must leave
            // exactly these bytes.
            lumen_test::WriteBytes(P(out), kOld);
            const auto r = RunLimited(prog.exe, prog.args(out), 1);  // 512 bytes; the image needs several KB
            EXPECT_EQ(r.status, 3) << r.err;  // not 153 (killed by SIGXFSZ)
            ExpectOneLineNaming(r, out);
            EXPECT_EQ(lumen_test::ReadBytes(P(out)), kOld);
            // No partial temporary remains beside the old file.
            EXPECT_EQ(Names(), (std::set<std::string>{"in.png", out}));
            // Without the limit the same call succeeds: the limit was the cause.
            ASSERT_EQ(Run(prog.exe, prog.name, prog.args(out)).status, 0);
            fs::remove(P(out));
        }
}

// Starts a program; returns its pid (stdout and stderr to the scratch folder).
pid_t Start(const std::string& exe, const std::string& start, const std::vector<std::string>& args,
            const fs::path& cwd, const fs::path& scratch)
{
    // Unlike Run, this does not wait, so the caller must reap the pid with Wait.
    return lumen_test::StartProgram(exe, start, args, cwd, scratch);
}

// True once the process holds a file of `dir` open for writing other than `except`.
bool WritesInto(pid_t pid, const fs::path& dir, const std::set<std::string>& except)
{
    // If the process has gone, ec is set and the loop does not run, giving false.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path to = fs::read_symlink(e.path(), ec);
        // An entry whose link cannot be read, a file outside dir, or a name in except is skipped.
        // The open mode is not looked at: any other descriptor on a file directly in dir counts.
        if (ec || to.parent_path() != dir || except.count(to.filename().string())) continue;
        return true;
    }
    return false;
}

// The exit status, or 1000 + the signal that ended it.
int Wait(pid_t pid)
{
    int st = 0;
    // waitpid is retried while it fails, for instance when a signal interrupts it.
    while (::waitpid(pid, &st, 0) < 0) {
    }
    // The 1000 offset keeps a death by signal apart from an exit status. A program that handles
    // SIGTERM and exits with 128 + 15 gives 143; one killed by it gives 1015.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
}

TEST_F(ProgramFiles, SigtermWhileWritingRemovesTheTemporaryAndKeepsTheOldFile)
{
    // The old big.tif must survive, since a 7000 x 7000 scale takes long enough to be interrupted
    // while writing.
    lumen_test::WriteBytes(P("big.tif"), kOld);
    // About 50 MB to write: the signal comes while the temporary is open.
    const pid_t pid = Start(LUMEN_CLI, "lumen", {"scale", "in.png", "big.tif", "--size", "7000x7000"}, root_ / "work",
                            root_ / "scratch");
    ASSERT_GT(pid, 0);
    bool seen = false;
    // Polls up to 60000 times at 0.5 ms, some 30 s, for the moment the program opens any file in
    // work other than in.png, that is, its temporary or output.
    for (int i = 0; i < 60000 && !seen; ++i) {
        seen = WritesInto(pid, root_ / "work", {"in.png"});
        if (!seen) {
            int st;
            // Reaping the process here means it exited before opening any output, which leaves
            // nothing to interrupt.
            if (::waitpid(pid, &st, WNOHANG) == pid) FAIL() << "finished before any file was opened";
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    ASSERT_TRUE(seen);
    ::kill(pid, SIGTERM);
    // The program must catch SIGTERM and exit with 128 + SIGTERM. Being killed by the signal would
    // give 1000 + SIGTERM instead.
    EXPECT_EQ(Wait(pid), 128 + SIGTERM);
    EXPECT_EQ(lumen_test::ReadBytes(P("big.tif")), kOld);
    // The temporary it had open is gone too.
    EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "big.tif"}));

    // bm3d stopped during its work: the same status, nothing written.
    lumen::WriteImage(P("large.png"), lumen::MakeImageStack(Scene(512, 512, 3)));
    const pid_t b = Start(LUMEN_BM3D, "bm3d", {"large.png", "20", "out.png"}, root_ / "work", root_ / "scratch");
    ASSERT_GT(b, 0);
    // No file polling here: the check relies on bm3d still computing on 512 x 512 after 300 ms, so
    // SIGINT arrives before any output exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(b, SIGINT);
    EXPECT_EQ(Wait(b), 128 + SIGINT);
    // out.png must not exist and no temporary may remain. big.tif and large.png are from earlier
    // in this test.
    EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "big.tif", "large.png"}));
}

TEST_F(ProgramFiles, NumberedFramesAreWrittenAllOrNone)
{
    // Page 3 is noise and cannot be written under the limit; the others can.
    lumen::WriteImage(P("stack.tif"), Stack(64, 64, 5, 3));
    // An old frame 001 with mode 0600 checks two things: the failed run leaves it, and the later
    // good run replaces it in place with its mode kept.
    lumen_test::WriteBytes(P("frames_001.png"), kOld);
    ASSERT_EQ(::chmod(P("frames_001.png").c_str(), 0600), 0);
    // Four blocks, 2048 bytes. The output name frames.png expands to frames_000.png through
    // frames_004.png, one per page.
    auto r = RunLimited(LUMEN_CLI, {"convert", "stack.tif", "frames.png"}, 4);
    EXPECT_EQ(r.status, 3) << r.err;
    ExpectOneLineNaming(r, "frames_003.png");
    // All or none: whichever frames were already written before frame 003 failed must be gone, and
    // frame 001 keeps kOld.
    EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "stack.tif", "frames_001.png"}));
    EXPECT_EQ(lumen_test::ReadBytes(P("frames_001.png")), kOld);

    // A frame name that is a folder: refused before any file is written.
    fs::create_directories(P("frames_004.png"));
    r = Run(LUMEN_CLI, "lumen", {"convert", "stack.tif", "frames.png"});
    EXPECT_EQ(r.status, 3) << r.err;
    ExpectOneLineNaming(r, "frames_004.png");
    EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "stack.tif", "frames_001.png", "frames_004.png"}));
    fs::remove(P("frames_004.png"));

    // Without the limit: every frame, the old one replaced in place.
    r = Run(LUMEN_CLI, "lumen", {"convert", "stack.tif", "frames.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The names are frames_000 to frames_004, zero-padded to three digits for k below 10.
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(fs::exists(P("frames_00" + std::to_string(k) + ".png")));
    struct stat st;
    ASSERT_EQ(::stat(P("frames_001.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Page 1 is flat at 20, so a first sample of 20 proves frame 001 was rewritten from the stack.
    EXPECT_EQ(lumen::ReadImage(P("frames_001.png")).u8[0].data[0], 20);
}

TEST_F(ProgramFiles, BadArgumentsAreRefusedNamingTheOption)
{
    // 16 x 16 with 5 pages, so page indexes 0..4 are valid and 5, 999999 or the range 2-7 are out
    // of range.
    lumen::WriteImage(P("stack.tif"), Stack(16, 16, 5, 0));
    struct Case {
        std::vector<std::string> args;  // after the program's name; the output is always o.png or o.tif
        std::string option;             // named in the one line on stderr
    };
    // Each case breaks one limit: past the page count, negative, NaN, infinite, zero, too large,
    // or a low end that is not below the high end. Positional sigmas are named SIGMA.
    const std::vector<Case> lumen = {
        {{"render", "stack.tif", "o.png", "--page", "5"}, "--page"},
        {{"render", "stack.tif", "o.png", "--page", "999999"}, "--page"},
        {{"render", "stack.tif", "o.png", "--page", "-1"}, "--page"},
        {{"convert", "stack.tif", "o.tif", "--page", "5"}, "--page"},
        {{"convert", "stack.tif", "o.tif", "--pages", "2-7"}, "--pages"},
        {{"plane", "stack.tif", "o.png", "--index", "9"}, "--index"},
        {{"scale", "in.png", "o.png", "--zoom", "nan"}, "--zoom"},
        {{"scale", "in.png", "o.png", "--zoom", "inf"}, "--zoom"},
        {{"scale", "in.png", "o.png", "--zoom", "0"}, "--zoom"},
        {{"scale", "in.png", "o.png", "--zoom", "-2"}, "--zoom"},
        {{"scale", "in.png", "o.png", "--zoom", "1e300"}, "--zoom"},
        {{"scale", "in.png", "o.png", "--size", "100000x100000"}, "--size"},
        {{"scale", "in.png", "o.png", "--size", "0x5"}, "--size"},
        {{"render", "in.png", "o.png", "--zoom", "nan"}, "--zoom"},
        {{"render", "in.png", "o.png", "--zoom", "0"}, "--zoom"},
        {{"render", "in.png", "o.png", "--reduce", "0"}, "--reduce"},
        {{"render", "in.png", "o.png", "--reduce", "100"}, "--reduce"},
        {{"render", "in.png", "o.png", "--size", "100000x100000"}, "--size"},
        {{"render", "in.png", "o.png", "--adaptive", "nan"}, "--adaptive"},
        {{"render", "in.png", "o.png", "--adaptive", "100"}, "--adaptive"},
        {{"convert", "in.png", "o.png", "--window", "nan", "5"}, "--window"},
        {{"convert", "in.png", "o.png", "--window", "5", "5"}, "--window"},
        {{"convert", "in.png", "o.png", "--clip", "60%", "60%"}, "--clip"},
        {{"convert", "in.png", "o.png", "--clip", "100", "0"}, "--clip"},
        {{"convert", "in.png", "o.png", "--clip", "nan", "1"}, "--clip"},
        {{"pseudo-dilate", "in.png", "o.png", "--power", "-1"}, "--power"},
        {{"pseudo-dilate", "in.png", "o.png", "--power", "nan"}, "--power"},
        {{"dilate", "in.png", "o.png", "--size", "0x3"}, "--size"},
        {{"box", "in.png", "o.png", "--radius", "0"}, "--radius"},
        {{"box", "in.png", "o.png", "--radius", "-3"}, "--radius"},
        {{"box", "in.png", "o.png", "--radius", "nan"}, "--radius"},
        {{"blur", "in.png", "o.png", "--centre", "3,3", "--factor", "nan"}, "--factor"},
        {{"noise", "in.png", "5", "o.png", "--seed", "-1"}, "--seed"},
        {{"noise", "in.png", "nan", "o.png"}, "SIGMA"},
        {{"denoise", "in.png", "-3", "o.png"}, "SIGMA"},
        {{"crop", "in.png", "o.png", "--rect", "0,0,-4,4"}, "--rect"},
        {{"smooth", "in.png", "o.png", "--passes", "0"}, "--passes"},
        {{"denoise", "in.png", "5", "o.png", "--threads", "-2"}, "--threads"},
    };
    const std::vector<Case> bm3d = {
        {{"in.png", "nan", "o.png"}, "sigma"},
        {{"in.png", "inf", "o.png"}, "sigma"},
        {{"in.png", "-1", "o.png"}, "sigma"},
    };
    // The message must not hold 20 digits in a row, so a huge value such as 1e300 must not be
    // printed out in full.
    const std::regex longNumber("[0-9]{20}");
    // cases is a pointer to a case list, so the initializer list of tuples does not copy the
    // vectors.
    for (const auto& [exe, name, cases] :
         {std::tuple{std::string(LUMEN_CLI), "lumen", &lumen}, std::tuple{std::string(LUMEN_BM3D), "bm3d", &bm3d}})
        for (const Case& c : *cases) {
            // Rebuilds the command as typed, to show in the trace which case failed.
            std::string line = name;
            for (const auto& a : c.args) line += " " + a;
            SCOPED_TRACE(line);
            const auto r = Run(exe, name, c.args);
            // 1 is the status for a refused argument, unlike the 3 for an output that cannot be
            // written.
            EXPECT_EQ(r.status, 1) << r.err;
            ExpectOneLineNaming(r, c.option);
            EXPECT_FALSE(std::regex_search(r.err, longNumber)) << r.err;
            // The refusal comes before any output is created.
            EXPECT_FALSE(fs::exists(P("o.png")) || fs::exists(P("o.tif")));
        }
}

TEST_F(ProgramFiles, AnOutputFormatThatCannotHoldTheResultIsRefusedBeforeTheWork)
{
    // stack.tif has 5 pages, which the bm3d-to-PNG case refuses as not one page. f.tif holds float
    // samples, which denoise to o.png refuses.
    lumen::WriteImage(P("stack.tif"), Stack(16, 16, 5, 0));
    lumen::F2DTModel<float> f(16, 16);
    std::fill(f.data, f.data + 256, 0.5f);
    lumen::WriteImage(P("f.tif"), lumen::MakeImageStack(f));
    struct Case {
        std::string exe, name;
        std::vector<std::string> args;
        std::string message;
    };
    // Each refusal must name its cause: the page count, or the output whose extension or sample
    // type does not fit.
    const Case cases[] = {
        {LUMEN_BM3D, "bm3d", {"stack.tif", "20", "o.png"}, "one page"},
        {LUMEN_BM3D, "bm3d", {"in.png", "20", "o.xyz"}, "o.xyz"},
        {LUMEN_CLI, "lumen", {"denoise", "in.png", "20", "o.xyz"}, "o.xyz"},
        {LUMEN_CLI, "lumen", {"scale", "in.png", "o.jpg", "--zoom", "2"}, "o.jpg"},
        {LUMEN_CLI, "lumen", {"denoise", "f.tif", "0.1", "o.png"}, "o.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.back());
        const auto r = Run(c.exe, c.name, c.args);
        EXPECT_EQ(r.status, 3) << r.err;
        ExpectOneLineNaming(r, c.message);
        // Progress lines contain %, so no % on stderr means the work never started.
        EXPECT_EQ(r.err.find("%"), std::string::npos) << "no work before the refusal: " << r.err;
        // The listing is unchanged after each case, so nothing was written.
        EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "stack.tif", "f.tif"}));
    }
}

TEST_F(ProgramFiles, MemoryRunningOutDuringTheWorkIsOneLineAndStatus1WithoutAnOutput)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
    // Under an address-space limit of about 300 MB: the 36 MB image is read,
    // the work's float copies of it (144 MB each) cannot all be had.
    lumen::WriteImage(P("mid.png"), lumen::MakeImageStack(Scene(6000, 6000, 5)));
    struct Case {
        std::string exe, name;
        std::vector<std::string> args;
        std::string out;
    };
    // The third case scales the small in.png to 20000 x 20000, 400 million pixels, which is over
    // the limit even at one byte each.
    const Case cases[] = {
        {LUMEN_BM3D, "bm3d", {"mid.png", "20", "dn.png"}, "dn.png"},
        {LUMEN_CLI, "lumen", {"denoise", "mid.png", "20", "dn.png"}, "dn.png"},
        {LUMEN_CLI, "lumen", {"scale", "in.png", "big.png", "--size", "20000x20000"}, "big.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args[0]);
        // ulimit -v is given in kilobytes, so 300000 is about 300 MB of address space for the
        // exec'd program.
        std::vector<std::string> all{"-c", "ulimit -v 300000; exec \"$0\" \"$@\"", c.exe};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const auto r = Run("/bin/sh", "sh", all);
        EXPECT_EQ(r.status, 1) << r.err;  // not 134 (abort)
        ExpectOneLineNaming(r, "memory");
        EXPECT_FALSE(fs::exists(P(c.out)));
        // Neither dn.png nor big.png, nor any temporary, survived.
        EXPECT_EQ(Names(), (std::set<std::string>{"in.png", "mid.png"}));
    }
}

TEST_F(ProgramFiles, InfoJsonIsJsonWithNullsAndCountsForNonFiniteSamples)
{
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to parse the JSON";
    lumen::ImageStack s;
    s.type = lumen::SampleType::Float32;
    s.info.width = 3;
    s.info.height = 2;
    s.info.pages = s.info.file_pages = 2;
    s.info.channels = 1;
    lumen::F3DTModel<float> v;
    lumen::Resize(v, 3, 2, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Page 0 is 1, 2, NaN, inf, -inf, 6: its finite min is 1, max 6, mean (1 + 2 + 6) / 3 = 3,
    // with 3 non-finite. Page 1 is all NaN, so it has no finite value and 6 non-finite.
    const float samples[12] = {1, 2, nan, inf, -inf, 6, nan, nan, nan, nan, nan, nan};
    std::copy(samples, samples + 12, v.data);
    s.f32.push_back(std::move(v));
    lumen::WriteImage(P("f.tif"), s);
    // Prints one line for each entry of the first element's page_stats, so the output must be a
    // JSON array whose first object holds page_stats.
    const std::string script =
        "import json, sys\n"
        "d = json.load(sys.stdin)\n"
        "for p in d[0]['page_stats']:\n"
        "    print(p['min'], p['max'], p['mean'], p['non_finite'])\n";
    // $0 is LUMEN_CLI and $1 the script. A pipeline's status is python's, so a JSON parse error
    // fails the assert.
    const auto r = Run("/bin/sh", "sh",
                       {"-c", "\"$0\" info --json f.tif | /usr/bin/python3 -c \"$1\"", LUMEN_CLI, script});
    ASSERT_EQ(r.status, 0) << r.err;
    // Python's json accepts NaN and Infinity literals, so only None here proves nulls were
    // written. The integers also require min, max and mean written without a fraction: 1.0 would
    // print as 1.0.
    EXPECT_EQ(r.out, "1 6 3 3\nNone None None 6\n");
}

TEST_F(ProgramFiles, Bm3dProgressOnATerminalRunsOnceOverAllPages)
{
    // script runs the command under a pseudo-terminal with -q quiet, -e returning the child's
    // status and -c giving the command. Its log goes to /dev/null while the terminal output
    // reaches r.out.
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give bm3d a terminal";
    // Four 48 x 48 pages with page 1 busy, so each page is about a quarter of the work.
    lumen::WriteImage(P("stack.tif"), Stack(48, 48, 4, 1));
    const auto r = Run("/usr/bin/script", "script",
                       {"-qec", std::string(LUMEN_BM3D) + " stack.tif 10 out.tif", "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> shown;
    const std::regex pct("bm3d: +([0-9]+)%");
    // Collects every percentage shown, in the order it appeared.
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), pct); it != std::sregex_iterator(); ++it)
        shown.push_back(std::stoi((*it)[1].str()));
    ASSERT_FALSE(shown.empty()) << r.out;
    // Non-decreasing over all pages, so progress never restarts for a new page.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << r.out;
    EXPECT_EQ(shown.back(), 100);
    // After the first page the figure is near a quarter, not back at the start.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int p) { return p >= 20 && p <= 30; })) << r.out;
}

} // namespace
