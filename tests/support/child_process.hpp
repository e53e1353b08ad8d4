// Runs a piece of a test in a forked child, so that a hang, a crash or a
// resource limit stays there: the child is stopped by SIGALRM after a time
// limit, and a file-size limit can be set in it with SIGXFSZ ignored, so that
// writes beyond it fail with EFBIG instead of killing the process.
#pragma once

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumen_test {

// What the child's body returned (0..255), or 1000 + the signal that ended it
// (1014 = SIGALRM: it did not finish within `seconds`).
// `peakKiB`, when given, receives the child's largest resident size.
inline int InChild(const std::function<int()>& body, unsigned seconds = 30, rlim_t fileSizeLimit = RLIM_INFINITY,
                   long* peakKiB = nullptr)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        if (fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(250);
        }
        int r = 251;
        try {
            r = body();
        } catch (...) {
            r = 252;
        }
        ::_exit(r);
    }
    if (pid < 0) return -1;
    int st = 0;
    rusage usage{};
    while (::wait4(pid, &st, 0, &usage) < 0) {
    }
    if (peakKiB) *peakKiB = usage.ru_maxrss;
    if (WIFSIGNALED(st)) return 1000 + WTERMSIG(st);
    return WEXITSTATUS(st);
}

} // namespace lumen_test
