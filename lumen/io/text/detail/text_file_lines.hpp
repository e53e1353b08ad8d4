// Text files read whole and handed out line by line, and the small splitting
// and writing helpers shared by the curve files and the instrument readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lumen/io/detail/regular_file.hpp"

namespace lumen::detail {

// Lines of a text read whole: a UTF-8 byte-order mark is dropped and any line
// end (CR LF, LF, CR) is accepted; a last line end does not start a new line.
class TextLines {
public:
    TextLines() = default;
    explicit TextLines(std::string content);
    // The next line without its line end; false at the end of the text.
    bool Next(std::string& line);

private:
    std::string text_;
    std::size_t pos_ = 0;
};

enum class TextOpen { Ok, Missing, Failed };

// A regular file read for the readers: Missing when no file exists at `fn`
// (a folder is no file), Failed when it exists but cannot be opened or read,
// and for a FIFO or a device, which are never waited on.
TextOpen ReadTextFile(const std::string& fn, TextLines& lines);

// Opens an existing file for reading and writing, locks its whole length with
// a record lock and reads it. The lock and the file are released when the
// object goes; Failed also when another process holds a lock on the file.
class LockedTextFile {
public:
    LockedTextFile() = default;
    ~LockedTextFile();
    LockedTextFile(const LockedTextFile&) = delete;
    LockedTextFile& operator=(const LockedTextFile&) = delete;
    TextOpen Open(const std::string& fn, TextLines& lines);

private:
    RegularFile file_;
};

// Cuts `line` at every `c`, empty fields included.
std::vector<std::string> SplitBy(std::string_view line, char c);
// Cuts at the last `c`; false when there is none or it is the first or last character.
bool SplitAtLast(std::string_view line, char c, std::string& first, std::string& second);

// Writes `bytes` to `fn`, appending or replacing it; a file that cannot be
// created, opened or written throws std::system_error. A replacement goes
// through a temporary file, so a failed one leaves the old file as it was.
void WriteTextFile(const std::string& fn, std::string_view bytes, bool append, const char* what);

// UTF-8 encoding of a wide string; values that are no Unicode character
// (surrogates, beyond U+10FFFF) become "?".
std::string WideToUtf8(const std::wstring& w);

} // namespace lumen::detail
