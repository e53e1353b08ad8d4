// Small helpers shared by the tests: a temporary folder and whole-file I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace lumen_test {

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir()
    {
        // Shared by every TempDir in the process, the counter keeps names distinct even when
        // std::rand repeats, while the pid separates test processes running at once.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("lumen-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(std::rand()));
        // Throws std::filesystem::filesystem_error when the folder cannot be made, so construction
        // fails rather than leaving a path with no folder.
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // This error_code overload does not throw, so a failed removal is ignored instead of
        // escaping the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& fn)
{
    std::ifstream in(fn, std::ios::binary);
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& fn, const std::vector<std::uint8_t>& bytes)
{
    // Truncation replaces earlier contents; failures to open or write go unreported.
    std::ofstream out(fn, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// LUMEN_TEST_DATA_DIR must be defined as a string by the build for this to compile.
inline std::string DataPath(const std::string& rel) { return std::string(LUMEN_TEST_DATA_DIR) + "/" + rel; }

} // namespace lumen_test
