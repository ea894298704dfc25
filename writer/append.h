// SPDX-License-Identifier: MIT
// The append procedure shared by both writers: one complete open, write,
// close of the day file named after a date, once per call.
#ifndef WRITER_APPEND_H_
#define WRITER_APPEND_H_

#include <cstddef>
#include <cstdint>

namespace day {

// Appends one whole encoded record to the day file of the date. For a date
// that has no day-file name nothing is opened, created or written. Nothing
// fails visibly: no result, no exception, errno unchanged.
void AppendToDayFile(std::int32_t year, std::int32_t month, std::int32_t day,
                     const std::uint8_t* record, std::size_t size) noexcept;

}  // namespace day

#endif  // WRITER_APPEND_H_
