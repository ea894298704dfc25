// SPDX-License-Identifier: MIT
// Which entries a reader passes on: a time window, record types and mark
// kinds, and the window's rule for damage. Cheap enough for the per-record
// path: it reads only the kind and the time of a record, never decodes the
// rest.
#ifndef READER_SELECTION_H_
#define READER_SELECTION_H_

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/scanner.h"

namespace day {

class Selection {
 public:
  // Keeps records with since <= time < until; given again, a bound only
  // narrows the window. Once a bound is given, records with no time are
  // left out, and damage is kept by DamageInWindow.
  void SetSince(std::int64_t time_ms) {
    first_ = std::max(first_, time_ms);
    bounded_ = true;
  }
  void SetUntil(std::int64_t time_ms) {
    // No time lies before the least 64-bit value, the marker of no time.
    last_ = std::min(last_, time_ms == kNoTime ? kNoTime : time_ms - 1);
    bounded_ = true;
  }
  // Bounds past every time a record can hold: "since" after them all keeps
  // nothing, "until" after them all every record with a time (the
  // greatest 64-bit value too, which no "until" time lies after).
  void SetSinceAfterAll() {
    last_ = kNoTime;
    bounded_ = true;
  }
  void SetUntilAfterAll() { bounded_ = true; }
  // Entry kinds to keep (all by default).
  void KeepOnly(std::initializer_list<EntryType> kinds) {
    entry_mask_ = 0;
    for (EntryType kind : kinds) entry_mask_ |= Bit(kind);
  }
  void SetEntryMask(unsigned mask) { entry_mask_ = mask; }
  static unsigned Bit(EntryType kind) {
    return 1u << static_cast<unsigned>(kind);
  }
  // Mark records of these kind letters only ('A' to 'Z'; all by default).
  // Closings and damage are kept or not by the entry kinds alone.
  void SetKinds(std::uint32_t letter_mask) { kind_mask_ = letter_mask; }
  static std::uint32_t LetterBit(char letter) {
    return std::uint32_t{1} << (letter - 'A');
  }
  // Damage handed on carries the times of the records either side of it
  // (Entry::time_before_ms, time_after_ms), with or without a window.
  void SetDamageTimes(bool wanted) { damage_times_ = wanted; }
  bool damage_times() const { return damage_times_; }

  // A time window is set.
  bool bounded() const { return bounded_; }

  // The times kept, both ends included (none where first_time() >
  // last_time()), and whether entries of `type` are kept: for readers that
  // weigh damage against the window themselves.
  std::int64_t first_time() const { return first_; }
  std::int64_t last_time() const { return last_; }
  bool Keeps(EntryType type) const { return (entry_mask_ & Bit(type)) != 0; }
  bool KeepsDamage() const {
    return Keeps(EntryType::kUnrecognised) || Keeps(EntryType::kIncomplete);
  }

  bool selects_all() const {
    return !bounded_ && !damage_times_ && entry_mask_ == kAllEntries &&
           kind_mask_ == kAllKinds;
  }
  // Whether damage can be handed on only once the record after it is known.
  bool damage_waits() const { return bounded_ || damage_times_; }

  // Whether a record is kept; for damage, whether its entry kind is (the
  // window keeps it by DamageInWindow).
  bool Accepts(const Entry& entry) const {
    switch (entry.type) {
      case EntryType::kMark:
        return AcceptsRecord(entry, MarkTimeAt(entry.bytes));
      case EntryType::kClosing:
        return AcceptsRecord(entry, ClosingTimeAt(entry.bytes));
      default:
        return (entry_mask_ & Bit(entry.type)) != 0;
    }
  }
  // The same for a record whose time was read already.
  bool AcceptsRecord(const Entry& entry, std::int64_t time) const {
    if ((entry_mask_ & Bit(entry.type)) == 0) return false;
    if (entry.type == EntryType::kMark && kind_mask_ != kAllKinds &&
        (kind_mask_ &
         LetterBit(static_cast<char>(entry.bytes[mark_layout::kKind]))) == 0) {
      return false;
    }
    // The first time lies after the marker of no time, which is left out.
    return !bounded_ || (time >= first_ && time <= last_);
  }

  // The window's rule for damage: a damaged run is kept when the span from
  // the time of the record before it to the time of the record after it
  // overlaps the window. Where there is no such record (the file's start
  // or end), or it has no time, the span is unbounded on that side: a
  // record without a time says nothing of where its neighbours lie. Where
  // the clock went back across the damage, the span runs from the earlier
  // time to the later.
  bool DamageInWindow(std::int64_t before, std::int64_t after) const {
    if (!bounded_) return true;
    if (first_ > last_) return false;              // a window no time lies in
    std::int64_t low = kNoTime, high = kLastTime;  // unbounded
    if (before != kNoTime && after != kNoTime) {
      low = std::min(before, after);
      high = std::max(before, after);
    } else if (before != kNoTime) {
      low = before;
    } else if (after != kNoTime) {
      high = after;
    }
    return low <= last_ && high >= first_;
  }

 private:
  static constexpr unsigned kAllEntries = 0xf;
  static constexpr std::uint32_t kAllKinds = 0xffffffff;
  static constexpr std::int64_t kFirstTime = kNoTime + 1;
  static constexpr std::int64_t kLastTime =
      std::numeric_limits<std::int64_t>::max();
  // The times kept, both ends included; none where first_ > last_.
  std::int64_t first_ = kFirstTime, last_ = kLastTime;
  bool bounded_ = false;
  bool damage_times_ = false;
  unsigned entry_mask_ = kAllEntries;
  std::uint32_t kind_mask_ = kAllKinds;
};

}  // namespace day

#endif  // READER_SELECTION_H_
