// Little-endian binary files, internal to the toolkit's file code.
//
// Two families of the same interface:
//  - LEFileReader / LEFileWriter: POSIX descriptors, read-only opens that
//    refuse anything but regular files, writers that either create
//    exclusively or replace;
//  - LEStreamReader / LEStreamWriter: the same over standard C++ file streams.
// Both read and write whole blocks straight into or out of the caller's
// elements; values are stored little-endian whatever the host, with a byte
// swap on big-endian hosts. Every object closes its file when it goes away.
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::detail {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

constexpr std::uint32_t LEByteSwap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr std::uint64_t LEByteSwap64(std::uint64_t v)
{
    return (static_cast<std::uint64_t>(LEByteSwap32(static_cast<std::uint32_t>(v))) << 32) |
           LEByteSwap32(static_cast<std::uint32_t>(v >> 32));
}
static_assert(LEByteSwap32(0x01020304u) == 0x04030201u);
static_assert(LEByteSwap64(0x0102030405060708ull) == 0x0807060504030201ull);

// The 32-bit signed integer stored little-endian in b[0..3].
constexpr std::int32_t LEInt32FromBytes(const unsigned char* b)
{
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// Element types stored as they are in memory on a little-endian host.
template <class T>
inline constexpr bool kLEPlainElement =
    std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);

// Converts n elements in place between host order and little-endian order
// (the same operation both ways). Nothing to do on a little-endian host.
// Host is a parameter only so that the big-endian path can be exercised
// anywhere; callers leave it at the native order.
template <class T, std::endian Host = std::endian::native>
void LESwapInPlace(T* p, std::size_t n)
{
    static_assert(kLEPlainElement<T>);
    if constexpr (Host == std::endian::big && sizeof(T) > 1) {
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (sizeof(T) == 4) {
                std::uint32_t u;
                std::memcpy(&u, p + i, 4);
                u = LEByteSwap32(u);
                std::memcpy(p + i, &u, 4);
            } else {
                std::uint64_t u;
                std::memcpy(&u, p + i, 8);
                u = LEByteSwap64(u);
                std::memcpy(p + i, &u, 8);
            }
        }
    } else {
        (void)p;
        (void)n;
    }
}

// Bytes moved per system call or stream call.
inline constexpr std::size_t kLEIOBlock = std::size_t(1) << 28;
// Elements per pass when a block has to be staged (byte swaps, split planes).
inline constexpr std::size_t kLEStageElements = std::size_t(1) << 16;

// Common element-level operations over a byte-level backend.
template <class Derived>
class LEReaderBase {
public:
    // Reads n elements into dst; false when the file ends early or reading fails.
    template <class T, std::endian Host = std::endian::native>
    bool ReadArray(T* dst, std::size_t n)
    {
        static_assert(kLEPlainElement<T>);
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
        const std::size_t bytes = n * sizeof(T);
        if (self().ReadBytes(dst, bytes) != bytes) return false;
        LESwapInPlace<T, Host>(dst, n);
        return true;
    }

    bool ReadInt32(std::int32_t& v)
    {
        std::int32_t t;
        if (!ReadArray(&t, 1)) return false;
        v = t;
        return true;
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

template <class Derived>
class LEWriterBase {
public:
    // Writes n elements from src in little-endian order; false on failure.
    template <class T, std::endian Host = std::endian::native>
    bool WriteArray(const T* src, std::size_t n)
    {
        static_assert(kLEPlainElement<T>);
        if constexpr (Host == std::endian::little || sizeof(T) == 1) {
            return self().WriteBytes(src, n * sizeof(T));
        } else {
            std::vector<T> stage(std::min(n, kLEStageElements));
            for (std::size_t done = 0; done < n;) {
                const std::size_t k = std::min(n - done, stage.size());
                std::copy(src + done, src + done + k, stage.begin());
                LESwapInPlace<T, Host>(stage.data(), k);
                if (!self().WriteBytes(stage.data(), k * sizeof(T))) return false;
                done += k;
            }
            return true;
        }
    }

    bool WriteInt32(std::int32_t v) { return WriteArray(&v, 1); }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// ------------------------------------------------------------------ POSIX

// Read-only access to a regular file through a descriptor.
class LEFileReader : public LEReaderBase<LEFileReader> {
public:
    LEFileReader() = default;
    LEFileReader(const LEFileReader&) = delete;
    LEFileReader& operator=(const LEFileReader&) = delete;
    ~LEFileReader() { Close(); }

    // Opens fn for reading. Fails on a missing file and on anything that is
    // not a regular file (directories, pipes, devices), without blocking.
    bool Open(const std::string& fn)
    {
        Close();
        int fd;
        do {
            fd = ::open(fn.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        size_ = static_cast<std::int64_t>(st.st_size);
        pos_ = 0;
        return true;
    }

    bool IsOpen() const { return fd_ >= 0; }

    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Bytes between the read position and the end of the file as it was opened.
    std::int64_t Remaining() const { return size_ > pos_ ? size_ - pos_ : 0; }

    // Reads up to n bytes; returns how many were read (fewer at end of file or on error).
    std::size_t ReadBytes(void* dst, std::size_t n)
    {
        auto* p = static_cast<unsigned char*>(dst);
        std::size_t done = 0;
        while (done < n && fd_ >= 0) {
            const ssize_t r = ::read(fd_, p + done, std::min(n - done, kLEIOBlock));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<std::size_t>(r);
        }
        pos_ += static_cast<std::int64_t>(done);
        return done;
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
};

// Write access through a descriptor, either creating a new file exclusively
// (never touching an existing one) or replacing whatever is there.
class LEFileWriter : public LEWriterBase<LEFileWriter> {
public:
    LEFileWriter() = default;
    LEFileWriter(const LEFileWriter&) = delete;
    LEFileWriter& operator=(const LEFileWriter&) = delete;
    ~LEFileWriter()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    // Creates fn; fails if any file of that name exists, even one created
    // by another process a moment ago. errno tells why on failure.
    bool CreateNew(const std::string& fn) { return OpenWith(fn, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC); }
    // Creates fn, truncating an existing file.
    bool CreateReplacing(const std::string& fn) { return OpenWith(fn, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC); }

    bool IsOpen() const { return fd_ >= 0; }

    bool WriteBytes(const void* src, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(src);
        std::size_t done = 0;
        while (done < n) {
            if (fd_ < 0) return false;
            const ssize_t r = ::write(fd_, p + done, std::min(n - done, kLEIOBlock));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                if (r == 0) errno = EIO;
                return false;
            }
            done += static_cast<std::size_t>(r);
        }
        return true;
    }

    // Closes the file; false (errno set) when the system reports a failure
    // of the last writes at close.
    bool Close()
    {
        if (fd_ < 0) return true;
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    bool OpenWith(const std::string& fn, int flags)
    {
        if (fd_ >= 0) ::close(fd_);
        do {
            fd_ = ::open(fn.c_str(), flags, 0666);
        } while (fd_ < 0 && errno == EINTR);
        return fd_ >= 0;
    }

    int fd_ = -1;
};

// ------------------------------------------------------------------ C++ streams

class LEStreamReader : public LEReaderBase<LEStreamReader> {
public:
    // Opens fn for reading in binary mode; only regular files are accepted.
    bool Open(const std::string& fn)
    {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(fn, ec)) return false;
        in_.open(fn, std::ios::in | std::ios::binary);
        if (!in_.is_open()) return false;
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        in_.seekg(0, std::ios::beg);
        if (!in_ || end < 0) {
            in_.close();
            return false;
        }
        size_ = static_cast<std::int64_t>(end);
        pos_ = 0;
        return true;
    }

    bool IsOpen() const { return in_.is_open(); }
    void Close() { in_.close(); }
    std::int64_t Remaining() const { return size_ > pos_ ? size_ - pos_ : 0; }

    std::size_t ReadBytes(void* dst, std::size_t n)
    {
        auto* p = static_cast<char*>(dst);
        std::size_t done = 0;
        while (done < n && in_) {
            in_.read(p + done, static_cast<std::streamsize>(std::min(n - done, kLEIOBlock)));
            const std::streamsize got = in_.gcount();
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        pos_ += static_cast<std::int64_t>(done);
        return done;
    }

private:
    std::ifstream in_;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
};

class LEStreamWriter : public LEWriterBase<LEStreamWriter> {
public:
    // Creates fn in binary mode; fails if a file of that name exists
    // (exclusive creation, so a file appearing meanwhile is not truncated).
    bool CreateNew(const std::string& fn)
    {
#if defined(__cpp_lib_ios_noreplace)
        out_.open(fn, std::ios::out | std::ios::binary | std::ios::noreplace);
#elif defined(__GLIBCXX__)
        out_.open(fn, std::ios::out | std::ios::binary | std::ios_base::__noreplace);
#else
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(fn, ec))) return false;
        out_.open(fn, std::ios::out | std::ios::binary);
#endif
        return out_.is_open();
    }
    bool CreateReplacing(const std::string& fn)
    {
        out_.open(fn, std::ios::out | std::ios::binary | std::ios::trunc);
        return out_.is_open();
    }

    bool IsOpen() const { return out_.is_open(); }

    bool WriteBytes(const void* src, std::size_t n)
    {
        const auto* p = static_cast<const char*>(src);
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(n - done, kLEIOBlock);
            if (!out_.write(p + done, static_cast<std::streamsize>(k))) return false;
            done += k;
        }
        return static_cast<bool>(out_);
    }

    // Flushes and closes; false when a write or the flush failed.
    bool Close()
    {
        if (!out_.is_open()) return true;
        out_.flush();
        const bool ok = static_cast<bool>(out_);
        out_.close();
        return ok && !out_.fail();
    }

private:
    std::ofstream out_;
};

} // namespace lumen::detail
