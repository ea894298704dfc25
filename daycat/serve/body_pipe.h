// SPDX-License-Identifier: MIT
// A pipe between the thread that writes a long answer's body (a CSV
// download, as daycat writes it to any descriptor) and the thread that
// sends it as the client takes it, so that the body is never held whole.
// By platform: body_pipe_posix.cc, body_pipe_windows.cc.
#ifndef DAYCAT_SERVE_BODY_PIPE_H_
#define DAYCAT_SERVE_BODY_PIPE_H_

#include <cstddef>

namespace daycat {

// False where no pipe could be made.
bool OpenBodyPipe(int& read_end, int& write_end);
// Bytes read (0 at the end, once the write end is closed; < 0 on failure).
long ReadBodyPipe(int fd, char* buffer, std::size_t size);
void CloseBodyPipe(int fd);
// A write into a pipe whose reader went away fails with EPIPE rather than
// ending the process.
void KeepOnBrokenPipes();

}  // namespace daycat

#endif  // DAYCAT_SERVE_BODY_PIPE_H_
