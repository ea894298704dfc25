// SPDX-License-Identifier: MIT
// What readers need of the operating system, behind one interface: open a
// file or standard input, read it in blocks or see it through a mapping,
// list a folder, catch stop signals, and wait for a folder to change. One
// file per platform implements it (input_posix.cc, input_windows.cc); no
// other file of the reading side calls the operating system.
#ifndef READER_INPUT_H_
#define READER_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/status.h"

namespace day {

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
  // Standard input that is a regular file is read from where its
  // descriptor stands, and offsets, sizes and seeks count from there, so
  // that every way of reading it sees the same bytes.
  Status Open(const std::string& path);
  bool is_open() const { return handle_ >= 0; }

  // A regular file: it can be seeked in, mapped, and may grow while read.
  bool is_regular() const { return regular_; }
  // The size of a regular file now (0 for anything else).
  std::uint64_t Size() const;

  // Reads up to `size` bytes at the current position into `buffer`; `got`
  // is 0 at the end for now. A signal while it waits is EINTR.
  Status Read(std::uint8_t* buffer, std::size_t size, std::size_t& got);
  // Reads from `offset` without moving the position, until `size` bytes or
  // the end.
  Status ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                std::size_t& got);
  Status Seek(std::uint64_t offset);
  // Whether a read would return at once (bytes, or the end) rather than
  // wait; always true for regular files.
  bool HasBytesNow() const;

  // A view of [start, start + length) of a regular file, or null where the
  // platform or the file offers none; `start` must be a multiple of
  // MapAlignment(). Undone by Unmap.
  const std::uint8_t* Map(std::uint64_t start, std::size_t length);
  static void Unmap(const std::uint8_t* view, std::size_t length);
  static std::uint64_t MapAlignment();

  // Whether the file changed in the last `seconds` (or its time is ahead of
  // this machine's clock); true where that cannot be told.
  bool ChangedWithin(int seconds) const;

  // What tells this file from another, or from itself changed: where it
  // lies, its size and when it was last written. False where that cannot
  // be had.
  struct Identity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Identity& o) const {
      return device == o.device && inode == o.inode && size == o.size &&
             modified_ns == o.modified_ns;
    }
  };
  bool Identify(Identity& identity) const;

  // Whether `path` names the file this input reads (false once it was
  // deleted or replaced).
  bool IsStill(const std::string& path) const;

 private:
  void Close();  // by platform

  long long handle_ = -1;  // a descriptor or a HANDLE, by platform
  bool owned_ = false;
  bool regular_ = false;
  std::uint64_t base_ = 0;  // where offset 0 lies in the file
};

// Runs fn(context) so that a mapped page that can no longer be read (the
// file shrank, the device failed) ends the call with false instead of the
// process. fn must own nothing that needs undoing when it is cut short.
// One guarded call at a time in each thread (the way out is the thread's);
// threads may each run one at once.
bool RunGuardedAgainstBusErrors(void (*fn)(void*), void* context);

void SleepMilliseconds(int milliseconds);

// Whether standard input is a terminal (someone typing, not a pipe or a
// file).
bool StandardInputIsTerminal();

// Now on this machine's local clock, as milliseconds since 1970-01-01 of
// that clock: what a host that counts local days stores as now.
std::int64_t LocalClockMs();

// How many processors this process may run on (at least 1).
std::size_t AvailableCores();

// Paths and folders.
bool IsDirectory(const std::string& path);
// Whether anything is there by that name now.
bool Exists(const std::string& path);
// Whether `path` is a regular file (after links), and its size.
bool IsRegularFile(const std::string& path, std::uint64_t& size);
// `dir` and `name` joined with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// The folder `path` lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The characters that separate folders in a path, by platform.
extern const char kPathSeparators[];
// The names in folder `dir` that can be files (by platform: every name but
// "." and "..", or only those that are not folders), in no order.
Status ListFolder(const std::string& dir, std::vector<std::string>& names);
// The day files in `dir` (see IsDayFileName), as paths, in name order.
Status ListDayFiles(const std::string& dir, std::vector<std::string>& paths);

// Stop requests: from CatchStopSignals() on, SIGINT and SIGTERM (Ctrl+C and
// Ctrl+Break on Windows) ask for a stop instead of ending the process.
void CatchStopSignals();
bool StopRequested();

// Writes all `size` bytes to descriptor `fd` (standard output or error).
// Once stop signals are caught, a stop asked for ends the write with EINTR
// even while the reader of `fd` lags and the write would wait.
Status WriteAll(int fd, const char* bytes, std::size_t size);

// Wakes a follower when a watched folder or file may have changed, or when
// a stop was asked for. Uses change notification where the platform and
// file system give it, and otherwise looks again every kPollMilliseconds.
// A watched folder that is moved away or deleted is watched again by its
// name once a folder stands there.
class ChangeWatcher {
 public:
  static constexpr int kPollMilliseconds = 100;

  ChangeWatcher();
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Replaces what is watched: the folder `dir` and everything in it.
  void Watch(const std::string& dir);
  // Looks again every kPollMilliseconds from now on, for what changes
  // without notice to the folder (the bytes written into a FIFO).
  void PollOnly();
  // Waits until something may have changed. False once a stop was asked.
  bool Wait();

  // After Wait: whether anything at all may have changed (when looking
  // again rather than notified, or when notice was lost), and otherwise
  // the names in the folder that did. The cost of a change does not grow
  // with the number of other files in the folder.
  bool everything_changed() const { return everything_; }
  const std::vector<std::string>& changed() const { return changed_; }

 private:
  void AddWatch();
  void ReadEvents();

  std::string dir_;
  int notify_ = -1;
  int watch_ = -1;
  bool polling_ = true;
  bool poll_only_ = false;
  bool everything_ = true;
  std::vector<std::string> changed_;
};

// The command line's arguments as the paths above take them: as given on
// POSIX systems, and from the wide command line as UTF-8 on Windows (where
// argv holds them in the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The path with every symbolic link resolved, so that a follower watches
// the folder the file really lies in; `path` itself where that cannot be
// had.
std::string ResolvedPath(const std::string& path);

}  // namespace day

#endif  // READER_INPUT_H_
