// SPDX-License-Identifier: MIT
// Sinks every front end may put behind a reader: entries held back (the
// last N), and a selection in front of another sink.
#ifndef READER_SINKS_H_
#define READER_SINKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/scanner.h"
#include "reader/selection.h"

// A function off the per-record path, which the compiler is not to fold
// into the scan.
#if defined(_MSC_VER)
#define DAY_RARELY __declspec(noinline)
#else
#define DAY_RARELY __attribute__((noinline, cold))
#endif

namespace day {

// An entry copied out of the stream, for readers that hold entries back
// (the last N).
struct HeldEntry {
  explicit HeldEntry(const Entry& e)
      : type(e.type),
        offset(e.offset),
        length(e.length),
        time_before_ms(e.time_before_ms),
        time_after_ms(e.time_after_ms) {
    if (e.bytes != nullptr) {
      std::memcpy(bytes, e.bytes, static_cast<std::size_t>(e.length));
    }
  }
  Entry view() const {
    return Entry{
        type,           offset,
        length,         type == EntryType::kUnrecognised ? nullptr : bytes,
        time_before_ms, time_after_ms};
  }
  EntryType type;
  std::uint64_t offset, length;
  std::int64_t time_before_ms, time_after_ms;
  // Only the first `length` bytes (a whole record at most) are kept.
  std::uint8_t bytes[kClosingRecordSize];
};

// A sink that keeps the last `count` entries it is handed, oldest first.
class LastEntries {
 public:
  explicit LastEntries(std::size_t count) : count_(count) {}
  void operator()(const Entry& entry) {
    if (count_ == 0) return;
    if (held_.size() == count_) held_.pop_front();
    held_.emplace_back(entry);
  }
  std::deque<HeldEntry> Take() { return std::move(held_); }
  std::size_t wanted() const { return count_; }
  void Clear() { held_.clear(); }

 private:
  std::size_t count_;
  std::deque<HeldEntry> held_;
};

// What a read through a selection keeps of its file from one call to the
// next: the time of the last record, and the damage since it, waiting for
// the record after it to say whether the window keeps it.
struct DamageWait {
  std::int64_t time_before = kNoTime;
  std::deque<HeldEntry> waiting;
  void Reset(std::int64_t before) {
    time_before = before;
    waiting.clear();
  }
};

// The selection in front of a sink: only the entries it accepts go on,
// damage by the window's rule, in the order they were found.
template <typename Sink>
class Selected {
 public:
  Selected(const Selection& selection, Sink& sink, DamageWait& wait)
      : selection_(selection), sink_(sink), wait_(wait) {}
  void operator()(const Entry& entry) {
    if (IsRecord(entry.type)) {
      if (!selection_.damage_waits()) {
        if (selection_.Accepts(entry)) sink_(entry);
        return;
      }
      const std::int64_t time = entry.type == EntryType::kMark
                                    ? MarkTimeAt(entry.bytes)
                                    : ClosingTimeAt(entry.bytes);
      if (!wait_.waiting.empty()) Decide(time);
      wait_.time_before = time;
      if (selection_.AcceptsRecord(entry, time)) sink_(entry);
      return;
    }
    Damage(entry);
  }
  // The damage waiting, now that the time of the record after it is known
  // (kNoTime: there is none).
  DAY_RARELY void Decide(std::int64_t after) {
    for (HeldEntry& held : wait_.waiting) {
      if (!selection_.DamageInWindow(wait_.time_before, after)) continue;
      held.time_before_ms = wait_.time_before;
      held.time_after_ms = after;
      sink_(held.view());
    }
    wait_.waiting.clear();
  }

 private:
  // Kept out of the records' path, so that it stays small enough for the
  // sink to be inlined into the scan.
  DAY_RARELY void Damage(const Entry& entry) {
    if (!selection_.Accepts(entry)) return;
    if (!selection_.damage_waits()) {
      sink_(entry);
    } else if (wait_.waiting.empty() && !selection_.damage_times() &&
               wait_.time_before != kNoTime &&
               selection_.DamageInWindow(wait_.time_before,
                                         wait_.time_before)) {
      // The record before it lies in the window: kept, whatever follows.
      sink_(entry);
    } else {
      wait_.waiting.emplace_back(entry);
    }
  }

  const Selection& selection_;
  Sink& sink_;
  DamageWait& wait_;
};

}  // namespace day

#endif  // READER_SINKS_H_
