/*
 * Runs an external program described by an XML parameter file found beside the launcher. Run
 * builds the file's path from argv[0], or from /proc/self/exe when argv[0] has no slash, and reads
 * the file whole. It parses the file as a fragment and rejects what WellFormed refuses. The Value
 * attributes of IN, sigma and OUT, joined and split at spaces, become the child's arguments.
 * RunChild starts fnBM3D in its own folder, discards its output and waits for it, while status
 * lines are printed around it. The return code tells a missing, unreadable or malformed file
 * apart; otherwise it is kDone.
 */
#include "launcher.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "lumen/params/xml_params.hpp"

extern char** environ;

namespace lumen::launcher {

namespace {

void PrintLine(const char* line)
{
    // Flushing after each line makes the status lines visible at once, even when stdout is a pipe.
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string SelfExecutable()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink does not add a terminator, so the length n builds the string. A failure gives an
    // empty string, which Run treats as having no parameter file.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX + 1);
    // getcwd fails when the path does not fit, which gives an empty string; RunChild then gives
    // up.
    return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

enum class ReadStatus { Ok, Missing, Unreadable };

// A nonexistent path, a non-folder path component or a folder counts as Missing. Other stat, open
// and read errors are Unreadable, with the strerror text in why. The text is appended, so the
// caller passes it empty.
ReadStatus ReadWholeFile(const std::string& path, std::string& text, std::string& why)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        why = std::strerror(errno);
        return ReadStatus::Unreadable;
    }
    if (S_ISDIR(st.st_mode)) return ReadStatus::Missing; // a folder is not a parameter file
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return ReadStatus::Unreadable;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            ::close(fd);
            return ReadStatus::Unreadable;
        }
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool IsBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

// What the parser lets through but well-formed XML forbids: more than one root
// element, text outside the root and an attribute given twice.
bool WellFormed(pugi::xml_document& doc)
{
    // Loaded as a fragment, the document's top level may hold several elements or stray text;
    // non-blank top-level text fails at once.
    int roots = 0;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_element) ++roots;
        if ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !IsBlank(n.value())) return false;
    }
    if (roots != 1) return false;
    struct Walker : pugi::xml_tree_walker {
        bool ok = true;
        // Returning false on the first repeated attribute name stops the traversal there.
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element) return true;
            std::set<std::string> names;
            for (pugi::xml_attribute a : node.attributes())
                if (!names.insert(a.name()).second) ok = false;
            return ok;
        }
    } walker;
    doc.traverse(walker);
    return walker.ok;
}

// Starts the child, drains and discards its standard output, waits for it.
// false when it cannot be started or the wait fails.
bool RunChild(const std::string& fnBM3D, const std::vector<std::string>& args)
{
    // An empty path fails before anything starts; the front() call below needs at least one
    // character.
    if (fnBM3D.empty()) return false;

    // The child works in its own directory; a relative path to it is taken
    // from the launcher's current directory, before the child changes there.
    std::string workDir;
    const std::size_t slash = fnBM3D.rfind('/');
    // "/bin/prog" gives "/bin", "/prog" gives "/", and "prog" gives no folder, so no chdir is
    // added.
    if (slash != std::string::npos) workDir = slash == 0 ? "/" : fnBM3D.substr(0, slash);
    std::string exe = fnBM3D;
    // For example, "tools/bm3d" with the current directory "/home/u" becomes "/home/u/tools/bm3d".
    if (exe.front() != '/') {
        const std::string cwd = CurrentDirectory();
        if (cwd.empty()) return false;
        exe = cwd + "/" + exe;
    }

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action gives the child a copy on
    // stdout, which does not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> argv;
    // The child sees the path as written in argv[0], not the absolute form used to start it.
    argv.push_back(const_cast<char*>(fnBM3D.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }

    bool ok = true;
    char buf[65536];
    for (;;) {
        // Reading until end of file keeps the child from blocking on a full pipe. End of file
        // comes once every holder of the write end has closed it.
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        ok = false;
        break;
    }
    ::close(out[0]);

    int status = 0;
    // The exit status is never examined, so a child that starts and then fails still counts as
    // success.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return ok;
}

} // namespace

// For example, "/opt/x/bm3d.bin" gives "/opt/x/bm3dPAR.xml", and "run" with no slash gives
// "./runPAR.xml". Only a dot in the file name is cut, never one in a folder name.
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

// Cuts at every single space and keeps empty pieces: "a  b" gives "a", "", "b", and "" gives one
// empty piece.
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
    // A missing argv[0] becomes an empty string, so /proc/self/exe is used.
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

    // Either a parse failure or a failed WellFormed check yields kMalformedParameterFile.
    pugi::xml_document doc;
    // As a fragment the parser keeps what lies outside the root, for the check.
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment) || !WellFormed(doc)) return kMalformedParameterFile;

    // Only the first tag of each name is used; a missing tag passes an empty node to GetAttribute.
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
    // Values are joined with single spaces, so a value that contains spaces turns into several
    // arguments, and an empty value into an empty argument.
    if (RunChild(fnBM3D, SplitArguments(in + " " + sigma + " " + out)))
        PrintLine(kCompleted);
    else
        PrintLine(kNotFound);
    // kDone is returned whether the child ran or not; only the printed line tells the two apart.
    return kDone;
}

} // namespace lumen::launcher
