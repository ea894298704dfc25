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

#include "civil_time.h"
#include "format.h"
#include "output.h"
#include "reader.h"
#include "record_reader.h"
#include "records.h"
#include "selection.h"
#include "time_rule.h"

namespace {

#define CHECK(condition)                                           \
  do {                                                             \
    if (!(condition)) {                                            \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                \
    }                                                              \
  } while (0)

struct Seen {
  dayfile::Entry::Kind kind;
  std::uint64_t offset, length;
  bool operator==(const Seen& o) const {
    return kind == o.kind && offset == o.offset && length == o.length;
  }
};

// Frames `stream` fed in blocks whose sizes cycle through `blocks`.
std::vector<Seen> Frame(const std::uint8_t* stream, std::size_t size,
                        const std::vector<std::size_t>& blocks,
                        const std::function<void(const dayfile::Entry&)>& also) {
  std::vector<Seen> seen;
  dayfile::RecordScanner scanner;
  auto sink = [&](const dayfile::Entry& e) {
    seen.push_back({e.kind, e.offset, e.length});
    if (also) also(e);
  };
  std::vector<std::uint8_t> pending;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < size; ++i) {
    const std::size_t block = std::min(blocks[i % blocks.size()], size - pos);
    pending.insert(pending.end(), stream + pos, stream + pos + block);
    pos += block;
    const std::size_t used =
        scanner.Scan(pending.data(), pending.size(), dayfile::ScanEnd::kMore, sink);
    CHECK(pending.size() - used <= dayfile::RecordScanner::kMaxPending);
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
  }
  scanner.Scan(pending.data(), pending.size(), dayfile::ScanEnd::kFinal, sink);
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
    switch (e.kind) {
      case dayfile::Entry::Kind::kMark:
        CHECK(e.length == dayfile::kMarkRecordSize &&
              dayfile::IsMarkRecordAt(data + e.offset));
        break;
      case dayfile::Entry::Kind::kClosing:
        CHECK(e.length == dayfile::kClosingRecordSize &&
              dayfile::IsClosingRecordAt(data + e.offset));
        break;
      case dayfile::Entry::Kind::kIncomplete:
        CHECK(i + 1 == whole.size() && e.offset + e.length == size);
        break;
      case dayfile::Entry::Kind::kUnrecognised:
        CHECK(i == 0 || whole[i - 1].kind != dayfile::Entry::Kind::kUnrecognised);
        break;
    }
  }
  CHECK(next == size);

  // A resynchronisation point starts a record of the full scan.
  std::uint64_t point = 0;
  if (dayfile::FindResyncPoint(data, 0, size, resync_from, point)) {
    bool found = false;
    for (const Seen& e : whole) {
      found = found || (e.offset == point && dayfile::IsRecord(e.kind));
    }
    CHECK(found);
  }

  // Decoding: each record re-encodes to its own bytes; its time shows and
  // reads back (years 0000 to 9999) to itself.
  dayfile::Selection selection;
  if (choice & 1) selection.SetSince(static_cast<std::int64_t>(kinds) * 1000 - 5000);
  if (choice & 2) selection.SetUntil(static_cast<std::int64_t>(kinds) * 2000);
  if (choice & 4) selection.SetKinds(kinds | 1);
  if (choice & 8) selection.SetEntryMask((choice >> 4) | 1);
  daycat::Output out(DevNull(), "standard output");
  daycat::Output err(DevNull(), "standard error");
  const daycat::Mode modes[] = {daycat::Mode::kTable, daycat::Mode::kCsv,
                                daycat::Mode::kJson, daycat::Mode::kSummary,
                                daycat::Mode::kCheck};
  const auto format = daycat::MakeFormat(modes[choice % 5], {}, out, err);
  format->BeginFile(choice & 0x80 ? "\n\x1b\xff name" : "261222.txt");
  dayfile::TimeFormatter times;  // keeps text from one record to the next
  Frame(data, size, blocks, [&](const dayfile::Entry& e) {
    if (selection.Accepts(e)) format->Add(e);
    std::int64_t time = 0;
    if (e.kind == dayfile::Entry::Kind::kMark) {
      const dayfile::MarkRecord m = dayfile::DecodeMarkRecord(e.bytes);
      dayfile::MarkRecordBytes again;
      dayfile::EncodeMarkRecord(m, again);
      CHECK(std::memcmp(again.data(), e.bytes, again.size()) == 0);
      time = m.time_ms;
    } else if (e.kind == dayfile::Entry::Kind::kClosing) {
      const dayfile::ClosingRecord c = dayfile::DecodeClosingRecord(e.bytes);
      dayfile::ClosingRecordBytes again;
      dayfile::EncodeClosingRecord(c, again);
      CHECK(std::memcmp(again.data(), e.bytes, again.size()) == 0);
      time = c.time_ms;
    } else {
      return;
    }
    char text[dayfile::kMaxTimeText];
    const std::size_t length = dayfile::FormatTime(time, text);
    CHECK((length == 0) == (time == dayfile::kNoTime));
    char kept[dayfile::kMaxTimeText];
    CHECK(times.Format(time, kept) == length &&
          std::memcmp(kept, text, length) == 0);
    std::int64_t back = 0;
    if (length == 23 && text[0] != '+' && text[0] != '-') {
      CHECK(dayfile::ParseTime(std::string_view(text, length), back) &&
            back == time);
    }
  });
  format->EndFile();
  return 0;
}
