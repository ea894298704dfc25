// SPDX-License-Identifier: MIT
// What readers need of the operating system, behind one interface: open a
// file or standard input, read it in blocks or see it through a mapping,
// list a folder, and the machine's clock and processors. Each concern has
// one file per platform (input_*.cc the files, folders_*.cc paths and
// folders, machine_*.cc the rest); no other file of the reading side calls
// the operating system.
#ifndef READER_INPUT_H_
#define READER_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/byte_source.h"
#include "reader/status.h"

namespace day {

// An open file being read, or standard input. Move-only; closes on
// destruction (standard input is left open).
class Input : public ByteSource {
 public:
  Input() = default;
  ~Input() override;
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

  bool is_regular() const override { return regular_; }
  std::uint64_t Size() const override;
  Status Read(std::uint8_t* buffer, std::size_t size,
              std::size_t& got) override;
  Status ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                std::size_t& got) override;
  Status Seek(std::uint64_t offset) override;
  bool HasBytesNow() const override;

  // Null where the platform or the file offers no mapping.
  const std::uint8_t* Map(std::uint64_t start, std::size_t length) override;
  void Unmap(const std::uint8_t* view, std::size_t length) override;
  // What a mapping's start must be a multiple of.
  static std::uint64_t MapAlignment();

  bool ChangedWithin(int seconds) const override;

  // What tells this file from another, or from itself changed: where it
  // lies, its size, when it was last written and when it last changed in
  // any way (which no one can set back, unlike the time written). False
  // where that cannot be had.
  struct Identity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const Identity& o) const {
      return device == o.device && inode == o.inode && size == o.size &&
             modified_ns == o.modified_ns && changed_ns == o.changed_ns;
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

// Now on this machine's local clock, as milliseconds since 1970-01-01 of
// that clock: what a host that counts local days stores as now.
std::int64_t LocalClockMs();
// Now as milliseconds since 1970-01-01 UTC.
std::int64_t UnixClockMs();
// How many seconds this machine's local clock is ahead of UTC at
// `unix_seconds`, by the rules it has for that day.
std::int64_t LocalOffsetSeconds(std::int64_t unix_seconds);
// The folder of the system's zone files (Asia/Tokyo and the like), or null
// where the system keeps none.
const char* ZoneDataFolder();

// How many processors this process may run on (at least 1).
std::size_t AvailableCores();

// Paths and folders.
bool IsDirectory(const std::string& path);
// Whether anything is there by that name now.
bool Exists(const std::string& path);
// Whether `path` is a regular file (after links), and its size.
bool IsRegularFile(const std::string& path, std::uint64_t& size);
// Whether `path` itself is a symbolic link (where ResolvedPath follows them).
bool IsLink(const std::string& path);
// `dir` and `name` joined with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// The folder `path` lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The characters that separate folders in a path, by platform.
extern const char kPathSeparators[];
// The names in folder `dir` that can be files (by platform: every name but
// "." and "..", or only those that are not folders), in no order.
Status ListFolder(const std::string& dir, std::vector<std::string>& names);
// Every name in folder `dir` but "." and "..", folders among them, in no
// order: what a pattern of names is matched against.
Status ListNames(const std::string& dir, std::vector<std::string>& names);
// The current folder as a path ("" where it cannot be had).
std::string CurrentFolder();
// The day files in `dir` (see IsDayFileName), as paths, in name order.
Status ListDayFiles(const std::string& dir, std::vector<std::string>& paths);

}  // namespace day

#endif  // READER_INPUT_H_
