/*
 * Loads a whole text file into memory and hands it out one line at a time, splits lines into
 * fields, writes text by whole replacement or by appending, and turns wide strings into UTF-8.
 * ReadTextFile and LockedTextFile::Open both pass the open result through Classify, read all
 * bytes, and only on success replace the caller's TextLines with one built over that content.
 * LockedTextFile also takes an fcntl write lock on the bytes present at open time; the lock stays
 * with its file_ member. TextLines keeps the whole text and a read position, and Next is called
 * until it returns false.
 */
#include "lumen/io/text/detail/text_file_lines.hpp"

#include "lumen/io/detail/regular_file.hpp"
#include "lumen/io/detail/safe_save.hpp"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::detail {

namespace {

// A folder, like nothing at all, is no file; a FIFO or a device is a file
// that cannot be read.
TextOpen Classify(FileOpen r)
{
    switch (r) {
    case FileOpen::Ok: return TextOpen::Ok;
    case FileOpen::Missing:
    case FileOpen::Folder: return TextOpen::Missing;
    // Every other FileOpen value becomes Failed, so callers only ever see three outcomes.
    default: return TextOpen::Failed;
    }
}

} // namespace

TextLines::TextLines(std::string content) : text_(std::move(content))
{
    // A leading UTF-8 byte-order mark is skipped so it is not part of the first line; text shorter
    // than three bytes compares unequal and keeps pos_ at 0.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

bool TextLines::Next(std::string& line)
{
    // Text that ends with a line break yields no empty last line: "a\n" gives "a" and then false,
    // and empty text gives no line at all.
    if (pos_ >= text_.size()) return false;
    // CR, LF and CRLF each end a line: "a\r\nb" gives "a","b", while "a\n\nb" and "a\r\rb" give
    // "a","","b".
    const std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) {
        line.assign(text_, pos_, std::string::npos);
        pos_ = text_.size();
        return true;
    }
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
}

// On Missing or Failed, lines keeps whatever it held before.
TextOpen ReadTextFile(const std::string& fn, TextLines& lines)
{
    RegularFile file;
    const TextOpen opened = Classify(file.Open(fn));
    if (opened != TextOpen::Ok) return opened;
    std::string content;
    if (!file.ReadAll(content)) return TextOpen::Failed;
    lines = TextLines(std::move(content));
    return TextOpen::Ok;
}

LockedTextFile::~LockedTextFile() = default; // closing the file releases the record lock

TextOpen LockedTextFile::Open(const std::string& fn, TextLines& lines)
{
    const TextOpen opened = Classify(file_.Open(fn, true));
    if (opened != TextOpen::Ok) return opened;
    // The lock covers exactly the current bytes; an empty file takes no lock, since l_len 0 would
    // lock to end of file however far it grows.
    if (file_.Size() > 0) {
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0;
        lk.l_len = static_cast<off_t>(file_.Size());
        // F_SETLK does not wait: a conflicting lock held elsewhere makes Open return Failed at
        // once.
        if (::fcntl(file_.Fd(), F_SETLK, &lk) != 0) return TextOpen::Failed;
    }
    std::string content;
    if (!file_.ReadAll(content)) return TextOpen::Failed;
    lines = TextLines(std::move(content));
    return TextOpen::Ok;
}

// Each separator ends a field, so n separators give n+1 fields: "a,,b" gives "a","","b", "a,"
// gives "a","", and an empty line gives one empty field.
std::vector<std::string> SplitBy(std::string_view line, char c)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = line.find(c, start);
        if (p == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, p - start));
        start = p + 1;
    }
}

bool SplitAtLast(std::string_view line, char c, std::string& first, std::string& second)
{
    const std::size_t p = line.rfind(c);
    // Both parts must be non-empty: "a=b=c" split at '=' gives "a=b" and "c", while "=x", "x=" or
    // no '=' return false with first and second untouched.
    if (p == std::string_view::npos || p == 0 || p + 1 == line.size()) return false;
    first.assign(line.substr(0, p));
    second.assign(line.substr(p + 1));
    return true;
}

void WriteTextFile(const std::string& fn, std::string_view bytes, bool append, const char* what)
{
    // fail always throws, carrying the errno value and the message "what: fn".
    const auto fail = [&](int err) { throw std::system_error(err, std::generic_category(), std::string(what) + ": " + fn); };
    if (!append) {
        SafeSave save;
        if (!save.Begin(fn, SaveMode::Replace)) fail(errno);
        if (!save.Write(bytes.data(), bytes.size()) || !save.Commit()) fail(errno);
        return;
    }
    const int fd = OpenRegularForAppend(fn);
    if (fd < 0) fail(errno);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from done; a call interrupted
    // by a signal is retried.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            const int err = errno;
            ::close(fd);
            fail(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // A close interrupted by a signal is not reported; any other close failure throws.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

// Each wchar_t is taken as one code point: U+00E9 becomes C3 A9, while surrogates and values above
// 10FFFF, including negative wchar_t values after the unsigned cast, become '?'.
std::string WideToUtf8(const std::wstring& w)
{
    std::string out;
    for (wchar_t wc : w) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back('?');
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

} // namespace lumen::detail
