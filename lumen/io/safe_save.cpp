#include "lumen/io/detail/safe_save.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::detail {

namespace {

// The name a save replaces: the file a symbolic link leads to, so that the
// link survives the save.
std::string ResolveTarget(const std::string& target)
{
    struct stat lst;
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return target;
    char buf[PATH_MAX];
    std::string path = target;
    // Follow the chain by hand: realpath would fail on a dangling last link,
    // whose target is a fine place to create the file.
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) return path;
        std::string next(buf, static_cast<std::size_t>(n));
        if (next.empty() || next.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    }
    return target;  // a loop: the rename fails on the link itself
}

std::string TempNameBeside(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 200) base.resize(200);  // leaves room for the suffix within NAME_MAX
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed), static_cast<unsigned long>(ts.tv_nsec), attempt);
    return dir + "." + base + suffix;
}

} // namespace

SafeSave::~SafeSave() { Abandon(); }

bool SafeSave::Begin(const std::string& target, SaveMode mode)
{
    Abandon();
    failed_ = false;
    mode_ = mode;
    if (target.empty() || target.back() == '/') {
        errno = target.empty() ? ENOENT : EISDIR;
        return false;
    }
    target_ = mode == SaveMode::Replace ? ResolveTarget(target) : target;
    struct stat st;
    bool keepMode = false;
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {  // never put a file in place of a device or a FIFO
            errno = EINVAL;
            return false;
        }
        if (mode == SaveMode::NoReplace) {
            errno = EEXIST;
            return false;
        }
        keepMode = true;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp_ = TempNameBeside(target_, attempt);
        do {
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0) break;
        if (errno != EEXIST) {
            temp_.clear();
            return false;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return false;
    }
    // A replaced file keeps its permission bits; a new one has the umask's.
    if (keepMode) (void)::fchmod(fd_, st.st_mode & 07777);
    return true;
}

bool SafeSave::Write(const void* data, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        if (fd_ < 0 || failed_) {
            failed_ = true;
            errno = fd_ < 0 ? EBADF : EIO;
            return false;
        }
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            failed_ = true;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool SafeSave::Commit()
{
    if (temp_.empty()) {
        errno = EBADF;
        return false;
    }
    if (failed_) {
        const int err = errno ? errno : EIO;
        Abandon();
        errno = err;
        return false;
    }
    int rc = ::fsync(fd_);
    if (rc != 0 && errno == EINVAL) rc = 0;  // a file system without fsync
    if (rc != 0) {
        Abandon();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        Abandon();
        return false;
    }
    if (mode_ == SaveMode::Replace) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            Abandon();
            return false;
        }
    } else {
        // link() never replaces: it fails with EEXIST when the name is taken.
        if (::link(temp_.c_str(), target_.c_str()) != 0) {
            const int err = errno;
            if (err == EEXIST || ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
                Abandon();
                if (err == EEXIST) errno = EEXIST;
                return false;
            }
            temp_.clear();  // renamed into place
            return true;
        }
        ::unlink(temp_.c_str());
    }
    temp_.clear();
    return true;
}

void SafeSave::Abandon()
{
    const int err = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    errno = err;
}

} // namespace lumen::detail
