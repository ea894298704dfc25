// SPDX-License-Identifier: MIT
// Which entries a reader passes on: a time window, record types and mark
// kinds. Cheap enough for the per-record path: it reads only the kind and
// the time of a record, never decodes the rest.
#ifndef READER_SELECTION_H_
#define READER_SELECTION_H_

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/scanner.h"

namespace day {

class Selection {
 public:
  // Keeps records with since <= time < until. Once a bound is given,
  // records with no time and unrecognised or incomplete bytes are left out.
  void SetSince(std::int64_t time_ms) {
    since_ = time_ms;
    bounded_ = true;
  }
  void SetUntil(std::int64_t time_ms) {
    until_ = time_ms;
    bounded_ = true;
  }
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
  void SetKinds(std::uint32_t letter_mask) { kind_mask_ = letter_mask; }
  static std::uint32_t LetterBit(char letter) {
    return std::uint32_t{1} << (letter - 'A');
  }

  // A time window is set.
  bool bounded() const { return bounded_; }
  // The same without its time window: damage passes again.
  Selection WithoutWindow() const {
    Selection all = *this;
    all.since_.reset();
    all.until_.reset();
    all.bounded_ = false;
    return all;
  }

  bool selects_all() const {
    return !bounded_ && entry_mask_ == kAllEntries && kind_mask_ == kAllKinds;
  }

  bool Accepts(const Entry& entry) const {
    if ((entry_mask_ & Bit(entry.type)) == 0) return false;
    std::int64_t time;
    switch (entry.type) {
      case EntryType::kMark:
        if (kind_mask_ != kAllKinds &&
            (kind_mask_ & LetterBit(static_cast<char>(
                              entry.bytes[mark_layout::kKind]))) == 0) {
          return false;
        }
        time = MarkTimeAt(entry.bytes);
        break;
      case EntryType::kClosing:
        time = ClosingTimeAt(entry.bytes);
        break;
      default:
        return !bounded_;
    }
    if (!bounded_) return true;
    if (time == kNoTime) return false;
    return (!since_ || time >= *since_) && (!until_ || time < *until_);
  }

 private:
  static constexpr unsigned kAllEntries = 0xf;
  static constexpr std::uint32_t kAllKinds = 0xffffffff;
  std::optional<std::int64_t> since_, until_;
  bool bounded_ = false;
  unsigned entry_mask_ = kAllEntries;
  std::uint32_t kind_mask_ = kAllKinds;
};

}  // namespace day

#endif  // READER_SELECTION_H_
