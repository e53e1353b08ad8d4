// The table mapping takes a vector path for tables of few runs: whatever the
// path, every element must be the table's own value.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumen/measure/detail/level_counts.hpp"

using namespace lumen;
using detail::LevelTable;

namespace {

// A table of `runs` runs of equal values, starting at levels spread over 0..255.
LevelTable TableOfRuns(int runs)
{
    LevelTable t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<uchar>(((v * runs) / 256) * 37 + 11);
    return t;
}

std::vector<uchar> EveryLevel(std::size_t n)
{
    std::vector<uchar> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uchar>(i * 151 + i / 256);
    return v;
}

} // namespace

TEST(MapThroughTable, EveryElementIsTheTableValue)
{
    // 1 and 16 runs take the vector path, 17 and 256 the plain one; lengths
    // leave tails of every size after the last full vector.
    for (int runs : {1, 2, 5, 16, 17, 256}) {
        const LevelTable t = TableOfRuns(runs);
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{65}, std::size_t{1000},
                              std::size_t{300001}}) {
            const std::vector<uchar> in = EveryLevel(n);
            std::vector<uchar> out(n + 1, 0xA5);
            detail::MapThroughTable(in.data(), out.data(), static_cast<std::int64_t>(n), t);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], t[in[i]]) << "runs " << runs << ", n " << n << ", i " << i;
            EXPECT_EQ(out[n], 0xA5) << "written past the end";

            std::vector<uchar> same = in;  // in place
            detail::MapThroughTable(same.data(), same.data(), static_cast<std::int64_t>(n), t);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(same[i], t[in[i]]);
        }
    }
}

TEST(MapThroughTable, RunsAreFoundAtTheirStarts)
{
    LevelTable t{};
    for (int v = 0; v < 256; ++v) t[v] = v < 40 ? 0 : (v < 90 ? 200 : (v == 255 ? 7 : 90));
    const detail::TableSteps s = detail::StepsOf(t);
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s.starts[1], 40);
    EXPECT_EQ(s.starts[2], 90);
    EXPECT_EQ(s.starts[3], 255);
    EXPECT_EQ(s.values[3], 7);
    EXPECT_EQ(detail::StepsOf(TableOfRuns(17)).count, 0);
}
