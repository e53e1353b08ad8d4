// Runs a program as a child process, its standard output and error captured in files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

extern char** environ;

namespace lumen_test {

struct RunResult {
    bool started = false;
    int status = -1000;  // exit status as a signed byte; -1000 when not started or killed
    std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts `exe` with the arguments `args` (argv[0] = `start`) in the folder
// `cwd`, standard output and error going to run.out and run.err in `scratch`;
// returns its pid, or -1. Whoever started the tests may have ignored SIGINT and
// SIGTERM (a background job): the program gets their default dispositions, as
// from a terminal.
inline pid_t StartProgram(const std::string& exe, const std::string& start, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::filesystem::path& scratch)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (scratch / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (scratch / "run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<std::string> all{start};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Runs `exe` as StartProgram does and waits for it; standard output and error
// are read back into the result.
inline RunResult RunProgram(const std::string& exe, const std::string& start, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::filesystem::path& scratch)
{
    const std::filesystem::path outFile = scratch / "run.out", errFile = scratch / "run.err";
    const pid_t pid = StartProgram(exe, start, args, cwd, scratch);
    RunResult r;
    if (pid < 0) return r;
    r.started = true;
    // A program that hangs (on a FIFO, say) is a failure, not a stuck test:
    // it is killed after 60 s and reported as not exiting normally.
    int st = 0;
    for (int waited = 0; waitpid(pid, &st, WNOHANG) == 0; ++waited) {
        if (waited == 6000) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        usleep(10000);
    }
    if (WIFEXITED(st)) r.status = static_cast<signed char>(WEXITSTATUS(st));
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
}

} // namespace lumen_test
