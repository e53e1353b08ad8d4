// Savers that replace a file, failing midway: a child process writes under a
// file-size limit (SIGXFSZ ignored, so writes past it fail with EFBIG). The
// old file must come through byte for byte with its permission bits, no
// temporary may be left in the folder, and the failure must be reported as
// the saver promises. Without the limit the same savers replace the file.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>

#include "child_process.hpp"
#include "lumen/io/detail/safe_save.hpp"
#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lumen;

// How a saver tells of a failure.
enum class Report { False, RuntimeError, SystemError };

// What the child saw; also its exit code.
enum Outcome : int { kReturnedFalse = 10, kSucceeded = 11, kRuntimeError = 12, kSystemError = 13, kOther = 14 };

// One case per replacing saver. The file name lets the test plant an old file under that name
// beforehand and then check that the folder holds exactly that name. The report field picks which
// Outcome the run under the size limit must end with.
struct SaverCase {
    const char* name;
    std::string file;  // the name written, in the test's folder
    Report report;
    // Saves into the folder; false when the saver returned false.
    std::function<bool(const fs::path& dir)> save;
};

// Pseudo-random bytes: neither PNG nor LZW can shrink them below the limit.
std::vector<uchar> Noise(std::size_t n, unsigned seed)
{
    std::vector<uchar> v(n);
    for (auto& b : v) {
        // A linear congruential step: the unsigned multiply and add wrap modulo 2^32, so a given
        // seed always yields the same bytes. Each run then writes identical output, and the second
        // test can compare two saves byte for byte.
        seed = seed * 1103515245u + 12345u;
        // The shift leaves the top 9 bits of the state, and the cast keeps the low 8 of those, so
        // each byte is bits 23 to 30.
        b = static_cast<uchar>(seed >> 23);
    }
    return v;
}

F2DTModel<uchar> NoisyImage(int W, int H, unsigned seed)
{
    F2DTModel<uchar> I(W, H);
    // The count is computed in size_t so W*H cannot overflow int. The copy needs I.data to hold
    // W*H contiguous bytes.
    const std::vector<uchar> n = Noise(static_cast<std::size_t>(W) * H, seed);
    std::copy(n.begin(), n.end(), I.data);
    return I;
}

template <class T>
F3DTModel<T> NoisyVolume(int W, int H, int Z)
{
    F3DTModel<T> V;
    Resize(V, W, H, Z);
    // Every volume uses seed 7, and each voxel is converted to T, so int and CompX volumes hold
    // values 0 to 255.
    const std::vector<uchar> n = Noise(static_cast<std::size_t>(W) * H * Z, 7);
    for (std::size_t i = 0; i < n.size(); ++i) V.data[i] = static_cast<T>(n[i]);
    return V;
}

V2UC NoisyPlane(int W, int H, unsigned seed)
{
    const std::vector<uchar> n = Noise(static_cast<std::size_t>(W) * H, seed);
    V2UC P(static_cast<std::size_t>(H));
    // Row y takes noise bytes y*W up to (y+1)*W, so P[y][x] equals n[y*W + x].
    for (int y = 0; y < H; ++y) P[y].assign(n.begin() + y * W, n.begin() + (y + 1) * W);
    return P;
}

VD Ramp(std::size_t n)
{
    VD v(n);
    // Each value has many fractional digits, which makes every written text line long. The
    // 4000-point lists used below are meant to carry the curve files well past the size limit.
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.123456789 * static_cast<double>(i);
    return v;
}

std::string At(const fs::path& dir, const std::string& name) { return (dir / name).string(); }

std::vector<SaverCase> ReplacingSavers()
{
    // A single grey plane is already 19200 bytes, above the 16384-byte limit used in the first
    // test.
    const int W = 160, H = 120;  // about 57 KB of pixels, far above the limit
    return {
        {"F2UCToPng", "a.png", Report::False,
         [=](const fs::path& d) {
             const auto I = NoisyImage(W, H, 1);
             // The third plane gets another seed, so the three colour planes are not all equal.
             return F2UCToPng(I, I, NoisyImage(W, H, 2), At(d, "a.png"));
         }},
        {"F2UCToBmp", "a.bmp", Report::False,
         [=](const fs::path& d) { return F2UCToBmp(NoisyImage(W, H, 1), At(d, "a.bmp")); }},
        {"F2UCToBmp colour", "a.bmp", Report::False,
         [=](const fs::path& d) {
             const auto I = NoisyImage(W, H, 3);
             return F2UCToBmp(I, I, I, At(d, "a.bmp"));
         }},
        {"V2UCToBmp", "a.bmp", Report::False,
         [=](const fs::path& d) { return V2UCToBmp(NoisyPlane(W, H, 4), At(d, "a.bmp")); }},
        {"V3UCToBmpList", "plane0000.bmp", Report::False,
         [=](const fs::path& d) {
             // The volume holds one plane, and the case's file field names the single file it is
             // expected to leave in d.
             return V3UCToBmpList(V3UC{NoisyPlane(W, H, 5)}, At(d, "anything"), "plane");
         }},
        {"F2UCToTif", "a.tif", Report::RuntimeError,
         [=](const fs::path& d) { return F2UCToTif(NoisyImage(W, H, 1), At(d, "a.tif")); }},
        {"F2UCToTif colour", "a.tif", Report::False,
         [=](const fs::path& d) {
             const auto I = NoisyImage(W, H, 6);
             return F2UCToTif(I, NoisyImage(W, H, 7), I, At(d, "a.tif"));
         }},
        {"F2FToTif", "a.tif", Report::RuntimeError,
         [=](const fs::path& d) {
             F2DTModel<float> F(W, H);
             const auto n = Noise(static_cast<std::size_t>(W) * H, 8);
             // The values run from 0 to 127.5 in steps of 0.5.
             for (int i = 0; i < W * H; ++i) F.data[i] = static_cast<float>(n[i]) * 0.5f;
             return F2FToTif(F, At(d, "a.tif"));
         }},
        {"F3UCToTif", "a.tif", Report::RuntimeError,
         [=](const fs::path& d) { return F3UCToTif(NoisyVolume<uchar>(64, 64, 4), At(d, "a.tif")); }},
        {"F3IToTif", "a.tif", Report::RuntimeError,
         [=](const fs::path& d) { return F3IToTif(NoisyVolume<int>(64, 64, 4), At(d, "a.tif")); }},
        {"V3UCToTiffMP", "a.tif", Report::RuntimeError,
         [=](const fs::path& d) { return V3UCToTiffMP(V3UC{NoisyPlane(W, H, 1), NoisyPlane(W, H, 2)}, At(d, "a.tif")); }},
        {"SaveRGBF2UC", "a.dat", Report::False,
         [=](const fs::path& d) {
             const auto I = NoisyImage(W, H, 9);
             return SaveRGBF2UC(I, I, I, At(d, "a.dat"));
         }},
        {"SaveRGBF3UC", "a.dat", Report::False,
         [=](const fs::path& d) {
             const auto V = NoisyVolume<uchar>(64, 64, 4);
             return SaveRGBF3UC(V, V, V, At(d, "a.dat"));
         }},
        {"SaveF3CX", "a.dat", Report::False,
         [=](const fs::path& d) { return SaveF3CX(NoisyVolume<CompX>(32, 32, 4), At(d, "a.dat")); }},
        {"V3UCToRaw", "a.raw", Report::SystemError,
         [=](const fs::path& d) { return V3UCToRaw(V3UC{NoisyPlane(W, H, 1)}, At(d, "a.raw"), false); }},
        {"SauvegardeCUR", "a.cur", Report::SystemError,
         [](const fs::path& d) {
             // These savers return nothing, so the lambda returns true. A failure can only come
             // out as an exception, which RunSaver turns into an Outcome.
             SauvegardeCUR(At(d, "a.cur"), Ramp(4000), Ramp(4000), false);
             return true;
         }},
        {"SauvegardeForceDotCUR", "a.cur", Report::SystemError,
         [](const fs::path& d) {
             SauvegardeForceDotCUR(At(d, "a.cur"), Ramp(4000), Ramp(4000), false);
             return true;
         }},
        {"SauvegardeCUR title", "a.cur", Report::SystemError,
         [](const fs::path& d) {
             // A 40000-character title alone is far past the limit.
             SauvegardeCUR(At(d, "a.cur"), std::string(40000, 't'), false);
             return true;
         }},
        {"SauvegardeARW", "a.arw", Report::SystemError,
         [](const fs::path& d) {
             SauvegardeARW(At(d, "a.arw"), Ramp(4000), Ramp(4000));
             return true;
         }},
    };
}

// Maps one save to an Outcome, which the child uses as its exit code. std::system_error derives
// from std::runtime_error, so it must be caught first; in the other order every system error would
// be reported as kRuntimeError.
int RunSaver(const SaverCase& c, const fs::path& dir)
{
    try {
        return c.save(dir) ? kSucceeded : kReturnedFalse;
    } catch (const std::system_error&) {
        return kSystemError;
    } catch (const std::runtime_error&) {
        return kRuntimeError;
    } catch (...) {
        return kOther;
    }
}

std::set<std::string> Names(const fs::path& dir)
{
    std::set<std::string> names;
    // Only the entries directly in dir, kept as bare file names; the set makes comparisons
    // independent of listing order.
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// 14 known bytes planted as the previous file, so that any change to it, however partial, shows in
// a byte-for-byte comparison.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'g', 'o', 'o', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

TEST(SafeSave, WriteFailingMidwayKeepsTheOldFileAndLeavesNoTemporary)
{
    constexpr rlim_t kLimit = 16 * 1024;
    for (const SaverCase& c : ReplacingSavers()) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so a temporary left by one case cannot be blamed on the
        // next.
        lumen_test::TempDir dir;
        const std::string target = dir.file(c.file);
        lumen_test::WriteBytes(target, kOld);
        // 0640 is not what the umask would give a new file, so finding it afterwards proves the
        // old file itself survived.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        // The saver runs in a child under the file-size limit, so only its own writes fail; the
        // parent's checks below run unlimited.
        const int outcome = lumen_test::InChild([&] { return RunSaver(c, dir.path()); }, 60, kLimit);
        switch (c.report) {
        case Report::False: EXPECT_EQ(outcome, kReturnedFalse); break;
        case Report::SystemError: EXPECT_EQ(outcome, kSystemError); break;
        case Report::RuntimeError:  // std::system_error is one too
            EXPECT_TRUE(outcome == kRuntimeError || outcome == kSystemError) << outcome;
            break;
        }
        EXPECT_EQ(lumen_test::ReadBytes(target), kOld);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // Any temporary left behind would show up here as a second name.
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{c.file});
    }
}

TEST(SafeSave, WithoutALimitTheSameSaversReplaceTheFileKeepingItsModeAndLinks)
{
    // The umask can only be read by setting it. This sets 022, takes the old mask, and the next
    // line restores it; with a mask of 022 a new file is expected to get 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const SaverCase& c : ReplacingSavers()) {
        SCOPED_TRACE(c.name);
        lumen_test::TempDir dir;
        // A new file takes the umask's permissions.
        EXPECT_EQ(RunSaver(c, dir.path()), kSucceeded);
        const std::string target = dir.file(c.file);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
        const std::vector<std::uint8_t> first = lumen_test::ReadBytes(target);
        // Proves the saver wrote real content, which serves as the reference for the replacement
        // below.
        EXPECT_GT(first.size(), kOld.size());

        // An existing file, reached through a symbolic link, is replaced; the
        // link stays a link and the file keeps its mode.
        const std::string real = dir.file("real-" + c.file);
        // The fresh output is moved aside so that target can become a link to it.
        fs::rename(target, real);
        lumen_test::WriteBytes(real, kOld);
        ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        fs::create_symlink(real, target);
        EXPECT_EQ(RunSaver(c, dir.path()), kSucceeded);
        EXPECT_TRUE(fs::is_symlink(target));
        // The same seeds give the same bytes, so the replacement written through the link must
        // equal the first save.
        EXPECT_EQ(lumen_test::ReadBytes(real), first);
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Exactly the link and its target remain: the save wrote through the link instead of
        // putting a file in its place.
        EXPECT_EQ(Names(dir.path()), (std::set<std::string>{c.file, "real-" + c.file}));
    }
}

TEST(SafeSave, NeverOverwritingSaversLeaveNoPartialFile)
{
    // 100000 bytes of value 3; the check at the end confirms the saved file still exceeds 16 KiB.
    FDTModel<uchar> line(100000);
    std::fill_n(line.data, 100000, uchar(3));
    const F2DTModel<uchar> I = NoisyImage(160, 120, 1);
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> save;
    };
    // Savers that refuse to write over an existing name.
    const Case cases[] = {
        {"SaveFUC", [&](const std::string& fn) { return SaveFUC(line, fn); }},
        {"SaveRGBF2UC_1", [&](const std::string& fn) { return SaveRGBF2UC_1(I, I, I, fn); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumen_test::TempDir dir;
        const std::string fn = dir.file("new.dat");
        // Failing midway: no file at all, not a fragment.
        EXPECT_EQ(lumen_test::InChild([&] { return c.save(fn) ? 1 : 0; }, 60, 16 * 1024), 0);
        EXPECT_TRUE(fs::is_empty(dir.path()));
        // Complete: the file is there; a second save refuses and keeps it.
        ASSERT_TRUE(c.save(fn));
        const std::vector<std::uint8_t> saved = lumen_test::ReadBytes(fn);
        // The saved file is overwritten with kOld, so a refusal can be seen to leave it untouched.
        lumen_test::WriteBytes(fn, kOld);
        EXPECT_FALSE(c.save(fn));
        EXPECT_EQ(lumen_test::ReadBytes(fn), kOld);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"new.dat"});
        // The complete file is larger than the limit, which shows the limited run really was cut
        // short midway.
        EXPECT_GT(saved.size(), 16u * 1024u);
    }
}

// ---------------------------------------------------------------- the save itself

using lumen::detail::SafeSave;
using lumen::detail::SaveMode;

TEST(SafeSave, NeverOpensOrReplacesAFifoADeviceOrANameWithANul)
{
    lumen_test::TempDir dir;
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.file("null.png"));
    lumen_test::WriteBytes(dir.file("victim.txt"), kOld);
    // The last argument of Begin selects an unnamed temporary; both kinds must refuse these names.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        for (const std::string& name : {fifo, dir.file("null.png")}) {
            SafeSave save;
            // A FIFO without a reader would block an open: this returns at once.
            EXPECT_FALSE(save.Begin(name, SaveMode::Replace, unnamed));
            // Refusals report EINVAL through errno.
            EXPECT_EQ(errno, EINVAL);
        }
        SafeSave save;
        // A NUL inside the name would cut it short at victim.txt in a C call, so Begin must refuse
        // the whole name and leave victim.txt as it was.
        EXPECT_FALSE(save.Begin(dir.file("victim.txt") + std::string(1, '\0') + ".png", SaveMode::Replace, unnamed));
        EXPECT_EQ(errno, EINVAL);
        struct stat st;
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_TRUE(fs::is_symlink(dir.file("null.png")));
        EXPECT_EQ(lumen_test::ReadBytes(dir.file("victim.txt")), kOld);
        // Nothing new was created in either mode.
        EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"pipe.png", "null.png", "victim.txt"}));
    }
}

TEST(SafeSave, AnUnnamedTemporaryLeavesNothingEvenWhenTheProcessIsKilled)
{
    lumen_test::TempDir dir;
    const std::string target = dir.file("a.dat");
    lumen_test::WriteBytes(target, kOld);
    {
        SafeSave probe;
        ASSERT_TRUE(probe.Begin(target, SaveMode::Replace));
        // Unnamed() tells whether Begin obtained an unnamed temporary; everything below depends on
        // one, so the test is skipped without it.
        if (!probe.Unnamed()) GTEST_SKIP() << "no O_TMPFILE on this file system";
        // While it is written, the folder shows only the old file.
        ASSERT_TRUE(probe.Write("new", 3));
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.dat"});
        // Libraries that write by name reach it through TempPath.
        const int fd = ::open(probe.TempPath().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "er", 2), 2);
        ::close(fd);
        ASSERT_TRUE(probe.Commit());
        EXPECT_EQ(lumen_test::ReadBytes(target), (std::vector<std::uint8_t>{'n', 'e', 'w', 'e', 'r'}));
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.dat"});
    }
    lumen_test::WriteBytes(target, kOld);
    // SIGKILL cannot be caught, so no cleanup code runs in the child. The old file must survive,
    // and the folder must hold nothing else.
    const int outcome = lumen_test::InChild([&] {
        SafeSave save;
        if (!save.Begin(target, SaveMode::Replace) || !save.Write("half", 4)) return 1;
        ::raise(SIGKILL);
        return 2;
    });
    // InChild reports death by a signal as 1000 plus the signal number. A result of 1 would mean
    // Begin or Write failed, and 2 would mean raise returned.
    EXPECT_EQ(outcome, 1000 + SIGKILL);
    EXPECT_EQ(lumen_test::ReadBytes(target), kOld);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.dat"});

    // Never replacing: an unnamed temporary gets the name only if it is free.
    SafeSave fresh;
    ASSERT_TRUE(fresh.Begin(dir.file("b.dat"), SaveMode::NoReplace));
    ASSERT_TRUE(fresh.Write("bb", 2));
    // Another writer takes the name between Begin and Commit.
    lumen_test::WriteBytes(dir.file("b.dat"), kOld);  // taken meanwhile
    // Commit must then fail with EEXIST instead of overwriting the newcomer's file.
    EXPECT_FALSE(fresh.Commit());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(lumen_test::ReadBytes(dir.file("b.dat")), kOld);
}

TEST(SafeSave, AReadOnlyFileIsReplacedByAReadOnlyFileEvenWhenALibraryWritesByName)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        lumen_test::TempDir dir;
        const std::string target = dir.file("a.dat");
        lumen_test::WriteBytes(target, kOld);
        // The target is read-only for everyone.
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        SafeSave save;
        ASSERT_TRUE(save.Begin(target, SaveMode::Replace, unnamed));
        // This open must succeed, so the temporary stays writable while it is written, yet after
        // Commit the target has the old 0444 mode.
        const int fd = ::open(save.TempPath().c_str(), O_WRONLY | O_TRUNC);  // as libtiff or a stream does
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        ::close(fd);
        ASSERT_TRUE(save.Commit());
        EXPECT_EQ(lumen_test::ReadBytes(target), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
}

TEST(SafeSave, InterruptedProgramsRemoveTheirNamedTemporariesAndExitWith128PlusTheSignal)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        for (const bool unnamed : {false, true}) {
            SCOPED_TRACE(std::to_string(sig) + (unnamed ? " unnamed" : " named"));
            lumen_test::TempDir dir;
            const std::string target = dir.file("a.dat");
            lumen_test::WriteBytes(target, kOld);
            const int outcome = lumen_test::InChild([&] {
                // Restores the default disposition before the save handlers are installed, so the
                // handlers, not an inherited setting, decide how the child ends.
                std::signal(sig, SIG_DFL);
                lumen::InstallSaveSignalHandlers();
                // Two saves are open at once, a replacement of a.dat and a new b.dat, and the
                // handler must clean up after both.
                SafeSave one, two;
                if (!one.Begin(target, SaveMode::Replace, unnamed) || !one.Write("half", 4)) return 1;
                if (!two.Begin(dir.file("b.dat"), SaveMode::NoReplace, unnamed)) return 1;
                // The named temporaries are really there until the signal.
                if (!unnamed && Names(dir.path()).size() != 3) return 3;
                ::raise(sig);
                return 2;
            });
            // The handler ends the process with exit code 128 plus the signal number.
            EXPECT_EQ(outcome, 128 + sig);
            EXPECT_EQ(lumen_test::ReadBytes(target), kOld);
            // b.dat was never committed, so it must not exist, and no temporary may remain.
            EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.dat"});
        }
    }
}

} // namespace
