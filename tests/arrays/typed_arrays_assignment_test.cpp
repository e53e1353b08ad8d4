// Copy-assignment of the array records when the copy cannot be allocated:
// the target must keep its own block and sizes. This program replaces the
// array form of operator new so that one allocation can be made to fail.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "lumen/arrays/typed_arrays.hpp"

namespace {
bool g_failArrayNew = false;
}

void* operator new[](std::size_t n)
{
    if (g_failArrayNew) {
        g_failArrayNew = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace lumen;

template <class Record>
void Fill(Record& r, std::int64_t n, int base)
{
    for (std::int64_t i = 0; i < n; ++i) r.data[i] = static_cast<int>(base + i);
}

TEST(TypedArraysAssignment, FailedCopyLeavesTheTargetAsItWas)
{
    {
        F2DTModel<int> target(3, 2), source(5, 4);
        Fill(target, 6, 100);
        Fill(source, 20, 0);
        int* const block = target.data;
        g_failArrayNew = true;
        EXPECT_THROW(target = source, std::bad_alloc);
        EXPECT_EQ(target.data, block);
        EXPECT_EQ(target.W, 3);
        EXPECT_EQ(target.H, 2);
        EXPECT_EQ(target.Wstride, 3 * static_cast<int>(sizeof(int)));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(target.data[i], 100 + i);
        // Once memory is there again the assignment copies.
        target = source;
        EXPECT_EQ(target.W, 5);
        EXPECT_EQ(target.H, 4);
        EXPECT_NE(target.data, source.data);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(target.data[i], i);
    }
    {
        F3DTModel<int> target, source;
        Resize(target, 2, 2, 2);
        Resize(source, 3, 3, 3);
        Fill(target, 8, 50);
        Fill(source, 27, 0);
        int* const block = target.data;
        g_failArrayNew = true;
        EXPECT_THROW(target = source, std::bad_alloc);
        EXPECT_EQ(target.data, block);
        EXPECT_EQ(target.W, 2);
        EXPECT_EQ(target.H, 2);
        EXPECT_EQ(target.Z, 2);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(target.data[i], 50 + i);
        target = source;
        EXPECT_EQ(target.Z, 3);
        for (int i = 0; i < 27; ++i) EXPECT_EQ(target.data[i], i);
    }
}

} // namespace
