// SPDX-License-Identifier: MIT
// Little-endian fixed-width encoding of record fields.
//
// Fields are written byte by byte with shifts, never by copying host memory,
// so a day file has the same bytes whatever the byte order of the host that
// wrote it or reads it.
#ifndef FORMAT_CODING_H_
#define FORMAT_CODING_H_

#include <cstdint>

namespace day {

inline void EncodeFixed32(std::uint8_t* dst, std::int32_t value) {
  // Two's complement is fixed by going through the unsigned type.
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  dst[0] = static_cast<std::uint8_t>(v);
  dst[1] = static_cast<std::uint8_t>(v >> 8);
  dst[2] = static_cast<std::uint8_t>(v >> 16);
  dst[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void EncodeFixed64(std::uint8_t* dst, std::int64_t value) {
  const std::uint64_t v = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    dst[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

inline std::int32_t DecodeFixed32(const std::uint8_t* src) {
  const std::uint32_t v = static_cast<std::uint32_t>(src[0]) |
                          (static_cast<std::uint32_t>(src[1]) << 8) |
                          (static_cast<std::uint32_t>(src[2]) << 16) |
                          (static_cast<std::uint32_t>(src[3]) << 24);
  // Well defined since C++20 and on every compiler we build with before it.
  return static_cast<std::int32_t>(v);
}

// Written out byte by byte, which compilers turn into one load on
// little-endian hosts: readers decode a time from every record.
inline std::int64_t DecodeFixed64(const std::uint8_t* src) {
  const std::uint64_t v = static_cast<std::uint64_t>(src[0]) |
                          (static_cast<std::uint64_t>(src[1]) << 8) |
                          (static_cast<std::uint64_t>(src[2]) << 16) |
                          (static_cast<std::uint64_t>(src[3]) << 24) |
                          (static_cast<std::uint64_t>(src[4]) << 32) |
                          (static_cast<std::uint64_t>(src[5]) << 40) |
                          (static_cast<std::uint64_t>(src[6]) << 48) |
                          (static_cast<std::uint64_t>(src[7]) << 56);
  return static_cast<std::int64_t>(v);
}

}  // namespace day

#endif  // FORMAT_CODING_H_
