// Switches the C global locale for the length of a test and restores it.
#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace lumen_test {

class LocaleGuard {
public:
    explicit LocaleGuard(const char* name)
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        EXPECT_TRUE(ok_) << "locale " << name << " is missing: run scripts/setup.sh";
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

} // namespace lumen_test
