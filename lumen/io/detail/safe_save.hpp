// Saving a file without ever leaving a damaged one behind: the bytes go to a
// temporary file in the target's folder, which is flushed to the disk and then
// put in the target's place in one step. Until then the old file (or the
// absence of one) is untouched, and on any failure the temporary is removed.
//
// Where the file system has them, the temporary is unnamed (O_TMPFILE) and
// only gets a name when the save ends, so that even a process killed with
// SIGKILL leaves nothing behind. Elsewhere it is a hidden named file beside
// the target; RemoveUnfinishedSaves removes those from a signal handler.
#pragma once

#include <cstddef>
#include <string>

namespace lumen::detail {

enum class SaveMode {
    Replace,   // the new file replaces an existing one (keeping its permission bits)
    NoReplace  // fails with EEXIST when a file of that name exists when the save ends
};

class SafeSave {
public:
    SafeSave() = default;
    ~SafeSave();  // an unfinished save removes its temporary
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Creates the temporary beside `target` with the usual permissions
    // (0666 less the umask), or those of the file it replaces. False, errno
    // set, when it cannot be created: EISDIR for a folder, EINVAL for a name
    // holding a NUL character or naming something that is not a regular file
    // (a FIFO, a device, a socket: never replaced, never opened). A symbolic
    // link at `target` is kept: the file it leads to is replaced.
    // `unnamed` false asks for a named temporary even where an unnamed one
    // could be made.
    bool Begin(const std::string& target, SaveMode mode, bool unnamed = true);

    int Fd() const { return fd_; }
    // A name under which the temporary can be opened, for libraries that
    // write by name (for an unnamed temporary, its /proc/self/fd entry).
    const std::string& TempPath() const { return temp_; }
    // True when the temporary has no name in the folder.
    bool Unnamed() const { return unnamed_; }
    // The name that will be replaced.
    const std::string& Target() const { return target_; }

    // Writes every byte; false (errno set) on failure, which also dooms the save.
    bool Write(const void* data, std::size_t n);
    // Marks the save as failed: Commit will only clean up.
    void Fail() { failed_ = true; }

    // Flushes, closes and puts the temporary in place. False (errno set)
    // after any failure, the temporary then removed and the target untouched.
    bool Commit();
    // Removes the temporary, keeping errno.
    void Abandon();

private:
    bool Place();

    int fd_ = -1;
    int slot_ = -1;  // the entry of a named temporary in the list of unfinished saves
    bool failed_ = false;
    bool unnamed_ = false;
    int keepMode_ = -1;  // the replaced file's permission bits, given to the new one at the end
    SaveMode mode_ = SaveMode::Replace;
    std::string target_;
    std::string temp_;
};

// Removes the named temporaries of every save in progress in this process.
// Only async-signal-safe calls: meant for a signal handler that then ends the
// process (the saves' owners must not go on).
void RemoveUnfinishedSaves() noexcept;

} // namespace lumen::detail
