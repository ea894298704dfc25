// SPDX-License-Identifier: MIT
// What every format needs to turn an entry into text: the name of its
// record type, its decoded fields, and a writer that puts a line straight
// into the output buffer.
#ifndef DAYCAT_ENTRY_TEXT_H_
#define DAYCAT_ENTRY_TEXT_H_

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>

#include <type_traits>

#include "civil_time.h"
#include "decimal.h"
#include "record_reader.h"

namespace daycat {

using Kind = dayfile::Entry::Kind;

inline const char* RecordName(Kind kind) {
  switch (kind) {
    case Kind::kMark:
      return "mark";
    case Kind::kClosing:
      return "closing";
    case Kind::kIncomplete:
      return "incomplete";
    case Kind::kUnrecognised:
      break;
  }
  return "unrecognised";
}

// An entry with its record decoded.
struct Decoded {
  explicit Decoded(const dayfile::Entry& e) : kind(e.kind) {
    if (kind == Kind::kMark) mark = dayfile::DecodeMarkRecord(e.bytes);
    if (kind == Kind::kClosing) closing = dayfile::DecodeClosingRecord(e.bytes);
  }
  bool is_record() const { return dayfile::IsRecord(kind); }
  std::int64_t time() const {
    return kind == Kind::kMark ? mark.time_ms : closing.time_ms;
  }
  const std::int32_t* values() const {
    return kind == Kind::kMark ? mark.values : closing.values;
  }
  int value_count() const { return kind == Kind::kMark ? 4 : 5; }

  Kind kind;
  // Only the one that matches `kind` is filled.
  dayfile::MarkRecord mark;
  dayfile::ClosingRecord closing;
};

// Writes one line straight into the output buffer's memory: this runs once
// per entry, and per-field appends would cost more than the fields. `room`
// bounds what the line can take.
class LineWriter {
 public:
  LineWriter(fmt::memory_buffer& buffer, std::size_t room)
      : buffer_(buffer), start_(buffer.size()) {
    buffer_.resize(start_ + room);
    p_ = buffer_.data() + start_;
  }
  ~LineWriter() { buffer_.resize(static_cast<std::size_t>(p_ - buffer_.data())); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Put(char c) { *p_++ = c; }
  // A literal: its length is known here, so the copy is a few moves.
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void Put(fmt::string_view text) {
    if (text.size() == 0) return;  // an empty view may hold no pointer
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  void Put(const fmt::memory_buffer& text) {
    Put(fmt::string_view(text.data(), text.size()));
  }
  template <typename Int>
  void PutInt(Int value) {
    if constexpr (std::is_signed_v<Int>) {
      p_ = dayfile::PutSigned(p_, value);
    } else {
      p_ = dayfile::PutUnsigned(p_, value);
    }
  }
  void PutTime(std::int64_t time_ms, dayfile::TimeFormatter& formatter) {
    p_ += formatter.Format(time_ms, p_);
  }
  // `value` right-aligned in Width columns. The digits are written into a
  // row of spaces and Width bytes copied from it, a copy of fixed size.
  template <std::size_t Width, typename Int>
  void PutIntRight(Int value) {
    static_assert(Width <= 16, "the spaces in front reach");
    char row[48];
    std::memset(row, ' ', 24);
    char* end;
    if constexpr (std::is_signed_v<Int>) {
      end = dayfile::PutSigned(row + 16, value);
    } else {
      end = dayfile::PutUnsigned(row + 16, value);
    }
    const auto digits = static_cast<std::size_t>(end - (row + 16));
    if (digits <= Width) {
      std::memcpy(p_, end - Width, Width);
      p_ += Width;
    } else {
      Put(fmt::string_view(row + 16, digits));  // wider than its column
    }
  }
  // `text` left-aligned in `width` columns.
  void PutLeft(fmt::string_view text, std::size_t width) {
    Put(text);
    Pad(width, text.size());
  }
  void Pad(std::size_t width, std::size_t used) {
    if (used < width) {
      std::memset(p_, ' ', width - used);
      p_ += width - used;
    }
  }

 private:
  fmt::memory_buffer& buffer_;
  std::size_t start_;
  char* p_;
};

// Room for every field of an entry but the file name, with separators.
constexpr std::size_t kLineRoom = 512;

}  // namespace daycat

#endif  // DAYCAT_ENTRY_TEXT_H_
