// SPDX-License-Identifier: MIT
// What the reader and the scans read through: an open file or standard
// input (day::Input), or whatever a test puts in its place to read as a
// failing device does. Called once a block, never once a byte.
#ifndef READER_BYTE_SOURCE_H_
#define READER_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>

#include "reader/status.h"

namespace day {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // A regular file: it can be read at offsets, seeked in, mapped, and may
  // grow while read.
  virtual bool is_regular() const = 0;
  // The size of a regular file now (0 for anything else).
  virtual std::uint64_t Size() const = 0;

  // Reads up to `size` bytes at the current position into `buffer`; `got`
  // is 0 at the end for now. A signal while it waits is EINTR.
  virtual Status Read(std::uint8_t* buffer, std::size_t size,
                      std::size_t& got) = 0;
  // Reads from `offset` without moving the position, until `size` bytes or
  // the end.
  virtual Status ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                        std::size_t size, std::size_t& got) = 0;
  virtual Status Seek(std::uint64_t offset) = 0;
  // Whether a read would return at once (bytes, or the end) rather than
  // wait; always true for regular files.
  virtual bool HasBytesNow() const = 0;

  // A view of [start, start + length) of a regular file, or null where
  // there is none to be had; `start` is a multiple of the platform's
  // MapAlignment(). Undone by Unmap.
  virtual const std::uint8_t* Map(std::uint64_t start, std::size_t length) = 0;
  virtual void Unmap(const std::uint8_t* view, std::size_t length) = 0;

  // Whether the bytes changed in the last `seconds` (or their time is ahead
  // of this machine's clock); true where that cannot be told.
  virtual bool ChangedWithin(int seconds) const = 0;
};

}  // namespace day

#endif  // READER_BYTE_SOURCE_H_
