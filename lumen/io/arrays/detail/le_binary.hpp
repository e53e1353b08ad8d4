// Little-endian binary files, internal to the toolkit's file code.
//
// Two families of the same interface:
//  - LEFileReader / LEFileWriter: POSIX descriptors, read-only opens that
//    refuse anything but regular files, writers that either create
//    exclusively or replace, always through a temporary file;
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

#include "lumen/io/detail/regular_file.hpp"
#include "lumen/io/detail/safe_save.hpp"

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
    // Opens fn for reading. Fails on a missing file and on anything that is
    // not a regular file (directories, pipes, devices), without blocking.
    bool Open(const std::string& fn)
    {
        pos_ = 0;
        return file_.Open(fn) == FileOpen::Ok;
    }

    bool IsOpen() const { return file_.IsOpen(); }
    void Close() { file_.Close(); }

    // Bytes between the read position and the end of the file as it was opened.
    std::int64_t Remaining() const { return file_.Size() > pos_ ? file_.Size() - pos_ : 0; }

    // Reads up to n bytes; returns how many were read (fewer at end of file or on error).
    std::size_t ReadBytes(void* dst, std::size_t n)
    {
        auto* p = static_cast<unsigned char*>(dst);
        std::size_t done = 0;
        while (done < n && file_.IsOpen()) {
            const ssize_t r = ::read(file_.Fd(), p + done, std::min(n - done, kLEIOBlock));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<std::size_t>(r);
        }
        pos_ += static_cast<std::int64_t>(done);
        return done;
    }

private:
    RegularFile file_;
    std::int64_t pos_ = 0;
};

// Write access through a descriptor to a temporary beside the file, put in
// place by Close: either as a new file (never touching an existing one) or
// replacing whatever is there. A writer dropped without a successful Close,
// or after a failed write, leaves no trace and the old file untouched.
class LEFileWriter : public LEWriterBase<LEFileWriter> {
public:
    // Creates fn; fails if any file of that name exists, even one created
    // by another process before Close. errno tells why on failure.
    bool CreateNew(const std::string& fn) { return save_.Begin(fn, SaveMode::NoReplace); }
    // Creates fn, replacing an existing file at Close.
    bool CreateReplacing(const std::string& fn) { return save_.Begin(fn, SaveMode::Replace); }

    bool IsOpen() const { return save_.Fd() >= 0; }

    bool WriteBytes(const void* src, std::size_t n) { return save_.Write(src, n); }

    // Flushes, closes and puts the file in place; false (errno set) when any
    // write failed or the system reports a failure.
    bool Close()
    {
        if (save_.TempPath().empty()) return true;
        return save_.Commit();
    }

private:
    SafeSave save_;
};

// Little-endian writes into a save that the caller began and will commit,
// for writers that put more than array data through the same save.
class LESaveWriter : public LEWriterBase<LESaveWriter> {
public:
    explicit LESaveWriter(SafeSave& save) : save_(save) {}
    bool WriteBytes(const void* src, std::size_t n) { return save_.Write(src, n); }

private:
    SafeSave& save_;
};

// ------------------------------------------------------------------ C++ streams

class LEStreamReader : public LEReaderBase<LEStreamReader> {
public:
    // Opens fn for reading in binary mode; only regular files are accepted,
    // and a FIFO or a device is never waited on.
    bool Open(const std::string& fn)
    {
        RegularFile file;
        if (file.Open(fn) != FileOpen::Ok) return false;
        in_.open(file.ReopenPath(), std::ios::in | std::ios::binary);
        if (!in_.is_open()) return false;
        size_ = file.Size();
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

// The stream writes into the same kind of temporary as LEFileWriter.
class LEStreamWriter : public LEWriterBase<LEStreamWriter> {
public:
    // Creates fn in binary mode; fails if a file of that name exists, also
    // one that appears before Close.
    bool CreateNew(const std::string& fn) { return OpenWith(fn, SaveMode::NoReplace); }
    bool CreateReplacing(const std::string& fn) { return OpenWith(fn, SaveMode::Replace); }

    bool IsOpen() const { return out_.is_open(); }

    bool WriteBytes(const void* src, std::size_t n)
    {
        const auto* p = static_cast<const char*>(src);
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(n - done, kLEIOBlock);
            if (!out_.write(p + done, static_cast<std::streamsize>(k))) {
                save_.Fail();
                return false;
            }
            done += k;
        }
        return static_cast<bool>(out_);
    }

    // Flushes, closes and puts the file in place; false when a write, the
    // flush or the final step failed.
    bool Close()
    {
        if (!out_.is_open()) return true;
        out_.flush();
        const bool ok = static_cast<bool>(out_);
        out_.close();
        if (!ok || out_.fail()) save_.Fail();
        return save_.Commit();
    }

private:
    bool OpenWith(const std::string& fn, SaveMode mode)
    {
        if (!save_.Begin(fn, mode)) return false;
        out_.open(save_.TempPath(), std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out_.is_open()) {
            save_.Abandon();
            return false;
        }
        return true;
    }

    SafeSave save_;
    std::ofstream out_;
};

} // namespace lumen::detail
