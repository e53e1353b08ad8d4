/*
 * Reads parameter values out of pugixml trees and answers questions about a file on disk. The tag
 * readers take the first element GetTag finds by a full subtree walk, read its attribute as text
 * and hand that text to the numtext parsers, so a missing element or attribute arrives as "" and
 * ends as 0, 0.0 or false. Each file query first passes the name through CheckPath, which throws
 * filesystem_error for an ill-formed name. ReadStamp sorts the outcome of stat into Read, Missing
 * or Failed, and GetFileDate and FileDateOK each map those three to their own result.
 */
#include "lumen/params/xml_params.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumen/params/number_text.hpp"

namespace lumen {

namespace {

// Collects the elements of one name in document order.
class TagCollector : public pugi::xml_tree_walker {
public:
    // Only references are kept, so the name and the output vector must outlive the traversal;
    // GetTag keeps both on its own stack for the whole walk.
    TagCollector(const std::string& name, std::vector<pugi::xml_node>& out) : name_(name), out_(out) {}
    bool for_each(pugi::xml_node& node) override
    {
        // Matching is an exact, case-sensitive comparison of the std::string with the node's C
        // string, and text, comment and other non-element nodes are skipped. Returning true keeps
        // the walk going through the whole subtree.
        if (node.type() == pugi::node_element && name_ == node.name()) out_.push_back(node);
        return true;
    }

private:
    const std::string& name_;
    std::vector<pugi::xml_node>& out_;
};

// Collects every match and then keeps only the front one; with no match the null node it returns
// makes GetAttribute give "".
pugi::xml_node FirstTag(const pugi::xml_node& doc, const std::string& TagName)
{
    const std::vector<pugi::xml_node> tags = GetTag(doc, TagName);
    return tags.empty() ? pugi::xml_node() : tags.front();
}

[[noreturn]] void ThrowBadPath(const char* what, const std::string& fn, std::errc code)
{
    // The message is the caller's function name, so the error tells which query refused the name.
    throw std::filesystem::filesystem_error(what, std::filesystem::path(fn), std::make_error_code(code));
}

// A name the file system cannot take at all is the caller's error.
void CheckPath(const char* what, const std::string& fn)
{
    // A NUL would cut the name short at c_str() and so name another file; both it and the empty
    // name count as invalid_argument.
    if (fn.empty() || fn.find('\0') != std::string::npos) ThrowBadPath(what, fn, std::errc::invalid_argument);
    // The check uses >= so that the terminating NUL added by c_str() also fits within PATH_MAX.
    if (fn.size() >= PATH_MAX) ThrowBadPath(what, fn, std::errc::filename_too_long);
}

std::string CheckedName(const char* what, const char* fn)
{
    // A null pointer is reported with an empty path, since there is no name to show.
    if (fn == nullptr) ThrowBadPath(what, std::string(), std::errc::invalid_argument);
    return std::string(fn);
}

FileDate FromTimespec(const timespec& ts)
{
    // Ticks of 100 ns since 1970, the system_clock epoch: seconds times 10^7 plus the nanoseconds
    // divided by 100, truncated. For example, tv_sec 1 and tv_nsec 250 give 10000002 ticks.
    return FileDate(FileTicks(static_cast<std::int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100));
}

enum class StampStatus { Read, Missing, Failed };

// Reads the last-write time; a component name too long for the file system
// is an ill-formed path and throws.
StampStatus ReadStamp(const char* what, const std::string& fn, FileDate& stamp)
{
    CheckPath(what, fn);
    struct stat st;
    // st_mtim is the last-modification time, with nanosecond resolution.
    if (::stat(fn.c_str(), &st) == 0) {
        stamp = FromTimespec(st.st_mtim);
        return StampStatus::Read;
    }
    // errno is saved before anything else runs, since any later call may overwrite it.
    const int err = errno;
    // CheckPath only bounds the whole length; a single component that is too long is reported here
    // by stat and throws instead of counting as a missing file.
    if (err == ENAMETOOLONG) ThrowBadPath(what, fn, std::errc::filename_too_long);
    // ENOTDIR means some leading part of the path is not a directory, so the file cannot exist
    // there either.
    if (err == ENOENT || err == ENOTDIR) return StampStatus::Missing;
    // Every other error, such as no search rights on a folder or an input/output error, is Failed.
    return StampStatus::Failed;
}

} // namespace

std::vector<pugi::xml_node> GetTag(const pugi::xml_node& doc, const std::string& TagName)
{
    std::vector<pugi::xml_node> out;
    // A null node has no subtree and gives an empty list without walking.
    if (!doc) return out;
    // traverse is a non-const member, so a local copy of the handle is taken.
    pugi::xml_node root = doc;
    TagCollector walker(TagName, out);
    // traverse visits only the descendants of root, so doc itself is never among the results.
    root.traverse(walker);
    return out;
}

std::string GetAttribute(const pugi::xml_node& elem, const std::string& AttributeName)
{
    // The document node and other non-element nodes have no attributes to read and give "".
    if (!elem || elem.type() != pugi::node_element) return "";
    const pugi::xml_attribute a = elem.attribute(AttributeName.c_str());
    return a ? std::string(a.value()) : std::string();
}

// Lets a literal nullptr be passed where an element is expected and gives "" without any lookup.
std::string GetAttribute(std::nullptr_t, const std::string&) { return ""; }

// A null pointer gives 0 without parsing anything.
int GetIntFromStr(const char* str) { return str ? GetIntFromStr(std::string(str)) : 0; }

int GetIntFromStr(const std::string& str) { return numtext::ParseIntCurrent(str); }

double GetDoubleFromStr(const char* str) { return str ? GetDoubleFromStr(std::string(str)) : 0.0; }

double GetDoubleFromStr(const std::string& str) { return numtext::ParseRuleC(str); }

std::string GetStrFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName,
                                   const std::string& AttributeName)
{
    // Only the first element of that name in document order is read; any later elements of the
    // same name are ignored.
    return GetAttribute(FirstTag(doc, TagName), AttributeName);
}

int GetIntFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName, const std::string& AttributeName)
{
    return GetIntFromStr(GetStrFromTagAttribute(doc, TagName, AttributeName));
}

double GetDoubleFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName,
                                 const std::string& AttributeName)
{
    return GetDoubleFromStr(GetStrFromTagAttribute(doc, TagName, AttributeName));
}

bool GetBoolFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName, const std::string& AttributeName)
{
    // The comparison is exact, so "True", "1" or " true" all give false.
    return GetStrFromTagAttribute(doc, TagName, AttributeName) == "true";
}

// The product is -116444736000000000 ticks, which fits easily in the 64-bit tick count.
FileDate ZeroFileTime()
{
    // 1601-01-01 lies 11644473600 seconds before 1970-01-01.
    return FileDate(FileTicks(-11644473600LL * 10000000));
}

namespace detail {

// Walks every process directory under /proc, resolves each open descriptor with stat and compares
// its device and inode with the file's. When /proc itself cannot be opened the result is false,
// meaning no other opener was found.
bool FileOpenElsewhereByProcScan(std::uint64_t dev, std::uint64_t ino, int ownFd)
{
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    // The outer loop stops at the first descriptor found, and the inner loop breaks out on a
    // match.
    while (!found) {
        const dirent* pe = ::readdir(proc);
        if (!pe) break;
        char* end = nullptr;
        const long pid = std::strtol(pe->d_name, &end, 10);
        // Entries of /proc that are not whole positive decimal numbers, such as "self", are not
        // processes and are skipped.
        if (end == pe->d_name || *end != '\0' || pid <= 0) continue;
        const std::string fdDir = std::string("/proc/") + pe->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue; // gone, or not ours to inspect
        // The descriptor opendir holds for this directory shows up in the listing of this
        // process's own fd folder, so it is noted here and skipped below.
        const int scanFd = ::dirfd(fds);
        while (const dirent* fe = ::readdir(fds)) {
            const long fd = std::strtol(fe->d_name, &end, 10);
            // "." and ".." fail the number parse and are skipped.
            if (end == fe->d_name || *end != '\0') continue;
            // In this process, ownFd is the caller's descriptor of the file itself, which must not
            // count as another opener.
            if (pid == self && (fd == ownFd || fd == scanFd)) continue;
            struct stat st;
            const std::string link = fdDir + "/" + fe->d_name;
            // stat follows the fd link to the open file; descriptors that close meanwhile or
            // cannot be followed fail stat and are simply passed over.
            if (::stat(link.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == dev &&
                static_cast<std::uint64_t>(st.st_ino) == ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace detail

bool FileIsAccessible(const std::string& fn)
{
    // An ill-formed name throws before any system call is made.
    CheckPath("FileIsAccessible", fn);
    // O_NONBLOCK: a file under another process's lease refuses the open at
    // once instead of waiting for the lease to be broken.
    const int fd = ::open(fn.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Every other open failure returns false: a missing file, no read rights, or a lease held
    // elsewhere, which O_NONBLOCK turns into an immediate error.
    if (fd < 0) {
        if (errno == ENAMETOOLONG) ThrowBadPath("FileIsAccessible", fn, std::errc::filename_too_long);
        return false;
    }
    bool accessible = false;
    struct stat st;
    // Only regular files can qualify; a directory or device opens but stays false.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The kernel grants a write lease only when no other descriptor of the
        // file is open anywhere; it needs ownership of the file (or CAP_LEASE)
        // and file-system support, so fall back to looking at /proc.
        if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            // The lease was granted, so no other descriptor was open; it is released at once
            // because it was only a probe.
            accessible = true;
        } else if (errno == EAGAIN || errno == EBUSY) {
            // The kernel refused the lease because another descriptor of the file is open.
            accessible = false;
        } else {
            // Any other refusal, for instance not owning the file or a file system without leases,
            // says nothing about other openers, so the /proc scan decides.
            accessible = !detail::FileOpenElsewhereByProcScan(static_cast<std::uint64_t>(st.st_dev),
                                                              static_cast<std::uint64_t>(st.st_ino), fd);
        }
    }
    ::close(fd);
    return accessible;
}

bool FileIsAccessible(const char* fn) { return FileIsAccessible(CheckedName("FileIsAccessible", fn)); }

FileDate GetFileDate(const std::string& fn)
{
    FileDate stamp;
    // All three outcomes are handled; Failed breaks out to the fallback below.
    switch (ReadStamp("GetFileDate", fn, stamp)) {
    case StampStatus::Read: return stamp;
    case StampStatus::Missing: return ZeroFileTime();
    case StampStatus::Failed: break;
    }
    // An unreadable time gives the current time, truncated to 100 ns ticks by time_point_cast.
    return std::chrono::time_point_cast<FileTicks>(std::chrono::system_clock::now());
}

FileDate GetFileDate(const char* fn) { return GetFileDate(CheckedName("GetFileDate", fn)); }

bool FileDateOK(const std::string& fn, FileDate Date)
{
    FileDate stamp;
    switch (ReadStamp("FileDateOK", fn, stamp)) {
    case StampStatus::Read: return stamp == Date;
    // A missing file matches only an expected zero file time, so a stamp recorded while the file
    // was absent stays valid until it appears.
    case StampStatus::Missing: return ZeroFileTime() == Date;
    case StampStatus::Failed: break;
    }
    // Failed gives false here, even though GetFileDate would give the current time for the same
    // file.
    return false;
}

bool FileDateOK(const char* fn, FileDate Date) { return FileDateOK(CheckedName("FileDateOK", fn), Date); }

} // namespace lumen
