// Opening files for reading the one way every reader shares: without blocking
// (a FIFO or a device never stalls a load) and only when the name leads to a
// regular file, through any symbolic links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumen::detail {

enum class FileOpen {
    Ok,
    Missing,     // nothing at that name (or a path through a non-folder)
    Folder,      // a folder
    NotRegular,  // a FIFO, a device or a socket
    Failed       // there, but the system refused the open (see Error())
};

// A regular file open for reading (or, with `readWrite`, for reading and
// writing); the descriptor closes with the object.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    RegularFile(RegularFile&& o) noexcept;
    RegularFile& operator=(RegularFile&& o) noexcept;

    FileOpen Open(const std::string& fn, bool readWrite = false);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // errno of the failed open, or EINVAL for a file that is not regular.
    int Error() const { return error_; }
    // Length when it was opened.
    std::int64_t Size() const { return size_; }
    // A name that opens this very file again, for libraries that only take a
    // name; the file cannot be swapped for another in between.
    std::string ReopenPath() const;

    // Reads from the current position to the end of the file into `out`.
    // False on a read error, or when the file holds more than `maxBytes`
    // (nothing beyond that is read).
    bool ReadAll(std::string& out, std::size_t maxBytes = SIZE_MAX);
    bool ReadAll(std::vector<std::uint8_t>& out, std::size_t maxBytes = SIZE_MAX);
    // Up to `n` bytes from `offset`; how many were read.
    std::size_t ReadAt(void* dst, std::size_t n, std::int64_t offset) const;

private:
    int fd_ = -1;
    int error_ = 0;
    std::int64_t size_ = 0;
};

// A regular file (or no file at all) at `fn`, by the rule above: true for a
// regular file, false for anything else or nothing.
bool IsRegularFile(const std::string& fn);

// Opens `fn` for appending, creating it with the usual permissions when it is
// missing; -1 (errno set, EINVAL for a file that is not regular) otherwise.
int OpenRegularForAppend(const std::string& fn);

} // namespace lumen::detail
