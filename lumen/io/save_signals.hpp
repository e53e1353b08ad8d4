/// @file
/// Programs that save files: interrupts and the file-size limit.
///
/// Every file the toolkit writes goes to a temporary file beside its target
/// that replaces the target only once it is complete. A program calls
/// InstallSaveSignalHandlers at its start so that an interrupt or a size limit
/// during a save leaves the old file and no temporary behind.
#pragma once

namespace lumen {

/// Prepares the process for signals during saves: SIGINT, SIGTERM and SIGHUP
/// remove the temporaries of unfinished saves and end the process with exit
/// status 128 + the signal's number (a signal already ignored stays ignored);
/// SIGXFSZ is ignored, so that a write past the file-size limit (`ulimit -f`)
/// fails with EFBIG and the save reports it instead of the process dying.
/// Meant for programs: it replaces the handlers of these signals.
/// @param cleanup called first by the handler when not null, for the
///        program's own unfinished outputs; it must use only
///        async-signal-safe calls (unlink, rename).
void InstallSaveSignalHandlers(void (*cleanup)() = nullptr);

} // namespace lumen
