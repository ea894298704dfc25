// SPDX-License-Identifier: MIT
// Any bytes as a day file, read the way every reader reads: framing under
// any block split, decoding, every daycat format, the time display and the
// selection options. The first bytes of the input choose the block sizes,
// a selection and a resynchronisation point; the rest is the stream.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "daycat/format.h"
#include "daycat/output.h"
#include "format/records.h"
#include "format/time_rule.h"
#include "reader/reader.h"
#include "reader/scanner.h"
#include "reader/selection.h"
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

int DevNull() {
  static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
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

  // Decoding: each record re-encodes to its own bytes; its time shows and
  // reads back (years 0000 to 9999) to itself.
  day::Selection selection;
  if (choice & 1)
    selection.SetSince(static_cast<std::int64_t>(kinds) * 1000 - 5000);
  if (choice & 2) selection.SetUntil(static_cast<std::int64_t>(kinds) * 2000);
  if (choice & 4) selection.SetKinds(kinds | 1);
  if (choice & 8) selection.SetEntryMask((choice >> 4) | 1);
  daycat::Output out(DevNull());
  daycat::Output err(DevNull());
  const daycat::Mode modes[] = {daycat::Mode::kTable, daycat::Mode::kCsv,
                                daycat::Mode::kJson, daycat::Mode::kSummary,
                                daycat::Mode::kCheck};
  const auto format = daycat::MakeFormat(modes[choice % 5], {}, out, err);
  format->BeginFile(choice & 0x80 ? "\n\x1b\xff name" : "261222.txt");
  day::TimeFormatter times;  // keeps text from one record to the next
  Frame(data, size, blocks, [&](const day::Entry& e) {
    if (selection.Accepts(e)) format->Show(e);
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
    char text[day::kMaxTimeText];
    const std::size_t length = day::FormatTime(time, text);
    CHECK((length == 0) == (time == day::kNoTime));
    char kept[day::kMaxTimeText];
    CHECK(times.Format(time, kept) == length &&
          std::memcmp(kept, text, length) == 0);
    std::int64_t back = 0;
    if (length == 23 && text[0] != '+' && text[0] != '-') {
      CHECK(day::ParseTime(std::string_view(text, length), back) &&
            back == time);
    }
  });
  format->EndFile();
  return 0;
}
