#include "lumen/io/detail/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::detail {

namespace {

int OpenRetrying(const char* fn, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(fn, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Clears O_NONBLOCK once the file is known to be regular: reads then behave
// as usual should the file sit on a file system that honours the flag.
void MakeBlocking(int fd)
{
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

template <class Buffer>
bool ReadAllInto(int fd, Buffer& out, std::size_t maxBytes, std::int64_t sizeHint)
{
    // One block for a file whose size is known, instead of growing it (and
    // copying it over) as the reads come in; the reads go straight into it.
    if (sizeHint > 0 && static_cast<std::uint64_t>(sizeHint) < maxBytes)
        out.reserve(out.size() + static_cast<std::size_t>(sizeHint) + 1);
    char buf[65536];
    for (;;) {
        const std::size_t room = maxBytes - std::min(maxBytes, out.size());
        // One byte more than the room tells a file that is too long.
        const std::size_t limit = room == SIZE_MAX ? room : room + 1;
        const std::size_t spare = out.capacity() - out.size();
        ssize_t n;
        if (spare >= 4096) {
            const std::size_t at = out.size();
            const std::size_t want = std::min(spare, limit);
            out.resize(at + want);
            n = ::read(fd, out.data() + at, want);
            out.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        } else {
            n = ::read(fd, buf, std::min(sizeof buf, limit));
            if (n > 0) out.insert(out.end(), buf, buf + n);
        }
        if (n > 0) {
            if (static_cast<std::size_t>(n) > room) {
                errno = EFBIG;
                return false;
            }
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

RegularFile::~RegularFile() { Close(); }

RegularFile::RegularFile(RegularFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), error_(o.error_), size_(o.size_)
{
}

RegularFile& RegularFile::operator=(RegularFile&& o) noexcept
{
    if (this != &o) {
        Close();
        fd_ = std::exchange(o.fd_, -1);
        error_ = o.error_;
        size_ = o.size_;
    }
    return *this;
}

void RegularFile::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FileOpen RegularFile::Open(const std::string& fn, bool readWrite)
{
    Close();
    error_ = 0;
    size_ = 0;
    if (fn.empty()) {
        error_ = ENOENT;
        return FileOpen::Missing;
    }
    const int fd =
        OpenRetrying(fn.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = errno;
        if (error_ == ENOENT || error_ == ENOTDIR) return FileOpen::Missing;
        if (error_ == EISDIR) return FileOpen::Folder;
        // A folder opened for writing fails with EISDIR above; a folder we may
        // not read still is a folder.
        struct stat st;
        if (::stat(fn.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FileOpen::Folder;
        return FileOpen::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return FileOpen::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = EINVAL;
        return S_ISDIR(st.st_mode) ? FileOpen::Folder : FileOpen::NotRegular;
    }
    MakeBlocking(fd);
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    return FileOpen::Ok;
}

std::string RegularFile::ReopenPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool RegularFile::ReadAll(std::string& out, std::size_t maxBytes)
{
    return ReadAllInto(fd_, out, maxBytes, size_);
}

bool RegularFile::ReadAll(std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    return ReadAllInto(fd_, out, maxBytes, size_);
}

std::size_t RegularFile::ReadAt(void* dst, std::size_t n, std::int64_t offset) const
{
    auto* p = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

bool IsRegularFile(const std::string& fn)
{
    RegularFile f;
    switch (f.Open(fn)) {
    case FileOpen::Ok: return true;
    case FileOpen::Failed: {
        // There but not readable by us (permissions): still a regular file.
        struct stat st;
        return ::stat(fn.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    default: return false;
    }
}

int OpenRegularForAppend(const std::string& fn)
{
    const int fd = OpenRetrying(fn.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int err = stated ? EINVAL : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    MakeBlocking(fd);
    return fd;
}

} // namespace lumen::detail
