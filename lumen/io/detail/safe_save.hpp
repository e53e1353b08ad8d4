// Saving a file without ever leaving a damaged one behind: the bytes go to a
// temporary file in the target's folder, which is flushed to the disk, closed
// and then put in the target's place in one step. Until then the old file (or
// the absence of one) is untouched, and on any failure the temporary is removed.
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
    // (0666 less the umask). False, errno set, when it cannot be created, or
    // (EINVAL) when `target` names something that is not a regular file. A
    // symbolic link at `target` is kept: the file it leads to is replaced.
    bool Begin(const std::string& target, SaveMode mode);

    int Fd() const { return fd_; }
    // The temporary's name, for libraries that write by name.
    const std::string& TempPath() const { return temp_; }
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
    int fd_ = -1;
    bool failed_ = false;
    SaveMode mode_ = SaveMode::Replace;
    std::string target_;
    std::string temp_;
};

} // namespace lumen::detail
