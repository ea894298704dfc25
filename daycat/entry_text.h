// SPDX-License-Identifier: MIT
// What every format needs to turn an entry into text: the name of its
// record type, the text of its time, and a writer that puts a line straight
// into the output buffer.
#ifndef DAYCAT_ENTRY_TEXT_H_
#define DAYCAT_ENTRY_TEXT_H_

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "format/time_rule.h"
#include "reader/decimal.h"
#include "reader/scanner.h"
#include "reader/time_text.h"

namespace daycat {

using day::EntryType;

// The name of an entry's record type, as the `record` column shows it, in
// a row of fixed size so that it is copied in a few moves.
struct RecordNameText {
  char text[16];
  std::size_t size;
};

inline const RecordNameText& RecordName(EntryType type) {
  static_assert(static_cast<int>(EntryType::kMark) == 0 &&
                    static_cast<int>(EntryType::kClosing) == 1 &&
                    static_cast<int>(EntryType::kUnrecognised) == 2 &&
                    static_cast<int>(EntryType::kIncomplete) == 3,
                "the names in the order of the entry types");
  static constexpr RecordNameText kNames[] = {
      {"mark", 4}, {"closing", 7}, {"unrecognised", 12}, {"incomplete", 10}};
  return kNames[static_cast<int>(type)];
}

// The two texts of a record's time, `time_ms` in decimal and the time of
// day, for one record after another: the clock up to its minute is kept
// while the minute stays the same, and the decimal seconds up to their
// hundreds while those do, since a day file's records come in time order.
// The seconds themselves are written for every record: in a busy file the
// second changes about every other record, and a branch on it would be
// mispredicted as often. Set() takes the record's time, then the Put
// functions write it.
class TimeFieldCache {
 public:
  void Set(std::int64_t time_ms) {
    time_ms_ = time_ms;
    if (time_ms == day::kNoTime) {
      // No text at all: it shares its second with the times just above it,
      // but none of their text.
      Forget();
      return;
    }
    std::int64_t second = 0, milli = 0;
    day::FloorDivide(time_ms, 1000, second, milli);
    milli_ = static_cast<unsigned>(milli);
    // Outside the kept minute or hundred of seconds, below as well as above
    // (as unsigned, a second before the start is far past it).
    if (!has_minute_ ||
        static_cast<std::uint64_t>(second - minute_start_) >= 60) {
      NewMinute(time_ms, second);
      if (!has_minute_) return;
    }
    if (!has_hundred_ ||
        static_cast<std::uint64_t>(second - hundred_start_) >= 100) {
      NewHundred(second);
    }
    of_minute_ = static_cast<unsigned>(second - minute_start_);
    of_hundred_ = static_cast<unsigned>(second - hundred_start_);
  }

  // `time_ms` in decimal.
  char* PutMillis(char* p) const {
    // Below 100 seconds, or negative, the digits are not the hundreds',
    // two and three more.
    if (!has_hundred_ || hundreds_size_ == 0) {
      return day::PutSigned(p, time_ms_);
    }
    std::memcpy(p, hundreds_, 16);  // every hundred fits in 16 digits
    p += hundreds_size_;
    day::decimal_detail::Pair(p, of_hundred_);
    return PutMilli(p + 2);
  }

  // The time of day as day::FormatTime writes it; nothing for the
  // no-time value. Needs room for day::kMaxTimeText bytes.
  char* PutTime(char* p) const {
    if (!has_minute_) return p;
    // A copy of fixed size where the text is short (every four-digit year).
    if (clock_size_ <= 32) {
      std::memcpy(p, clock_, 32);
    } else {
      std::memcpy(p, clock_, clock_size_);
    }
    p += clock_size_;
    day::decimal_detail::Pair(p, of_minute_);
    p[2] = '.';
    return PutMilli(p + 3);
  }

 private:
  char* PutMilli(char* p) const { return day::PutThreeDigits(p, milli_); }

  void Forget() { has_minute_ = has_hundred_ = false; }

  void NewMinute(std::int64_t time_ms, std::int64_t second) {
    const std::size_t size = formatter_.Format(time_ms, clock_);
    if (size == 0) {  // no time: nothing to keep for the next record
      Forget();
      return;
    }
    clock_size_ = size - 6;  // "SS.mmm" are the record's own
    std::int64_t minute = 0, of_minute = 0;
    day::FloorDivide(second, 60, minute, of_minute);
    minute_start_ = second - of_minute;
    has_minute_ = true;
  }

  void NewHundred(std::int64_t second) {
    std::int64_t hundred = 0, of_hundred = 0;
    day::FloorDivide(second, 100, hundred, of_hundred);
    hundred_start_ = second - of_hundred;
    has_hundred_ = true;
    hundreds_size_ = 0;
    if (hundred >= 1) {
      hundreds_size_ = static_cast<std::size_t>(
          day::PutUnsigned(hundreds_, static_cast<std::uint64_t>(hundred)) -
          hundreds_);
    }
  }

  day::TimeFormatter formatter_;
  std::int64_t time_ms_ = 0;
  unsigned milli_ = 0;
  bool has_minute_ = false;
  std::int64_t minute_start_ = 0;  // the kept minute's first second
  unsigned of_minute_ = 0;
  char clock_[day::kMaxTimeText] = {};  // "YYYY-MM-DDTHH:MM:"
  std::size_t clock_size_ = 0;
  bool has_hundred_ = false;
  std::int64_t hundred_start_ = 0;  // the kept hundred's first second
  unsigned of_hundred_ = 0;
  // The seconds but their last two digits; empty below 100.
  char hundreds_[day::kDecimalRoom + 3] = {};
  std::size_t hundreds_size_ = 0;
};

// The most a fixed-size copy moves; kLineRoom leaves room for it.
constexpr std::size_t kShortCopy = 32;

inline constexpr char kSpaces[kShortCopy + 1] =
    "                                ";

// Zeros after the end of `text`, so that the fixed-size copy of a short text
// reads only bytes that were written.
inline void PadForShortCopy(fmt::memory_buffer& text) {
  static constexpr char kZeros[kShortCopy] = {};
  const std::size_t size = text.size();
  text.append(kZeros, kZeros + kShortCopy);
  text.resize(size);
}

// Room for every field of an entry but the file name, with separators and
// with room to spare for the fixed-size copies and digit groups, which may
// store past the end of what they write.
constexpr std::size_t kLineRoom = 512;

// One line written straight into the output buffer's memory: this runs once
// per entry, and per-field appends would cost more than the fields. `room`
// bounds what the line can take. The pieces below take the position to
// write at and return the position after what they wrote: a position kept
// in an object would be stored and loaded again around every byte written,
// since a byte store may alias anything.
class Line {
 public:
  // The line is written past the buffer's end, in memory it has reserved
  // (the output reserves far more than a line at once, so this is seldom
  // more than a comparison).
  Line(fmt::memory_buffer& buffer, std::size_t room) : buffer_(buffer) {
    if (buffer_.capacity() - buffer_.size() < room) {
      buffer_.reserve(buffer_.size() + room);
    }
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  char* begin() { return buffer_.data() + buffer_.size(); }
  // The line ends at `end`; what lies after it is not output.
  void End(const char* end) {
    buffer_.resize(static_cast<std::size_t>(end - buffer_.data()));
  }

 private:
  fmt::memory_buffer& buffer_;
};

inline char* Put(char* p, char c) {
  *p = c;
  return p + 1;
}

// A literal: its length is known here, so the copy is a few moves.
template <std::size_t N>
inline char* Put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + (N - 1);
}

inline char* Put(char* p, fmt::string_view text) {
  if (text.size() == 0) return p;  // an empty view may hold no pointer
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Text of any length that is mostly short (a file's name, padded by
// PadForShortCopy): copied in a few moves when it is, which the line's room
// allows for.
inline char* Put(char* p, const fmt::memory_buffer& text) {
  if (text.size() <= kShortCopy) {
    std::memcpy(p, text.data(), kShortCopy);
    return p + text.size();
  }
  return Put(p, fmt::string_view(text.data(), text.size()));
}

inline char* Put(char* p, const RecordNameText& name) {
  std::memcpy(p, name.text, sizeof name.text);
  return p + name.size;
}

template <typename Int>
inline char* PutInt(char* p, Int value) {
  if constexpr (std::is_signed_v<Int>) {
    return day::PutSigned(p, value);
  } else {
    return day::PutUnsigned(p, value);
  }
}

// `value` right-aligned in Width columns: spaces copied in a fixed size,
// then the digits where their count puts them.
template <std::size_t Width, typename Int>
inline char* PutIntRight(char* p, Int value) {
  static_assert(Width <= kShortCopy, "the row of spaces reaches");
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  std::size_t size = 0;
  if constexpr (std::is_signed_v<Int>) {
    if (value < 0) {
      magnitude = 0 - magnitude;
      size = 1;
    }
  }
  if constexpr (sizeof(Int) <= 4) {
    // A record's value: its count with no branch.
    size += day::decimal_detail::DigitCount32(
        static_cast<std::uint32_t>(magnitude));
  } else {
    size += static_cast<std::size_t>(day::DecimalDigits(magnitude));
  }
  if (size > Width) return PutInt(p, value);  // wider than its column
  std::memcpy(p, kSpaces, Width);
  PutInt(p + (Width - size), value);
  return p + Width;
}

// Spaces up to Width columns from `start` (where a field began), when the
// field took fewer; a copy of fixed size from a row of spaces.
template <std::size_t Width>
inline char* PadFrom(char* p, char* start) {
  static_assert(Width <= kShortCopy, "the row of spaces reaches");
  if (p >= start + Width) return p;
  std::memcpy(p, kSpaces, Width);
  return start + Width;
}

}  // namespace daycat

#endif  // DAYCAT_ENTRY_TEXT_H_
