// SPDX-License-Identifier: MIT
// What every format needs to turn an entry into text: the name of its
// record type, the text of its time, and a writer that puts a line straight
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

// The name of an entry's record type, as the `record` column shows it, in
// a row of fixed size so that it is copied in a few moves.
struct RecordNameText {
  char text[16];
  std::size_t size;
};

inline const RecordNameText& RecordName(Kind kind) {
  static_assert(static_cast<int>(Kind::kMark) == 0 &&
                    static_cast<int>(Kind::kClosing) == 1 &&
                    static_cast<int>(Kind::kUnrecognised) == 2 &&
                    static_cast<int>(Kind::kIncomplete) == 3,
                "the names in the order of the kinds");
  static constexpr RecordNameText kNames[] = {
      {"mark", 4}, {"closing", 7}, {"unrecognised", 12}, {"incomplete", 10}};
  return kNames[static_cast<int>(kind)];
}

// `time_ms` in decimal, faster for a time in the second of the one before:
// the digits in front of the last three are kept from one call to the next,
// since a day file's records come in time order and many share a second.
class MillisText {
 public:
  char* Put(char* out, std::int64_t time_ms) {
    if (time_ms < 1000) return dayfile::PutSigned(out, time_ms);
    const std::int64_t second = time_ms / 1000;
    if (second != second_) {  // 0 at first, which is never a time here
      second_size_ = static_cast<std::size_t>(
          dayfile::PutUnsigned(second_text_, static_cast<std::uint64_t>(second)) -
          second_text_);
      second_ = second;
    }
    std::memcpy(out, second_text_, 16);  // every second fits in 16 digits
    out += second_size_;
    const auto milli = static_cast<unsigned>(time_ms % 1000);
    *out++ = static_cast<char>('0' + milli / 100);
    return dayfile::PutTwoDigits(out, milli % 100);
  }

 private:
  std::int64_t second_ = 0;
  char second_text_[dayfile::kDecimalRoom + 3] = {};
  std::size_t second_size_ = 0;
};

// The most a fixed-size copy moves; kLineRoom leaves room for it.
constexpr std::size_t kShortCopy = 32;

inline constexpr char kSpaces[kShortCopy + 1] = "                                ";

// Zeros after the end of `text`, so that the fixed-size copy of a short text
// reads only bytes that were written.
inline void PadForShortCopy(fmt::memory_buffer& text) {
  static constexpr char kZeros[kShortCopy] = {};
  const std::size_t size = text.size();
  text.append(kZeros, kZeros + kShortCopy);
  text.resize(size);
}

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
  // Text of any length that is mostly short (a file's name): copied in a
  // few moves when it is, which the line's room allows for.
  void Put(const fmt::memory_buffer& text) {
    if (text.size() <= kShortCopy) {
      std::memcpy(p_, text.data(), kShortCopy);
      p_ += text.size();
    } else {
      Put(fmt::string_view(text.data(), text.size()));
    }
  }
  void Put(const RecordNameText& name) {
    std::memcpy(p_, name.text, sizeof name.text);
    p_ += name.size;
  }
  template <typename Int>
  void PutInt(Int value) {
    p_ = PutIntAt(p_, value);
  }
  void PutTime(std::int64_t time_ms, dayfile::TimeFormatter& formatter) {
    p_ += formatter.Format(time_ms, p_);
  }
  void PutMillis(std::int64_t time_ms, MillisText& text) {
    p_ = text.Put(p_, time_ms);
  }
  // `value` right-aligned in Width columns: spaces copied in a fixed size,
  // then the digits where their count puts them.
  template <std::size_t Width, typename Int>
  void PutIntRight(Int value) {
    static_assert(Width <= kShortCopy, "the row of spaces reaches");
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    std::size_t size = 0;
    if constexpr (std::is_signed_v<Int>) {
      if (value < 0) {
        magnitude = 0 - magnitude;
        size = 1;
      }
    }
    size += static_cast<std::size_t>(dayfile::DecimalDigits(magnitude));
    if (size <= Width) {
      std::memcpy(p_, kSpaces, Width);
      char* const start = p_ + (Width - size);
      p_ += Width;
      PutIntAt(start, value);
    } else {
      PutInt(value);  // wider than its column
    }
  }
  // Spaces up to `width` columns from `start` (where a field began), when
  // the field took fewer; a copy of fixed size from a row of spaces.
  template <std::size_t Width>
  void PadFrom(char* start) {
    static_assert(Width <= kShortCopy, "the row of spaces reaches");
    if (p_ < start + Width) {
      std::memcpy(p_, kSpaces, Width);
      p_ = start + Width;
    }
  }
  char* position() const { return p_; }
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
  template <typename Int>
  static char* PutIntAt(char* at, Int value) {
    if constexpr (std::is_signed_v<Int>) {
      return dayfile::PutSigned(at, value);
    } else {
      return dayfile::PutUnsigned(at, value);
    }
  }

  fmt::memory_buffer& buffer_;
  std::size_t start_;
  char* p_;
};

// Room for every field of an entry but the file name, with separators and
// with room to spare for the fixed-size copies and digit groups, which may
// store past the end of what they write.
constexpr std::size_t kLineRoom = 512;

}  // namespace daycat

#endif  // DAYCAT_ENTRY_TEXT_H_
