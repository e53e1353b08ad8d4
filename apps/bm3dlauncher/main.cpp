#include "launcher.hpp"

int main(int argc, char** argv) { return lumen::launcher::Run(argc, argv); }
