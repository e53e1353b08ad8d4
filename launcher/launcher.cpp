#include "launcher.hpp"
namespace lumen::launcher {
int Run(int, char**) { return -1; }
}
