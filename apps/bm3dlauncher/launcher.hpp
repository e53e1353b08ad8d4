// bm3dlauncher: reads its parameter file, runs the BM3D program named there
// with the input image, the noise level and the output image, and waits for it.
#pragma once

#include <string>
#include <vector>

namespace lumen::launcher {

// Exit statuses of a run.
inline constexpr int kDone = 0;                     // ran to its end (whatever the child did)
inline constexpr int kNoParameterFile = -1;         // no parameter file at the computed path
inline constexpr int kMalformedParameterFile = -2;  // the parameter file is not well-formed XML
inline constexpr int kUnreadableParameterFile = -3; // it exists but cannot be opened or read

// Console lines.
inline constexpr const char* kInProgress = "BM3D in progress.";
inline constexpr const char* kNotFound = "BM3D executable not found or error.";
inline constexpr const char* kCompleted = "Operation completed.";

// The parameter file for a launcher started under `startPath`: its directory
// (everything before the last '/'), '/', its file name without the last
// extension, and "PAR.xml". A start path without '/' (started by a bare name
// through PATH) takes the path of the running executable, `selfExe`, instead.
std::string ParameterFilePath(const std::string& startPath, const std::string& selfExe);

// The child's arguments: the argument string cut at every space. Empty pieces
// stay as empty arguments, so "a  b" gives "a", "" and "b".
std::vector<std::string> SplitArguments(const std::string& argumentString);

// The check the parameter text passes before it is read: well-formed XML,
// stricter than the XML reader itself.
bool ParameterTextWellFormed(const std::string& text);

// The whole run; only argv[0] is used.
int Run(int argc, char** argv);

} // namespace lumen::launcher
