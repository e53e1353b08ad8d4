#include "lumen/denoise/sample_range.hpp"

#include <gtest/gtest.h>

namespace {

// Declared depths of 9 to 16 bits give their own top value; any other depth
// (none, 8 bits or less, more than 16) is taken as 16 bits.
TEST(IntSampleClipHigh, TopValueOfTheDeclaredDepth)
{
    const struct {
        int bits;
        double high;
    } cases[] = {{9, 511.0},   {10, 1023.0},  {12, 4095.0},  {14, 16383.0}, {15, 32767.0},
                 {16, 65535.0}, {0, 65535.0},  {-1, 65535.0}, {8, 65535.0},  {17, 65535.0},
                 {32, 65535.0}};
    for (const auto& c : cases) EXPECT_EQ(lumen::IntSampleClipHigh(c.bits), c.high) << c.bits << " bits";
}

} // namespace
