// SPDX-License-Identifier: MIT
// Resynchronisation points: where a forward scan from the start of a file
// is sure to begin a record, so that framing may start there (the last N
// entries, a file cut into parts) and give what a read of the whole gives.
#ifndef READER_RESYNC_H_
#define READER_RESYNC_H_

#include <cstddef>
#include <cstdint>

#include "reader/byte_source.h"
#include "reader/status.h"

namespace day {

// A position at or after `from` where a forward scan from the start of the
// file is sure to begin a record: a whole record starts there, and no
// record starting in the bytes before it reaches over it (so no scan can
// jump past it). `bytes` holds the file from `base`; false if none lies in
// [from, base + size).
bool FindResyncPoint(const std::uint8_t* bytes, std::uint64_t base,
                     std::size_t size, std::uint64_t from,
                     std::uint64_t& point);

// The first resynchronisation point at or after `from` in the first `size`
// bytes of `in`, read wherever `in` stands: a few KiB are looked at first,
// since most lie within a record or two, and more only where damage runs
// on. `found` is false where none lies within 64 KiB past `from`, or
// before `size`.
Status ProbeResyncPoint(ByteSource& in, std::uint64_t size, std::uint64_t from,
                        bool& found, std::uint64_t& point);

}  // namespace day

#endif  // READER_RESYNC_H_
