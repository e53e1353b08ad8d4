// Every reader family against names that lead to something other than a
// regular file: a FIFO nobody writes to, a character device (/dev/zero, which
// never ends), a folder. Each load must come back at once with nothing
// loaded; a symbolic link to a regular file must load as the file does. Each
// call runs in a child process with a time limit, so a reader that waits or
// reads without end fails the test instead of stopping it.
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "lumen/lumen.hpp"
#include "lumen_test_support.hpp"
#include "tiff_outputs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lumen;

// Writes a small valid file for the reader.
using Maker = std::function<void(const std::string&)>;
// True when the reader loaded something from `fn`.
using Loader = std::function<bool(const std::string&)>;

struct ReaderCase {
    const char* name;
    Maker make;
    Loader load;
};

F2DTModel<uchar> Gradient(int W, int H)
{
    F2DTModel<uchar> I(W, H);
    for (int i = 0; i < W * H; ++i) I.data[i] = static_cast<uchar>(i * 7);
    return I;
}

void WriteText(const std::string& fn, const std::string& text)
{
    lumen_test::WriteBytes(fn, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<ReaderCase> Readers()
{
    const auto image = [](const std::string& fn) {
        const F2DTModel<uchar> I = Gradient(6, 5);
        ASSERT_TRUE(F2UCToPng(I, I, I, fn));
    };
    const auto stack = [](const std::string& fn) {
        F3DTModel<uchar> V;
        Resize(V, 4, 3, 2);
        for (int i = 0; i < 24; ++i) V.data[i] = static_cast<uchar>(i);
        ASSERT_TRUE(F3UCToTif(V, fn));
    };
    const auto array200 = [](const std::string& fn) {
        std::vector<std::uint8_t> b = {200, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4};
        lumen_test::WriteBytes(fn, b);
    };
    return {
        {"LectureCUR", [](const std::string& fn) { SauvegardeCUR(fn, VD{1, 2}, VD{3, 4}, false); },
         [](const std::string& fn) {
             VD x, y;
             return LectureCUR(fn, x, y) && !x.empty();
         }},
        {"LectureTEXTCUR",
         [](const std::string& fn) { SauvegardeCUR(fn, std::string("label"), 8, 1, 2, 3, 4, 0, 1.0, 2.0, false); },
         [](const std::string& fn) {
             std::vector<std::string> t;
             VD px, py, tt;
             VI ty;
             VUC r, g, b, a;
             LectureTEXTCUR(fn, t, px, py, ty, tt, r, g, b, a);
             return !t.empty();
         }},
        {"LectureARW", [](const std::string& fn) { SauvegardeARW(fn, VD{1, 2, 3}, VD{4, 5, 6}); },
         [](const std::string& fn) {
             VD x, y;
             LectureARW(fn, x, y);
             return !x.empty();
         }},
        {"LectureColonneFromFile", [](const std::string& fn) { WriteText(fn, "[Data]\n1;2\n3;4\n"); },
         [](const std::string& fn) {
             VD x, y;
             return LectureColonneFromFile(fn, 0, x, 1, y, "[Data]", ';') && !x.empty();
         }},
        {"LectureASC",
         [](const std::string& fn) {
             WriteText(fn, "Sampling Rate:\t10\nTotal Data Points:\t2\nX Axis Multiplier:\t1\nY Axis Multiplier:\t1\n"
                           "1\n2\n");
         },
         [](const std::string& fn) {
             VD x, y;
             return LectureASC(fn, x, y) && !y.empty();
         }},
        {"GetBitmap", image, [](const std::string& fn) { return GetBitmap(fn).has_value(); }},
        {"BmpToF2UC", image,
         [](const std::string& fn) {
             F2DTModel<uchar> I;
             try {
                 BmpToF2UC(fn, I);  // false for a grey picture: the planes tell
                 return I.W == 6 && I.H == 5;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"TiffToFDA", stack,
         [](const std::string& fn) {
             lumen_test::TiffOutputs out;
             return out.Read(fn);
         }},
        {"TiffMPToI", stack,
         [](const std::string& fn) {
             int W = 0, H = 0, Z = 0;
             try {
                 return TiffMPToI(fn, W, H, Z) != nullptr;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"LoadF2DT", array200,
         [](const std::string& fn) {
             F2DTModel<uchar> I;
             return LoadF2DT(fn, I);
         }},
        {"LoadF2DT_2 and GetTypeFastDAtA", array200,
         [](const std::string& fn) {
             F2DTModel<uchar> U;
             return LoadF2DT_2(fn, U) && GetTypeFastDAtA(fn) == 200;
         }},
        {"LoadRGBF2UC_1 (streams)",
         [](const std::string& fn) {
             const F2DTModel<uchar> I = Gradient(3, 2);
             ASSERT_TRUE(SaveRGBF2UC_1(I, I, I, fn));
         },
         [](const std::string& fn) {
             F2DTModel<uchar> R, G, B, M;
             return LoadRGBF2UC_1(fn, R, G, B, M);
         }},
        {"RawToV3UC",
         [](const std::string& fn) {
             const V3UC v(2, V2UC(2, VUC{1, 2, 3}));
             ASSERT_TRUE(V3UCToRaw(v, fn, false));
         },
         [](const std::string& fn) { return !RawToV3UC(fn, 3, 2, 2).empty(); }},
    };
}

class NonRegularFiles : public ::testing::Test {
protected:
    lumen_test::TempDir dir_;
};

TEST_F(NonRegularFiles, EveryReaderComesBackAtOnceWithNothingLoaded)
{
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zero = dir_.file("zero");
    fs::create_symlink("/dev/zero", zero);
    const std::string folder = dir_.file("folder");
    fs::create_directory(folder);
    for (const ReaderCase& c : Readers()) {
        SCOPED_TRACE(c.name);
        // The reader works: through a symbolic link to a regular file it loads.
        const std::string real = dir_.file(std::string("real-") + c.name);
        const std::string link = dir_.file(std::string("link-") + c.name);
        c.make(real);
        fs::create_symlink(real, link);
        EXPECT_EQ(lumen_test::InChild([&] { return c.load(link) ? 1 : 0; }), 1);
        for (const std::string& fn : {fifo, zero, folder}) {
            SCOPED_TRACE(fn);
            EXPECT_EQ(lumen_test::InChild([&] { return c.load(fn) ? 1 : 0; }, 20), 0);
        }
    }
}

TEST_F(NonRegularFiles, TextReadersTellAFifoFromAMissingFile)
{
    // A missing curve file is an empty, successful read; a FIFO is a failed one.
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto read = [](const std::string& fn) {
        return lumen_test::InChild([&] {
            V2D x, y;
            return LectureCUR(fn, x, y) ? 1 : 0;
        }, 20);
    };
    EXPECT_EQ(read(dir_.file("missing.cur")), 1);
    EXPECT_EQ(read(fifo), 0);
}

TEST_F(NonRegularFiles, SaversNeverPutAFileInPlaceOfADevice)
{
    // Saving over a FIFO or a device fails and leaves the node as it was.
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string null = dir_.file("null");
    fs::create_symlink("/dev/null", null);
    const F2DTModel<uchar> I = Gradient(4, 4);
    for (const std::string& fn : {fifo, null}) {
        SCOPED_TRACE(fn);
        EXPECT_EQ(lumen_test::InChild([&] { return F2UCToPng(I, I, I, fn) ? 1 : 0; }, 20), 0);
        EXPECT_EQ(lumen_test::InChild([&] { return SaveRGBF2UC(I, I, I, fn) ? 1 : 0; }, 20), 0);
    }
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(null));
}

} // namespace
