// SPDX-License-Identifier: MIT
// Preloaded into daycat: reads at an offset (pread) fail with EIO while a
// file named "pread.fails" stands in the working folder, as on a device
// that fails under a file being followed.
#include <errno.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

ssize_t ReadAtOffset(int fd, void* buffer, size_t size, off_t offset) {
  if (access("pread.fails", F_OK) == 0) {
    errno = EIO;
    return -1;
  }
  return syscall(SYS_pread64, fd, buffer, size, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  return ReadAtOffset(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return ReadAtOffset(fd, buffer, size, offset);
}
