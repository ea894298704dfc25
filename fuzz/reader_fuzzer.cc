// SPDX-License-Identifier: MIT
// Any bytes as a day file, read the way every reader reads: framing under
// any block split, decoding, every daycat format through the reader with
// its time text held to an independent rendering, the selection options,
// and the backward search behind -n. The first bytes of the input choose
// the block sizes, a selection, a resynchronisation point, how many last
// entries and the first window; the rest is the stream. A time window is
// also found by bisection, in the stream and in a larger file made of
// copies of it, each copy's times after the last's.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "daycat/format.h"
#include "daycat/output.h"
#include "format/coding.h"
#include "format/records.h"
#include "format/time_rule.h"
#include "reader/read_in_parts.h"
#include "reader/reader.h"
#include "reader/resync.h"
#include "reader/scanner.h"
#include "reader/selection.h"
#include "reader/time_bisect.h"
#include "reader/time_text.h"

namespace {

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

struct Seen {
  day::EntryType type;
  std::uint64_t offset, length;
  bool operator==(const Seen& o) const {
    return type == o.type && offset == o.offset && length == o.length;
  }
};

// The entries of the parts of a read in parts, taken in the order handed
// back, with the parts' places checked as they come.
struct PartsSeen : day::PartsWork {
  PartsSeen(bool map_, std::size_t slots) : map(map_), read(slots) {}
  void Read(const day::Part& part, day::Reader& reader,
            const day::ReadOptions& framing) override {
    std::vector<Seen>& mine = read[part.slot];
    mine.clear();
    day::ReadOptions options = framing;
    options.settle_milliseconds = 0;
    options.map = map;
    auto add = [&mine](const day::Entry& e) {
      mine.push_back({e.type, e.offset, e.length});
    };
    CHECK(reader.Read(add, options).ok());
  }
  void Done(const day::Part& part, const day::Status& opened) override {
    CHECK(opened.ok());
    CHECK(part.from == next && part.first == (part.from == 0));
    CHECK(part.from < part.to || (part.first && part.last));
    next = part.to;
    seen.insert(seen.end(), read[part.slot].begin(), read[part.slot].end());
  }
  void ReadStream(std::size_t, day::Reader*) override { CHECK(false); }
  void Failed(std::size_t, const day::Status&) override { CHECK(false); }

  const bool map;
  std::vector<std::vector<Seen>> read;  // by slot
  std::vector<Seen> seen;
  std::uint64_t next = 0;
};

// Frames `stream` fed in blocks whose sizes cycle through `blocks`.
std::vector<Seen> Frame(const std::uint8_t* stream, std::size_t size,
                        const std::vector<std::size_t>& blocks,
                        const std::function<void(const day::Entry&)>& also) {
  std::vector<Seen> seen;
  day::RecordScanner scanner;
  auto sink = [&](const day::Entry& e) {
    seen.push_back({e.type, e.offset, e.length});
    if (also) also(e);
  };
  std::vector<std::uint8_t> pending;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < size; ++i) {
    const std::size_t block = std::min(blocks[i % blocks.size()], size - pos);
    pending.insert(pending.end(), stream + pos, stream + pos + block);
    pos += block;
    const std::size_t used =
        scanner.Scan(pending.data(), pending.size(), day::ScanEnd::kMore, sink);
    CHECK(pending.size() - used <= day::RecordScanner::kMaxPending);
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
  }
  scanner.Scan(pending.data(), pending.size(), day::ScanEnd::kFinal, sink);
  return seen;
}

// The entries a read through `selection` hands on, worked out from the
// whole scan alone: records by their kind and time, damage by the window's
// rule from the times of the nearest records either side of it.
std::vector<Seen> SelectedEntries(const std::uint8_t* stream,
                                  const std::vector<Seen>& whole,
                                  const day::Selection& selection) {
  auto time_at = [&](std::size_t i) {
    const std::uint8_t* bytes = stream + whole[i].offset;
    return whole[i].type == day::EntryType::kMark ? day::MarkTimeAt(bytes)
                                                  : day::ClosingTimeAt(bytes);
  };
  std::vector<Seen> kept;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const Seen& e = whole[i];
    if (day::IsRecord(e.type)) {
      const day::Entry entry{e.type, e.offset, e.length, stream + e.offset};
      if (selection.Accepts(entry)) kept.push_back(e);
      continue;
    }
    if (!selection.Keeps(e.type)) continue;
    std::int64_t before = day::kNoTime, after = day::kNoTime;
    for (std::size_t j = i; j-- > 0;) {
      if (day::IsRecord(whole[j].type)) {
        before = time_at(j);
        break;
      }
    }
    for (std::size_t j = i + 1; j < whole.size(); ++j) {
      if (day::IsRecord(whole[j].type)) {
        after = time_at(j);
        break;
      }
    }
    if (selection.DamageInWindow(before, after)) kept.push_back(e);
  }
  return kept;
}

// The stored time of an entry of the whole scan; kNoTime for damage.
std::int64_t TimeOf(const std::uint8_t* stream, const Seen& e) {
  if (e.type == day::EntryType::kMark) {
    return day::MarkTimeAt(stream + e.offset);
  }
  if (e.type == day::EntryType::kClosing) {
    return day::ClosingTimeAt(stream + e.offset);
  }
  return day::kNoTime;
}

// A window from one record's time to another's (give or take a
// millisecond), both picked by `pick`, with the kinds and entry kinds the
// input asks for.
day::Selection WindowAmong(const std::uint8_t* stream,
                           const std::vector<Seen>& whole, std::uint8_t choice,
                           std::uint32_t kinds, std::uint32_t pick) {
  std::vector<std::int64_t> times;
  for (const Seen& e : whole) {
    const std::int64_t time = TimeOf(stream, e);
    if (time != day::kNoTime) times.push_back(time);
  }
  day::Selection selection;
  if (choice & 4) selection.SetKinds(kinds | 1);
  if (choice & 8) selection.SetEntryMask((choice >> 4) | 1);
  if (times.empty()) {
    selection.SetSince(0);
    return selection;
  }
  // Anywhere along the file, and more often narrow than wide.
  const std::size_t first = (pick & 0xff) * times.size() / 256;
  const std::size_t wide = (pick >> 8 & 0xff) * (pick >> 8 & 0xff) / 256;
  const std::size_t last = first + wide * (times.size() - first) / 256;
  auto nudge = [](std::int64_t time, std::uint32_t bits) {
    if (bits == 1 && time < INT64_MAX) return time + 1;
    if (bits == 2 && time > day::kNoTime + 1) return time - 1;
    return time;
  };
  selection.SetSince(nudge(times[first], pick >> 16 & 3));
  const std::int64_t until = nudge(times[last], pick >> 18 & 3);
  if (until < INT64_MAX) selection.SetUntil(until + 1);
  return selection;
}

// `copies` copies of `stream`, the times of the records of each shifted
// past those of the one before (wrapping, as any bytes may); where
// `again` is below `copies`, that copy repeats the times of the one
// before it, so that the clock steps back once where it starts.
std::vector<std::uint8_t> Copies(const std::uint8_t* stream, std::size_t size,
                                 const std::vector<Seen>& whole,
                                 std::size_t copies, std::size_t again) {
  std::uint64_t lowest = UINT64_MAX, highest = 0;
  for (const Seen& e : whole) {
    const std::int64_t time = TimeOf(stream, e);
    if (time == day::kNoTime) continue;
    const std::uint64_t shifted =
        static_cast<std::uint64_t>(time) ^ (1ull << 63);
    lowest = std::min(lowest, shifted);
    highest = std::max(highest, shifted);
  }
  const std::uint64_t stride = lowest > highest ? 0 : highest - lowest + 1;
  std::vector<std::uint8_t> file;
  file.reserve(size * copies);
  for (std::size_t k = 0; k < copies; ++k) {
    const std::size_t at = file.size();
    file.insert(file.end(), stream, stream + size);
    const std::uint64_t shift = stride * (k == again ? k - 1 : k);
    for (const Seen& e : whole) {
      const std::int64_t time = TimeOf(stream, e);
      if (time == day::kNoTime) continue;
      const std::size_t where =
          at + e.offset +
          (e.type == day::EntryType::kMark ? day::mark_layout::kTime
                                           : day::closing_layout::kTime);
      day::EncodeFixed64(
          file.data() + where,
          static_cast<std::int64_t>(static_cast<std::uint64_t>(time) + shift));
    }
  }
  return file;
}

// FindWindow and ReadWindow on the `size` bytes at `stream`, which `path`
// reads, held to the whole scan `whole` through `selection`. Where the
// times found ascend, the records that the first and last probes and the
// window's own reading see ascend; where the file's times ascend, it says
// so, and the window's read keeps what the whole read keeps (damage
// beside records with no time aside, which reaches past any window, a
// read of the span keeps the same damage too). Elsewhere the window's
// read keeps what the whole read keeps within the span.
void CheckWindow(day::Reader& reader, const std::string& path,
                 const std::uint8_t* stream, std::size_t size,
                 const std::vector<Seen>& whole,
                 const day::Selection& selection) {
  if (!selection.bounded()) return;
  CHECK(reader.Open(path).ok());
  day::WindowOptions look;
  look.check_window = true;
  day::WindowSpan span;
  CHECK(
      reader
          .FindWindow(selection.first_time(), selection.last_time(), look, span)
          .ok());
  CHECK(span.size == size);

  bool ascends = true, every_time = true;
  std::int64_t last_time = day::kNoTime;
  for (const Seen& e : whole) {
    if (!day::IsRecord(e.type)) continue;
    const std::int64_t time = TimeOf(stream, e);
    if (time == day::kNoTime) {
      every_time = false;
      continue;
    }
    ascends = ascends && time >= last_time;
    last_time = time;
  }
  // A step back said is one in the records.
  CHECK(span.ascending || !ascends);

  const std::vector<Seen> selected = SelectedEntries(stream, whole, selection);
  day::ReadOptions options;
  options.settle_milliseconds = 0;
  std::vector<Seen> read;
  auto add = [&read](const day::Entry& e) {
    read.push_back({e.type, e.offset, e.length});
  };
  CHECK(reader.Open(path).ok());
  CHECK(reader.ReadWindow(selection, add, options).ok());
  if (!span.ascending || ascends || selection.KeepsDamage()) {
    CHECK(read == selected);  // read whole, or all there is lies in the span
  }
  if (!span.ascending) return;

  // The span starts at a record (or the start) and ends at one's end (or
  // the end), or is empty, as for a window no time lies in.
  CHECK(span.from <= span.to && span.to <= size);
  bool from_found = span.from == 0;
  bool to_found = span.to == size || span.to == span.from;
  for (const Seen& e : whole) {
    if (!day::IsRecord(e.type)) continue;
    from_found = from_found || e.offset == span.from;
    to_found = to_found || e.offset + e.length == span.to;
  }
  CHECK(from_found && to_found);

  // What the probes of the file's first and last bytes see, and the
  // window's own reading, ascend, within each and across them.
  constexpr std::size_t kLook = 4096;
  constexpr std::size_t kPending = day::RecordScanner::kMaxPending;
  std::uint64_t tail = size;
  if (size > kLook) {
    const std::uint64_t base = size - kLook;
    std::uint64_t point = 0;
    if (day::FindResyncPoint(stream + base, base, kLook, base + kPending,
                             point)) {
      tail = point;
    }
  }
  last_time = day::kNoTime;
  for (const Seen& e : whole) {
    const std::uint64_t end = e.offset + e.length;
    const bool probed = size <= kLook || end + kPending <= kLook ||
                        e.offset >= tail ||
                        (e.offset >= span.from && end <= span.to);
    const std::int64_t time = TimeOf(stream, e);
    if (!probed || time == day::kNoTime) continue;
    CHECK(time >= last_time);
    last_time = time;
  }

  if (!selection.KeepsDamage()) {
    std::vector<Seen> within;
    for (const Seen& e : selected) {
      if (e.offset >= span.from && e.offset + e.length <= span.to) {
        within.push_back(e);
      }
    }
    CHECK(read == within);
  }
  if (!ascends || !every_time) return;
  // A read of the span alone keeps the damage the whole read keeps.
  day::Selection with_damage = selection;
  with_damage.SetEntryMask(0xf);
  const std::vector<Seen> kept = SelectedEntries(stream, whole, with_damage);
  read.clear();
  CHECK(reader.Open(path).ok());
  CHECK(reader.Restart(span.from).ok());
  day::ReadOptions window = options;
  if (span.to < size) {
    window.limit = span.to;
    window.end = day::ScanEnd::kBeforeRecord;
  }
  CHECK(reader.Read(with_damage, add, window).ok());
  CHECK(read == kept);
}

// A file in memory: the formats write into one, the reader reads another.
int MemoryFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  CHECK(fd >= 0);
  return fd;
}

void Fill(int fd, const std::uint8_t* data, std::size_t size) {
  CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
  CHECK(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size));
}

std::string Contents(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  CHECK(lseek(fd, 0, SEEK_SET) == 0);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A stored time as text, worked out apart from the readers' own code
// (days to a civil date by eras of 400 years): what every format must show.
std::string IndependentTime(std::int64_t time_ms) {
  if (time_ms == day::kNoTime) return "";
  const std::int64_t day_ms = 86400000;
  std::int64_t days = time_ms / day_ms, ms = time_ms % day_ms;
  if (ms < 0) {
    ms += day_ms;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[64];
  if (y >= 0 && y <= 9999) {
    std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(y));
  } else {
    std::snprintf(text, sizeof text, "%c%04lld", y < 0 ? '-' : '+',
                  static_cast<long long>(y < 0 ? -y : y));
  }
  char rest[64];
  std::snprintf(rest, sizeof rest, "-%02lld-%02lldT%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return std::string(text) + rest;
}

std::vector<std::string> Lines(const std::string& text, const char* end) {
  std::vector<std::string> lines;
  const std::size_t step = std::strlen(end);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    CHECK(next != std::string::npos);  // every line ends
    lines.push_back(text.substr(at, next - at));
    at = next + step;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos;
       at = comma + 1) {
    fields.push_back(line.substr(at, comma - at));
  }
  fields.push_back(line.substr(at));
  return fields;
}

// The value after `"key":` in a JSON line, up to the next comma or brace.
std::string JsonValue(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const std::size_t at = line.find(tag);
  if (at == std::string::npos) return "(absent)";
  const std::size_t from = at + tag.size();
  return line.substr(from, line.find_first_of(",}", from) - from);
}

// Each format shows each selected record with the time the independent
// rendering gives, in order.
void CheckTimeTexts(daycat::Mode mode, const std::string& text,
                    const std::vector<std::int64_t>& times) {
  std::size_t next = 0;
  if (mode == daycat::Mode::kCsv) {
    std::vector<std::string> lines = Lines(text, "\r\n");
    for (std::size_t i = 1; i < lines.size(); ++i) {  // after the header
      const std::vector<std::string> f = Fields(lines[i]);
      CHECK(f.size() == 13);
      if (f[2] != "mark" && f[2] != "closing") continue;
      CHECK(next < times.size());
      CHECK(f[5] == std::to_string(times[next]));
      CHECK(f[6] == IndependentTime(times[next]));
      ++next;
    }
  } else if (mode == daycat::Mode::kJson) {
    for (const std::string& line : Lines(text, "\n")) {
      const std::string record = JsonValue(line, "record");
      if (record != "\"mark\"" && record != "\"closing\"") continue;
      CHECK(next < times.size());
      CHECK(JsonValue(line, "time_ms") == std::to_string(times[next]));
      const std::string shown = IndependentTime(times[next]);
      CHECK(JsonValue(line, "time") ==
            (shown.empty() ? "(absent)" : "\"" + shown + "\""));
      ++next;
    }
  } else {  // the table: the time after the number, two spaces before it
    const std::vector<std::string> lines = Lines(text, "\n");
    for (std::size_t i = 2; i < lines.size(); ++i) {  // after name, heading
      const std::string& line = lines[i];
      const std::string record = line.substr(14, 12);
      if (record != "mark        " && record != "closing     ") continue;
      CHECK(next < times.size());
      const std::string shown = IndependentTime(times[next]);
      const std::string time =
          line.substr(47, std::max<std::size_t>(shown.size(), 9));
      CHECK(time == (shown.empty() ? "(no time)" : shown));
      ++next;
    }
  }
  CHECK(next == times.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 8) return 0;
  std::vector<std::size_t> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(std::size_t{data[i]} % 64 + 1);
  const std::uint8_t choice = data[3];
  const std::uint32_t kinds = data[4];
  const std::size_t resync_from = data[5];
  data += 8;
  size -= 8;

  // The same entries whatever the blocks, tiling the stream exactly.
  const std::vector<Seen> whole = Frame(data, size, {size + 1}, nullptr);
  CHECK(Frame(data, size, blocks, nullptr) == whole);
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const Seen& e = whole[i];
    CHECK(e.offset == next && e.length > 0);
    next += e.length;
    switch (e.type) {
      case day::EntryType::kMark:
        CHECK(e.length == day::kMarkRecordSize &&
              day::IsMarkRecordAt(data + e.offset));
        break;
      case day::EntryType::kClosing:
        CHECK(e.length == day::kClosingRecordSize &&
              day::IsClosingRecordAt(data + e.offset));
        break;
      case day::EntryType::kIncomplete:
        CHECK(i + 1 == whole.size() && e.offset + e.length == size);
        break;
      case day::EntryType::kUnrecognised:
        CHECK(i == 0 || whole[i - 1].type != day::EntryType::kUnrecognised);
        break;
    }
  }
  CHECK(next == size);

  // A resynchronisation point starts a record of the full scan.
  std::uint64_t point = 0;
  if (day::FindResyncPoint(data, 0, size, resync_from, point)) {
    bool found = false;
    for (const Seen& e : whole) {
      found = found || (e.offset == point && day::IsRecord(e.type));
    }
    CHECK(found);
  }

  // The selection the input asks for.
  day::Selection selection;
  if (choice & 1)
    selection.SetSince(static_cast<std::int64_t>(kinds) * 1000 - 5000);
  if (choice & 2) selection.SetUntil(static_cast<std::int64_t>(kinds) * 2000);
  if (choice & 4) selection.SetKinds(kinds | 1);
  if (choice & 8) selection.SetEntryMask((choice >> 4) | 1);
  // Each record re-encodes to its own bytes; its time shows and reads back
  // (years 0000 to 9999) to itself.
  std::vector<std::int64_t> selected_times;
  day::TimeFormatter times;  // keeps text from one record to the next
  Frame(data, size, blocks, [&](const day::Entry& e) {
    std::int64_t time = 0;
    if (e.type == day::EntryType::kMark) {
      const day::MarkRecord m = day::DecodeMarkRecord(e.bytes);
      day::MarkRecordBytes again;
      day::EncodeMarkRecord(m, again);
      CHECK(std::memcmp(again.data(), e.bytes, again.size()) == 0);
      time = m.time_ms;
    } else if (e.type == day::EntryType::kClosing) {
      const day::ClosingRecord c = day::DecodeClosingRecord(e.bytes);
      day::ClosingRecordBytes again;
      day::EncodeClosingRecord(c, again);
      CHECK(std::memcmp(again.data(), e.bytes, again.size()) == 0);
      time = c.time_ms;
    } else {
      return;
    }
    if (selection.Accepts(e)) selected_times.push_back(time);
    char text[day::kMaxTimeText];
    const std::size_t length = day::FormatTime(time, text);
    CHECK(std::string(text, length) == IndependentTime(time));
    char kept[day::kMaxTimeText];
    CHECK(times.Format(time, kept) == length &&
          std::memcmp(kept, text, length) == 0);
    std::int64_t back = 0;
    if (length > 0) {  // every time shown reads back as itself
      CHECK(day::ParseTime(std::string_view(text, length), back) &&
            back == time);
    }
  });

  // The bytes as a file, read by the reader as daycat reads it.
  static const int file = MemoryFile("day file");
  static const int shown = MemoryFile("output");
  Fill(file, data, size);
  const std::string path = "/proc/self/fd/" + std::to_string(file);

  // Every format, through the selection, with the time text checked where
  // the name is plain; a hostile name is only shown, never forged from.
  const bool plain = (choice & 0x80) == 0;
  daycat::FormatOptions for_person;
  for_person.for_person = true;
  for_person.colour = true;
  for_person.terminal_width = 80;
  const std::pair<daycat::Mode, daycat::FormatOptions> ways[] = {
      {daycat::Mode::kTable, {}}, {daycat::Mode::kCsv, {}},
      {daycat::Mode::kTsv, {}},   {daycat::Mode::kJson, {}},
      {daycat::Mode::kShort, {}}, {daycat::Mode::kSummary, {}},
      {daycat::Mode::kCheck, {}}, {daycat::Mode::kTable, for_person}};
  for (const auto& [mode, format_options] : ways) {
    const bool checked = !format_options.for_person;
    Fill(shown, nullptr, 0);
    std::string text;
    {
      // Made once: their buffers are large, and the sanitizers slow down
      // every allocation of that size.
      static daycat::Output out(shown);
      static daycat::Output err(shown);
      static day::Reader reader;
      const auto format = daycat::MakeFormat(mode, format_options, out, err);
      CHECK(reader.Open(path).ok());
      format->BeginFile(plain ? "261222.txt" : "\n\x1b\xff name");
      day::ReadOptions options;
      options.settle_milliseconds = 0;
      CHECK(format->Read(reader, selection, options).ok());
      format->EndFile();
      format->EndInput();
      out.Flush();
      err.Flush();
      CHECK(!out.failed() && !err.failed());
    }
    text = Contents(shown);
    if (plain && checked &&
        (mode == daycat::Mode::kTable || mode == daycat::Mode::kCsv ||
         mode == daycat::Mode::kJson)) {
      CheckTimeTexts(mode, text, selected_times);
    }
  }

  // The whole read through the selection keeps what the selection's rules
  // keep of the whole scan.
  const std::vector<Seen> selected = SelectedEntries(data, whole, selection);
  static day::Reader reader;
  CHECK(reader.Open(path).ok());
  day::ReadOptions options;
  options.settle_milliseconds = 0;
  std::vector<Seen> whole_read;
  auto add = [&whole_read](const day::Entry& e) {
    whole_read.push_back({e.type, e.offset, e.length});
  };
  CHECK(reader.Read(selection, add, options).ok());
  CHECK(whole_read == selected);

  // The last N behind -n: found backwards from the end in small windows,
  // they are the last N of the whole read.
  const std::size_t count = std::size_t{data[-2]} % 16 + 1;
  const std::uint64_t window = std::uint64_t{data[-1]} + 1;
  CHECK(reader.Open(path).ok());
  day::Reader::LastPlace place;
  CHECK(reader.FindLast(selection, count, place, options, window).ok());
  std::vector<Seen> last;
  auto keep = [&last](const day::Entry& e) {
    last.push_back({e.type, e.offset, e.length});
  };
  CHECK(reader.Restart(place.from, place.time_before).ok());
  CHECK(reader.Read(selection, keep, options).ok());
  const std::size_t expected = std::min(count, selected.size());
  CHECK(place.count == expected && last.size() == expected);
  CHECK(std::equal(last.begin(), last.end(),
                   selected.end() - static_cast<long>(expected)));

  // The window found by bisection: for the selection, and for one between
  // two records' times, in the stream and in copies of it large enough to
  // be bisected (a few KiB, first and last probes apart, or tens of KiB).
  const std::uint32_t pick = std::uint32_t{data[-8]} |
                             std::uint32_t{data[-7]} << 8 |
                             std::uint32_t{data[-6]} << 16;
  CheckWindow(reader, path, data, size, whole, selection);
  CheckWindow(reader, path, data, size, whole,
              WindowAmong(data, whole, choice, kinds, pick));
  if (size > 0) {
    const std::size_t target =
        data[-7] & 0x80
            ? 20480 + static_cast<std::size_t>(data[-7] & 0x7f) * 160
            : 3072 + static_cast<std::size_t>(data[-7] & 0x7f) * 48;
    const std::size_t copies = (target + size - 1) / size;
    const std::size_t again =
        data[-6] & 1 ? std::size_t{data[-8]} * copies / 256 + 1 : copies;
    const std::vector<std::uint8_t> copied =
        Copies(data, size, whole, copies, again);
    const std::vector<Seen> copied_whole =
        Frame(copied.data(), copied.size(), {copied.size() + 1}, nullptr);
    static const int copies_file = MemoryFile("copies");
    Fill(copies_file, copied.data(), copied.size());
    const std::string copies_path =
        "/proc/self/fd/" + std::to_string(copies_file);
    CheckWindow(reader, copies_path, copied.data(), copied.size(), copied_whole,
                selection);
    CheckWindow(reader, copies_path, copied.data(), copied.size(), copied_whole,
                WindowAmong(copied.data(), copied_whole, choice, kinds, pick));
  }

  // Parts cut at resynchronisation points, each read on its own on a pool
  // as daycat's threads read them, give the entries of the whole scan,
  // handed back in order; a second run reads the same parts.
  const std::uint64_t part = std::uint64_t{data[-3]} % 97 + 1;
  const std::vector<day::Source> sources{day::Source(path)};
  day::PartsOptions parts_options;
  parts_options.threads = std::size_t{data[-3]} % 3 + 1;
  parts_options.part_bytes = part;
  day::PartedRead parted(sources, parts_options);
  PartsSeen seen((choice & 0x40) != 0, parted.slots());
  parted.Run(seen);
  CHECK(seen.next == size);
  const std::vector<Seen> parts = seen.seen;
  seen.seen.clear();
  seen.next = 0;
  parted.Run(seen);
  CHECK(seen.seen == parts);
  CHECK(parts == whole);
  return 0;
}
