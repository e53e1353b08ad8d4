#include "lumen/io/detail/safe_save.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumen/io/save_signals.hpp"

namespace lumen::detail {

namespace {

// The named temporaries of the saves in progress, for a signal handler to
// remove: a slot is claimed (1), filled, then published (2); the handler
// reads only published slots.
constexpr int kSlots = 64;
struct TempSlot {
    std::atomic<int> state{0};
    char name[PATH_MAX];
};
TempSlot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

int RegisterTemp(const std::string& name)
{
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
            g_slots[i].state.store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;  // more saves at once than slots: these are only cleaned up normally
}

void ReleaseTemp(int& slot)
{
    if (slot >= 0) g_slots[slot].state.store(0, std::memory_order_release);
    slot = -1;
}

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

std::string FolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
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

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in `dir`, or -1 when the file system (or /proc, through
// which it is reopened and named) does not allow one.
int OpenUnnamed(const std::string& dir)
{
#ifdef O_TMPFILE
    int fd;
    do {
        fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The name is given through /proc at the end: check now that it works.
    struct stat a, b;
    if (::fstat(fd, &a) != 0 || ::stat(ProcPath(fd).c_str(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)dir;
    return -1;
#endif
}

void SyncFolder(const std::string& dir)
{
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    (void)::fsync(dfd);  // makes the new name durable; failing here loses nothing written
    ::close(dfd);
}

std::atomic<void (*)()> g_cleanup{nullptr};

extern "C" void RemoveTemporariesAndExit(int sig)
{
    if (void (*cleanup)() = g_cleanup.load()) cleanup();
    RemoveUnfinishedSaves();
    ::_exit(128 + sig);
}

} // namespace

void RemoveUnfinishedSaves() noexcept
{
    const int err = errno;
    for (auto& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.name);
    errno = err;
}

SafeSave::~SafeSave() { Abandon(); }

bool SafeSave::Begin(const std::string& target, SaveMode mode, bool unnamed)
{
    Abandon();
    failed_ = false;
    unnamed_ = false;
    keepMode_ = -1;
    mode_ = mode;
    if (target.empty() || target.back() == '/') {
        errno = target.empty() ? ENOENT : EISDIR;
        return false;
    }
    if (target.find('\0') != std::string::npos) {  // the system would see a shorter, other name
        errno = EINVAL;
        return false;
    }
    target_ = mode == SaveMode::Replace ? ResolveTarget(target) : target;
    struct stat st;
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
        keepMode_ = static_cast<int>(st.st_mode & 07777);
    }
    if (unnamed) {
        fd_ = OpenUnnamed(FolderOf(target_));
        if (fd_ >= 0) {
            unnamed_ = true;
            temp_ = ProcPath(fd_);
        }
    }
    for (unsigned attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        temp_ = TempNameBeside(target_, attempt);
        do {
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0) {
            slot_ = RegisterTemp(temp_);
            break;
        }
        if (errno != EEXIST) {
            temp_.clear();
            return false;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return false;
    }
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

// Gives the flushed temporary the target's name; false (errno set) on failure,
// the target then untouched.
bool SafeSave::Place()
{
    if (unnamed_) {
        if (mode_ == SaveMode::NoReplace)  // linkat never replaces: EEXIST when the name is taken
            return ::linkat(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
        // A name beside the target first (a link cannot replace), then the rename.
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const std::string named = TempNameBeside(target_, attempt);
            slot_ = RegisterTemp(named);
            if (::linkat(AT_FDCWD, temp_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                const int err = errno;
                ReleaseTemp(slot_);
                if (err == EEXIST) continue;
                errno = err;
                return false;
            }
            const bool ok = ::rename(named.c_str(), target_.c_str()) == 0;
            const int err = errno;
            if (!ok) ::unlink(named.c_str());
            ReleaseTemp(slot_);
            errno = err;
            return ok;
        }
        errno = EEXIST;
        return false;
    }
    if (mode_ == SaveMode::Replace) return ::rename(temp_.c_str(), target_.c_str()) == 0;
    // link() never replaces: it fails with EEXIST when the name is taken.
    if (::link(temp_.c_str(), target_.c_str()) == 0) {
        ::unlink(temp_.c_str());
        return true;
    }
    const int err = errno;
    if (err != EEXIST && ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    errno = err;
    return false;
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
    // A replaced file keeps its permission bits (set only now, so that a
    // read-only file's temporary stays writable while it is filled); a new
    // one has the umask's.
    if (keepMode_ >= 0) (void)::fchmod(fd_, static_cast<mode_t>(keepMode_));
    int rc = ::fsync(fd_);
    if (rc != 0 && errno == EINVAL) rc = 0;  // a file system without fsync
    if (rc != 0) {
        Abandon();
        return false;
    }
    if (!unnamed_) {
        // Closed before the rename: some file systems report write errors only here.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            Abandon();
            return false;
        }
    }
    if (!Place()) {
        Abandon();
        return false;
    }
    if (fd_ >= 0) ::close(fd_);  // an unnamed temporary: open until it was named
    fd_ = -1;
    ReleaseTemp(slot_);
    temp_.clear();
    unnamed_ = false;
    SyncFolder(FolderOf(target_));
    return true;
}

void SafeSave::Abandon()
{
    const int err = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty() && !unnamed_) ::unlink(temp_.c_str());
    ReleaseTemp(slot_);
    temp_.clear();
    unnamed_ = false;
    errno = err;
}

} // namespace lumen::detail

namespace lumen {

void InstallSaveSignalHandlers(void (*cleanup)())
{
    detail::g_cleanup.store(cleanup);
    struct sigaction sa {};
    sa.sa_handler = detail::RemoveTemporariesAndExit;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored by whoever started the program (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace lumen
