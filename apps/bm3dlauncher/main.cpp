#include <cstdio>
#include <exception>

#include "launcher.hpp"

// Nothing escapes: a failure the run did not foresee (memory exhausted) is
// reported on standard error with the status of an unreadable parameter file.
int main(int argc, char** argv)
{
    try {
        return lumen::launcher::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bm3dlauncher: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "bm3dlauncher: unexpected failure\n");
    }
    return lumen::launcher::kUnreadableParameterFile;
}
