#include "launcher.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "lumen/io/detail/regular_file.hpp"
#include "lumen/params/xml_params.hpp"

extern char** environ;

namespace lumen::launcher {

namespace {

void PrintLine(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string SelfExecutable()
{
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX + 1);
    return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

enum class ReadStatus { Ok, Missing, Unreadable };

// The parameter file is small; anything beyond this is no parameter file.
constexpr std::size_t kMaxParameterFileBytes = std::size_t(64) << 20;

// Reads the parameter file without ever blocking: a folder counts as no
// file; a FIFO, a device or a file over the size cap cannot be read.
ReadStatus ReadWholeFile(const std::string& path, std::string& text, std::string& why)
{
    detail::RegularFile file;
    switch (file.Open(path)) {
    case detail::FileOpen::Ok: break;
    case detail::FileOpen::Missing:
    case detail::FileOpen::Folder: return ReadStatus::Missing;
    case detail::FileOpen::NotRegular: why = "not a regular file"; return ReadStatus::Unreadable;
    case detail::FileOpen::Failed: why = std::strerror(file.Error()); return ReadStatus::Unreadable;
    }
    if (static_cast<std::uint64_t>(file.Size()) > kMaxParameterFileBytes) {
        why = "larger than 64 MiB";
        return ReadStatus::Unreadable;
    }
    if (!file.ReadAll(text, kMaxParameterFileBytes)) {
        why = errno == EFBIG ? "larger than 64 MiB" : std::strerror(errno);
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Ok;
}

bool IsBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

bool IsXmlChar(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A UTF-8 text made only of characters XML allows: no bad or overlong
// sequence, no surrogate, nothing beyond U+10FFFF, no U+FFFE or U+FFFF.
bool ValidUtf8Chars(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        unsigned long c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (s.size() - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || !IsXmlChar(c)) return false;
        i += len;
    }
    return true;
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Every '&' of a raw text or attribute value opens a reference: one of the five
// predefined entities, a character reference to a character XML allows, or,
// when the document has a DOCTYPE that may declare entities, any entity name.
bool ReferencesValid(std::string_view v, bool entitiesDeclarable)
{
    for (std::size_t p = v.find('&'); p != std::string_view::npos; p = v.find('&', p + 1)) {
        const std::size_t semi = v.find(';', p + 1);
        if (semi == std::string_view::npos) return false;
        const std::string_view ref = v.substr(p + 1, semi - p - 1);
        if (ref.empty()) return false;
        if (ref[0] == '#') {
            const bool hex = ref.size() > 1 && ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return false;
            unsigned long c = 0;
            for (char d : digits) {
                int x;
                if (d >= '0' && d <= '9') x = d - '0';
                else if (hex && d >= 'a' && d <= 'f') x = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') x = d - 'A' + 10;
                else return false;
                c = c * (hex ? 16 : 10) + static_cast<unsigned long>(x);
            }
            if (!IsXmlChar(c)) return false;
        } else if (ref != "lt" && ref != "gt" && ref != "amp" && ref != "apos" && ref != "quot") {
            if (!entitiesDeclarable || !IsNameStart(ref[0])) return false;
            for (char c : ref)
                if (!IsNameChar(c)) return false;
        }
    }
    return true;
}

// A qualified name: at most one ':', neither first nor last.
bool QualifiedName(std::string_view name, std::string_view& prefix)
{
    const std::size_t colon = name.find(':');
    prefix = {};
    if (colon == std::string_view::npos) return true;
    if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string_view::npos) return false;
    prefix = name.substr(0, colon);
    return true;
}

// One node of the tree; an element's namespace declarations are added to
// `prefixes` (the caller takes them away again when it leaves the element).
bool NodeWellFormed(const pugi::xml_node& n, std::vector<std::string>& prefixes, bool entitiesDeclarable)
{
    switch (n.type()) {
    case pugi::node_pcdata: return ReferencesValid(n.value(), entitiesDeclarable) && !std::strstr(n.value(), "]]>");
    case pugi::node_comment: {
        const std::string_view c = n.value();
        return c.find("--") == std::string_view::npos && (c.empty() || c.back() != '-');
    }
    case pugi::node_pi:
    case pugi::node_declaration:
        // The declaration belongs at the very start only; other targets named
        // xml in any case are reserved.
        if (n.type() == pugi::node_declaration || strcasecmp(n.name(), "xml") == 0)
            return n.parent().type() == pugi::node_document && n.parent().first_child() == n;
        return true;
    case pugi::node_element: {
        std::set<std::string> names;
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            if (!names.insert(a.name()).second) return false; // an attribute given twice
            if (std::strchr(a.value(), '<') || !ReferencesValid(a.value(), entitiesDeclarable)) return false;
            if (name.substr(0, 6) == "xmlns:") {
                if (name.size() == 6 || name.find(':', 6) != std::string_view::npos || *a.value() == '\0') return false;
                prefixes.emplace_back(name.substr(6));
            }
        }
        const auto known = [&prefixes](std::string_view p) {
            if (p.empty() || p == "xml") return true;
            for (const std::string& q : prefixes)
                if (q == p) return true;
            return false;
        };
        std::string_view prefix;
        if (!QualifiedName(n.name(), prefix) || !known(prefix)) return false;
        for (pugi::xml_attribute a : n.attributes()) {
            if (!QualifiedName(a.name(), prefix)) return false;
            if (prefix != "xmlns" && !known(prefix)) return false;
        }
        return true;
    }
    default: return true;
    }
}

// Every node below `root`, walked without recursion (a parameter file may nest
// deeply), with the namespace prefixes declared by each node's ancestors.
bool NodesWellFormed(const pugi::xml_node& root, bool entitiesDeclarable)
{
    std::vector<std::string> prefixes;
    std::vector<std::size_t> marks; // prefixes.size() on entering each open element
    pugi::xml_node n = root.first_child();
    while (n) {
        const bool element = n.type() == pugi::node_element;
        if (element) marks.push_back(prefixes.size());
        if (!NodeWellFormed(n, prefixes, entitiesDeclarable)) return false;
        if (element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        if (element) {
            prefixes.resize(marks.back());
            marks.pop_back();
        }
        while (!n.next_sibling()) {
            n = n.parent();
            if (n == root) return true;
            prefixes.resize(marks.back()); // leaving an element
            marks.pop_back();
        }
        n = n.next_sibling();
    }
    return true;
}

// pugixml is lenient; what it lets through but well-formed XML forbids is
// refused here: no root or more than one, text outside the root, a misplaced
// XML declaration, an attribute given twice, '<' in an attribute value, a bare
// '&' or an unknown entity, "--" in a comment, control characters, and
// namespace prefixes that are malformed or not declared.
bool WellFormed(const std::string& text)
{
    pugi::xml_document raw;
    const unsigned flags = pugi::parse_fragment | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                           pugi::parse_doctype | pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol;
    const pugi::xml_parse_result parsed = raw.load_buffer(text.data(), text.size(), flags);
    if (!parsed) return false;

    const bool utf8 = parsed.encoding == pugi::encoding_utf8 || parsed.encoding == pugi::encoding_latin1;
    if (utf8) {
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
        }
        if (parsed.encoding == pugi::encoding_utf8 && !ValidUtf8Chars(text)) return false;
    }

    int roots = 0;
    bool doctype = false;
    for (pugi::xml_node n : raw.children()) {
        switch (n.type()) {
        case pugi::node_element: ++roots; break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!IsBlank(n.value())) return false;
            break;
        case pugi::node_doctype:
            if (doctype || roots > 0) return false;
            doctype = true;
            break;
        case pugi::node_declaration: {
            std::string_view start(text);
            if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
            if (utf8 && start.substr(0, 5) != "<?xml") return false; // nothing may come before it
            break;
        }
        default: break;
        }
    }
    if (roots != 1) return false;
    return NodesWellFormed(raw, doctype);
}

bool CannotStart(const std::string& exe, int err)
{
    std::fprintf(stderr, "bm3dlauncher: cannot start %s: %s\n", exe.c_str(), std::strerror(err));
    return false;
}

// One line on standard error when the child failed or was killed; nothing
// when it ended with status 0.
void ReportEnd(const std::string& exe, int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bm3dlauncher: %s ended with exit status %d\n", exe.c_str(), WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        std::fprintf(stderr, "bm3dlauncher: %s was killed by signal %d (SIG%s)\n", exe.c_str(), sig,
                     name ? name : "?");
    }
}

// Starts the child, drains and discards its standard output, waits for it.
// false when it cannot be started or the wait fails.
bool RunChild(const std::string& fnBM3D, const std::vector<std::string>& args)
{
    if (fnBM3D.empty()) {
        std::fprintf(stderr, "bm3dlauncher: cannot start the BM3D program: fnBM3D is empty\n");
        return false;
    }

    // The child works in its own directory; a relative path to it is taken
    // from the launcher's current directory, before the child changes there.
    std::string workDir;
    const std::size_t slash = fnBM3D.rfind('/');
    if (slash != std::string::npos) workDir = slash == 0 ? "/" : fnBM3D.substr(0, slash);
    std::string exe = fnBM3D;
    if (exe.front() != '/') {
        const std::string cwd = CurrentDirectory();
        if (cwd.empty()) return CannotStart(fnBM3D, errno);
        exe = cwd + "/" + exe;
    }

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return CannotStart(exe, errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(fnBM3D.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return CannotStart(exe, rc);
    }

    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        ok = false;
        break;
    }
    ::close(out[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "bm3dlauncher: cannot wait for %s: %s\n", exe.c_str(), std::strerror(errno));
            return false;
        }
    }
    ReportEnd(exe, status);
    return ok;
}

} // namespace

bool ParameterTextWellFormed(const std::string& text) { return WellFormed(text); }

std::string ParameterFilePath(const std::string& startPath, const std::string& selfExe)
{
    const std::string& path = startPath.find('/') != std::string::npos ? startPath : selfExe;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return dir + "/" + name + "PAR.xml";
}

std::vector<std::string> SplitArguments(const std::string& argumentString)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sp = argumentString.find(' ', start);
        if (sp == std::string::npos) {
            pieces.push_back(argumentString.substr(start));
            return pieces;
        }
        pieces.push_back(argumentString.substr(start, sp - start));
        start = sp + 1;
    }
}

int Run(int argc, char** argv)
{
    const std::string start = (argc > 0 && argv && argv[0]) ? argv[0] : "";
    const std::string selfExe = start.find('/') != std::string::npos ? std::string() : SelfExecutable();
    if (start.find('/') == std::string::npos && selfExe.empty()) return kNoParameterFile;
    const std::string paramPath = ParameterFilePath(start, selfExe);

    std::string text, why;
    switch (ReadWholeFile(paramPath, text, why)) {
    case ReadStatus::Missing: return kNoParameterFile;
    case ReadStatus::Unreadable:
        std::fprintf(stderr, "bm3dlauncher: cannot read %s: %s\n", paramPath.c_str(), why.c_str());
        return kUnreadableParameterFile;
    case ReadStatus::Ok: break;
    }

    if (!WellFormed(text)) return kMalformedParameterFile;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default)) return kMalformedParameterFile;

    const auto value = [&doc](const char* tag) {
        const std::vector<pugi::xml_node> tags = GetTag(doc, tag);
        return GetAttribute(tags.empty() ? pugi::xml_node() : tags.front(), "Value");
    };
    const std::string in = value("IN");
    const std::string out = value("OUT");
    const std::string outPrev = value("OUTPREV"); // read for completeness, not used
    (void)outPrev;
    const std::string sigma = value("sigma");
    const std::string fnBM3D = value("fnBM3D");

    PrintLine(kInProgress);
    if (RunChild(fnBM3D, SplitArguments(in + " " + sigma + " " + out)))
        PrintLine(kCompleted);
    else
        PrintLine(kNotFound);
    return kDone;
}

} // namespace lumen::launcher
