/*
 * Declares Run, the launcher entry point taking the process's argc and argv.
 */
#pragma once
namespace lumen::launcher {
int Run(int argc, char** argv);
}
