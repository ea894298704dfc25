// SPDX-License-Identifier: MIT
// What daycat needs of the operating system beyond reading: stop requests,
// writing its output, its arguments, and where a path really leads. One
// file per platform implements it (system_posix.cc, system_windows.cc).
#ifndef DAYCAT_SYSTEM_H_
#define DAYCAT_SYSTEM_H_

#include <cstddef>
#include <string>
#include <vector>

#include "reader/status.h"

namespace daycat {

// Stop requests: from CatchStopSignals() on, SIGINT and SIGTERM (Ctrl+C,
// Ctrl+Break and closing the console on Windows) ask for a stop instead of
// ending the process.
void CatchStopSignals();
bool StopRequested();
// A descriptor that becomes readable once a stop is asked for, so that a
// wait for something else can end on it too; -1 where there is none (before
// CatchStopSignals, and on Windows).
int StopDescriptor();

// Writes all `size` bytes to descriptor `fd` (standard output or error).
// Once stop signals are caught, a stop asked for ends the write with EINTR
// even while the reader of `fd` lags and the write would wait. A reader
// that went away is EPIPE on every platform.
day::Status WriteAll(int fd, const char* bytes, std::size_t size);

// Whether standard input carries data: a pipe, a FIFO, a socket or a
// regular file. A terminal, /dev/null or any other device does not (cron,
// ssh and $(...) leave daycat one of those).
bool StandardInputIsData();

// The command line's arguments as the paths of the reading side take them:
// as given on POSIX systems, and from the wide command line as UTF-8 on
// Windows (where argv holds them in the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The path with every symbolic link resolved, so that a follower watches
// the folder the file really lies in; `path` itself where that cannot be
// had.
std::string ResolvedPath(const std::string& path);

}  // namespace daycat

#endif  // DAYCAT_SYSTEM_H_
