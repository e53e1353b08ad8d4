// Large arrays ask for large pages before their first write, so that filling
// a fresh block of many megabytes takes a few faults instead of one per page.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "lumen/lumen.hpp"

namespace {

std::string FirstLine(const char* path)
{
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

// kB of large pages in the mapping of this process that holds p (smaps), or -1.
long LargePagesKiBAround(const void* p)
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= a && a < hi;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0) return std::stol(line.substr(14));
    }
    return -1;
}

TEST(LargePages, ALargeArrayIsBackedByLargePagesAndKeepsItsValues)
{
    const std::string mode = FirstLine("/sys/kernel/mm/transparent_hugepage/enabled");
    if (mode.empty() || mode.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no transparent large pages here";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators place blocks their own way";
#endif
    lumen::F2DTModel<float> a(2048, 2048);  // 16 MB
    for (int y = 0; y < a.H; ++y)
        for (int x = 0; x < a.W; ++x) a(y, x) = static_cast<float>(y * 2048 + x);
    const long kib = LargePagesKiBAround(a.data + 4 * 1024 * 1024 / 2);
    EXPECT_GE(kib, 2048) << "AnonHugePages of the array's mapping";
    bool same = true;
    for (int y = 0; y < a.H; y += 97)
        for (int x = 0; x < a.W; x += 89) same &= a(y, x) == static_cast<float>(y * 2048 + x);
    EXPECT_TRUE(same);
}

} // namespace
