// The README's example program: it runs as written, and the README shows it as
// it is in examples/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "lumen/arrays/vector_conversions.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/images/tiff_io.hpp"
#include "lumen_test_support.hpp"

namespace {

// Reads the whole file as raw bytes, so the README comparison below is byte for byte, line endings
// included.
std::string Text(const std::string& fn)
{
    const std::vector<std::uint8_t> bytes = lumen_test::ReadBytes(fn);
    return std::string(bytes.begin(), bytes.end());
}

#ifdef LUMEN_EXAMPLE_AT_A_GLANCE
const std::string kData = LUMEN_TEST_DATA_DIR;

// Quotes the program path so spaces survive the shell and discards stderr. Returns the exit code,
// or -1 when the program did not exit normally, such as when a signal stopped it.
int RunExample(const std::string& args)
{
    const int status = std::system(("\"" LUMEN_EXAMPLE_AT_A_GLANCE "\" " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(AtAGlanceExample, SplitsASixteenBitTiffIntoThreeOrderedClasses)
{
    lumen_test::TempDir dir;
    const std::string in = kData + "/tiff/grey16.tif";
    const std::string out = dir.file("classes.bmp");
    ASSERT_EQ(RunExample(Quoted(in) + " " + Quoted(out)), 0);

    // Gives the reference grey image in the same 8-bit range as the output levels it is compared
    // with.
    const lumen::V2UC grey = lumen::ToV2UC(lumen::TiffToV2I(in));
    lumen::V2UC IM, IR, IG, IB;
    ASSERT_TRUE(lumen::BmpToV2UC(out, IM, IR, IG, IB));
    ASSERT_EQ(lumen::GetH(IR), lumen::GetH(grey));
    ASSERT_EQ(lumen::GetW(IR), lumen::GetW(grey));

    // Each output level gathers a run of grey values: brighter input never
    // lands in a darker class, and a class's level lies among its values.
    std::map<int, std::pair<int, int>> classRange;  // level -> (lowest, highest grey)
    // Sorting by grey (then level) and asking for non-decreasing levels checks that classes are
    // ordered. For example, (40,20),(90,128) passes, but (40,128),(90,20) fails.
    std::vector<std::pair<int, int>> pairs;         // (grey, level)
    for (int y = 0; y < lumen::GetH(grey); ++y)
        for (int x = 0; x < lumen::GetW(grey); ++x) {
            const int g = grey[y][x], level = IR[y][x];
            EXPECT_EQ(IG[y][x], level);
            EXPECT_EQ(IB[y][x], level);
            pairs.emplace_back(g, level);
            // Inserts (g,g) only the first time a level is seen; the next two lines widen that
            // range on later pixels.
            auto [it, fresh] = classRange.try_emplace(level, g, g);
            it->second.first = std::min(it->second.first, g);
            it->second.second = std::max(it->second.second, g);
        }
    EXPECT_EQ(classRange.size(), 3u);
    for (const auto& [level, range] : classRange) {
        EXPECT_GE(level, range.first);
        EXPECT_LE(level, range.second);
    }
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i) EXPECT_LE(pairs[i - 1].second, pairs[i].second);
}

TEST(AtAGlanceExample, RefusesWhatItCannotRead)
{
    lumen_test::TempDir dir;
    const std::string out = dir.file("classes.bmp");
    // An 8-bit TIFF is refused with the same exit code 1 as a missing file, and neither run may
    // leave an output file behind.
    EXPECT_EQ(RunExample(Quoted(kData + "/tiff/grey8.tif") + " " + Quoted(out)), 1);
    EXPECT_EQ(RunExample(Quoted(dir.file("missing.tif")) + " " + Quoted(out)), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Running with no arguments exits with 2, a code distinct from read failures.
    EXPECT_EQ(RunExample(""), 2);
}
#else
TEST(AtAGlanceExample, NotBuilt) { GTEST_SKIP() << "examples are not built (LUMEN_BUILD_EXAMPLES=OFF)"; }
#endif

TEST(AtAGlanceExample, ReadmeShowsTheProgramAsWritten)
{
    const std::string source = Text(LUMEN_SOURCE_DIR "/examples/at_a_glance/main.cpp");
    const std::string readme = Text(LUMEN_SOURCE_DIR "/README.md");
    ASSERT_FALSE(source.empty());
    std::vector<std::string> blocks;
    // Skips the 7 characters of the "```cpp\n" opener. The block runs to the next fence, and the
    // search resumes past that fence. An unclosed fence ends the scan.
    for (std::size_t at = readme.find("```cpp\n"); at != std::string::npos; at = readme.find("```cpp\n", at)) {
        const std::size_t begin = at + 7;
        const std::size_t end = readme.find("```", begin);
        if (end == std::string::npos) break;
        blocks.push_back(readme.substr(begin, end - begin));
        at = end + 3;
    }
    // Equality is exact, so the block must match the source including its final newline.
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), source), blocks.end())
        << "README.md has no ```cpp block equal to examples/at_a_glance/main.cpp";
}

} // namespace
