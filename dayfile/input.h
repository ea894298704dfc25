// SPDX-License-Identifier: MIT
// What readers need of the operating system, behind one interface: open a
// file or standard input, read it in blocks or see it through a mapping,
// list a directory's day files, and wait for a file to change. One file per
// platform implements it (input_posix.cc, input_windows.cc).
#ifndef DAYFILE_INPUT_H_
#define DAYFILE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dayfile {

// An open file being read, or standard input. Move-only; closes on
// destruction (standard input is left open).
class Input {
 public:
  Input() = default;
  ~Input();
  Input(Input&& other) noexcept;
  Input& operator=(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens `path` for reading; "-" is standard input. A directory is refused.
  // False with `error` saying why (and the system's error number in `code`).
  bool Open(const std::string& path, std::string& error, int* code = nullptr);
  bool is_open() const { return handle_ >= 0; }

  // A regular file: it can be seeked in, mapped, and may grow while read.
  bool is_regular() const { return regular_; }
  // The size of a regular file now (0 for anything else).
  std::uint64_t Size() const;

  // Reads up to `size` bytes at the current position: how many were read,
  // 0 at the end for now, or -1 with `error` set.
  long long Read(std::uint8_t* buffer, std::size_t size, std::string& error);
  // Reads from `offset` without moving the position; as Read.
  long long ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                   std::size_t size, std::string& error);
  bool Seek(std::uint64_t offset);
  // Whether a read would return at once (bytes, or the end) rather than
  // wait; always true for regular files.
  bool HasBytesNow() const;

  // A view of [start, start + length) of a regular file, or null where the
  // platform or the file offers none; `start` must be a multiple of
  // MapAlignment(). Undone by Unmap.
  const std::uint8_t* Map(std::uint64_t start, std::size_t length);
  static void Unmap(const std::uint8_t* view, std::size_t length);
  static std::uint64_t MapAlignment();

  // Whether `path` names the file this input reads (false once it was
  // deleted or replaced).
  bool IsStill(const std::string& path) const;

 private:
  void Close();  // by platform

  long long handle_ = -1;  // a descriptor or a HANDLE, by platform
  bool owned_ = false;
  bool regular_ = false;
};

// Runs fn(context) so that a mapped page that can no longer be read (the
// file shrank, the device failed) ends the call with false instead of the
// process. fn must own nothing that needs undoing when it is cut short.
bool RunGuardedAgainstBusErrors(void (*fn)(void*), void* context);

void SleepMilliseconds(int milliseconds);

bool IsDirectory(const std::string& path);
// `dir` and `name` joined with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// The folder `path` lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The characters that separate folders in a path, by platform.
extern const char kPathSeparators[];
// The day files in `dir` (see IsDayFileName), as paths, in name order. False
// with `error` set if the directory cannot be read.
bool ListDayFiles(const std::string& dir, std::vector<std::string>& paths,
                  std::string& error);

// Wakes a follower when a watched folder or file may have changed, or when
// a stop was asked for (SIGINT, SIGTERM). Uses change notification where the
// platform and file system give it, and otherwise looks again every
// kPollMilliseconds.
class ChangeWatcher {
 public:
  static constexpr int kPollMilliseconds = 100;

  ChangeWatcher();
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Replaces what is watched: the folder `dir` and everything in it.
  void Watch(const std::string& dir);
  // Waits until something may have changed. False once a stop was asked.
  bool Wait();

  // From now on SIGINT and SIGTERM ask for a stop instead of ending the
  // process.
  static void CatchStopSignals();
  static bool StopRequested();

 private:
  int notify_ = -1;
  int watch_ = -1;
  bool polling_ = true;
};

}  // namespace dayfile

#endif  // DAYFILE_INPUT_H_
