// SPDX-License-Identifier: MIT
// The one file operation the writers need, behind a platform-neutral
// interface: append a whole buffer to a named file in one open, write, close.
#ifndef WRITER_FILE_H_
#define WRITER_FILE_H_

#include <cstddef>
#include <cstdint>

namespace day {

// Opens `name` for appending (creating it if missing, never denying other
// processes access), hands all `size` bytes to the operating system in one
// write, and closes it. Every failure is swallowed: whatever the file system
// accepted stays, nothing is retried except an interrupted or short write,
// and the thread's error state (errno, and on Windows the last-error value)
// is the same afterwards as before.
void AppendWholeToFile(const char* name, const std::uint8_t* bytes,
                       std::size_t size) noexcept;

}  // namespace day

#endif  // WRITER_FILE_H_
