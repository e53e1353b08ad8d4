/*
 * Checks that placing the real part of a complex image directly gives, pixel for pixel, the same
 * result as taking the real part with GetRe and placing that with MiseAEchelle, over three
 * placements.
 */
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "lumen/arrays/conversions.hpp"
#include "lumen/geometry/detail/real_part_scaling.hpp"
#include "lumen/geometry/scaling.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Filled;

TEST(RealPartScaling, RealPartPlacementEqualsTheFullCopy)
{
    // Placing the real part directly must equal GetRe then MiseAEchelle,
    // including NaN, 64 and values that are lifted.
    F2DTModel<CompX> C(23, 17);
    for (int i = 0; i < 23 * 17; ++i) C(i) = CompX(i % 5 == 0 ? 64.0 : i * 0.37 - 20, -i);
    C(3) = CompX(std::numeric_limits<double>::quiet_NaN(), 0);
    F2DTModel<double> re, a = Filled<double>(40, 30, -1), b = Filled<double>(40, 30, -1);
    GetRe(C, re);
    int lifted = 0;
    for (auto [X, Y, Wn, Hn] : {std::tuple{0, 0, 23, 17}, std::tuple{-5, 3, 50, 9}, std::tuple{7, -2, 0, -2}}) {
        MiseAEchelle<double>(re, a, X, Y, Wn, Hn, 0, -1, 0, -1, 64.0);
        detail::MiseAEchelleRealPart(C, b, X, Y, Wn, Hn, 0, -1, 0, -1, 64.0);
        for (int i = 0; i < 40 * 30; ++i) {
            // NaN compares unequal to itself, so a NaN in a must be matched by a NaN in b instead
            // of by equality.
            if (a(i) != a(i))
                ASSERT_NE(b(i), b(i)) << i;
            else
                ASSERT_EQ(a(i), b(i)) << i;
            // Counts pixels holding 65, the lifted form of 64, across all placements.
            lifted += a(i) == 65.0;
        }
    }
    EXPECT_GT(lifted, 0) << "the fixture must place a value of 64";
}

} // namespace
