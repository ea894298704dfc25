// SPDX-License-Identifier: MIT
// A large regular file read as parts, on several threads: the file is cut
// only where a read from its start is sure to begin a record, so that each
// part, framed on its own, gives exactly the entries the whole read gives
// there.
#ifndef READER_PARTS_H_
#define READER_PARTS_H_

#include <cstdint>
#include <vector>

#include "reader/byte_source.h"
#include "reader/status.h"

namespace day {

// The bounds of the parts of the first `size` bytes of the regular file
// `in`, framed from its first byte: 0, then for each multiple of
// `part_bytes` the first resynchronisation point at or after it, then
// `size`. Where none lies close after a multiple (a long run of damage),
// that cut is left out and its part runs on to the next. Reads a few KiB
// at each cut, wherever `in` stands.
//
// Each part but the last is read with ReadOptions::limit at its end and
// ScanEnd::kBeforeRecord; the last as the whole file's end is read.
Status SplitAtResyncPoints(ByteSource& in, std::uint64_t size,
                           std::uint64_t part_bytes,
                           std::vector<std::uint64_t>& bounds);

}  // namespace day

#endif  // READER_PARTS_H_
