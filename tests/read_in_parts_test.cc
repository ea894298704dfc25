// SPDX-License-Identifier: MIT
// A read in parts hands each part back in order on the calling thread,
// with the sources it cannot cut (a stream, an error) in their turn, and
// starts no more threads than there are cores and parts.
#include "reader/read_in_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "expected_records.h"
#include "reader/input.h"
#include "scratch_dir.h"

namespace {

using testing_support::MarkBytes;
using testing_support::WriteFile;

// Runs parted reads over small day files and compares what the caller is told with lists worked
// out from the record size. A recording PartsWork stands between: worker threads fill a list of
// entry offsets per slot, and the calling thread appends each list to the whole when its part is
// done. The order of events and offsets therefore shows the order in which parts were handed back,
// not the order in which they were read. The last test needs no run, only the thread and slot
// counts.
constexpr std::int64_t kDay = 1797897600000;

// Each record has its own number and time but the same length, so record i starts at i times the
// length of one.
std::string Marks(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += MarkBytes(i, kDay + i, 'A', i, 2, 3, 4);
  }
  return bytes;
}

// What the calling thread is told, in order, and the entries of the parts
// in the order they were handed back.
class Recorded : public day::PartsWork {
 public:
  // The object must be made on the thread that calls Run, because caller_ is taken here. The
  // default stop_after is the largest size_t, a count no test reaches, so the read is not stopped.
  Recorded(day::PartedRead& read, std::size_t stop_after = ~std::size_t{0})
      : read_(read), stop_after_(stop_after), entries_(read.slots()) {}

  // Runs on worker threads, so it touches only the list of its own slot and needs no lock.
  void Read(const day::Part& part, day::Reader& reader,
            const day::ReadOptions& framing) override {
    // Written only when the thread is the caller itself, so workers never race on this flag.
    if (std::this_thread::get_id() == caller_) on_caller_ = true;
    std::vector<std::uint64_t>& mine = entries_[part.slot];
    // Slots are used again for later parts, and offsets left from an earlier part would be counted
    // twice.
    mine.clear();
    auto add = [&mine](const day::Entry& entry) {
      mine.push_back(entry.offset);
    };
    EXPECT_TRUE(reader.Read(add, framing).ok());
  }
  // Copies the slot's offsets out now, since a later part may take over the slot.
  void Done(const day::Part& part, const day::Status& opened) override {
    Here();
    EXPECT_TRUE(opened.ok()) << opened.message();
    events.push_back("part " + std::to_string(part.source) + " " +
                     std::to_string(part.from) + "-" + std::to_string(part.to) +
                     (part.first ? " first" : "") + (part.last ? " last" : ""));
    offsets.insert(offsets.end(), entries_[part.slot].begin(),
                   entries_[part.slot].end());
    // Stops from inside the callback, exactly once, when the chosen number of parts has come back.
    if (++done_ == stop_after_) read_.Stop();
  }
  // A null reader means the stream was used up by an earlier run and cannot be read again.
  void ReadStream(std::size_t source, day::Reader* reader) override {
    Here();
    events.push_back("stream " + std::to_string(source) +
                     (reader != nullptr ? " open" : " again"));
  }
  void Failed(std::size_t source, const day::Status& status) override {
    Here();
    events.push_back("failed " + std::to_string(source) + " " +
                     std::to_string(status.code()));
  }

  std::vector<std::string> events;
  std::vector<std::uint64_t> offsets;
  bool on_caller_ = false;  // a part was read on the calling thread

 private:
  void Here() {
    EXPECT_EQ(std::this_thread::get_id(), caller_) << "not the caller";
  }

  day::PartedRead& read_;
  const std::thread::id caller_ = std::this_thread::get_id();
  const std::size_t stop_after_;
  std::size_t done_ = 0;
  // One list per slot, sized up front so that the outer vector never moves while workers write to
  // it.
  std::vector<std::vector<std::uint64_t>> entries_;
};

class PartedReadTest : public testing_support::ScratchDirTest {};

TEST_F(PartedReadTest, HandsBackPartsAndOtherSourcesInOrderRunAfterRun) {
  const std::string marks = Marks(100);
  WriteFile("261201.txt", marks);
  WriteFile("261202.txt", "");
  const std::vector<day::Source> sources{
      day::Source("261201.txt"),
      day::Source("gone", day::Status(ENOENT, "no day files")),
      day::Source("-"),
      day::Source("missing.txt"),
      day::Source("261202.txt"),
  };
  day::PartsOptions options;
  options.threads = 3;
  options.part_bytes = 1500;
  day::PartedRead read(sources, options);
  Recorded first(read);
  read.Run(first);
  // Cut at the first record at or after each multiple of the part size.
  const std::uint64_t record = Marks(1).size();
  // Rounds up to a whole record: with 35-byte records, 1500 becomes (1500 + 34) / 35 * 35 = 1505
  // and 3000 becomes 3010.
  const auto cut = [record](std::uint64_t at) {
    return std::to_string((at + record - 1) / record * record);
  };
  // The empty file still gives one part, 0-0, both first and last. The source made with an error
  // and the file that cannot be opened each fail in their turn without ending the run.
  const std::vector<std::string> expected{
      "part 0 0-" + cut(1500) + " first",
      "part 0 " + cut(1500) + "-" + cut(3000),
      "part 0 " + cut(3000) + "-" + std::to_string(marks.size()) + " last",
      "failed 1 " + std::to_string(ENOENT),
      "stream 2 open",
      "failed 3 " + std::to_string(ENOENT),
      "part 4 0-0 first last",
  };
  EXPECT_EQ(first.events, expected);
  std::vector<std::uint64_t> whole;
  for (std::uint64_t at = 0; at < marks.size(); at += record) {
    whole.push_back(at);
  }
  // Equal lists mean no record was lost, repeated or split where two parts meet.
  EXPECT_EQ(first.offsets, whole);
  EXPECT_FALSE(first.on_caller_);

  // The same parts again; the stream has been read.
  Recorded second(read);
  read.Run(second);
  std::vector<std::string> again = expected;
  // Index 4 is the stream's event, after three parts and one failure.
  again[4] = "stream 2 again";
  EXPECT_EQ(second.events, again);
  EXPECT_EQ(second.offsets, whole);
}

// The file holds 35000 bytes in parts of 400, so far more parts exist than slots, and a stop that
// did nothing would break the upper bound.
TEST_F(PartedReadTest, AStopGivesNoMorePartsNorSources) {
  WriteFile("261201.txt", Marks(1000));
  const std::vector<day::Source> sources{day::Source("261201.txt"),
                                         day::Source("-")};
  day::PartsOptions options;
  options.threads = 2;
  options.part_bytes = 400;
  day::PartedRead read(sources, options);
  Recorded recorded(read, /*stop_after=*/1);
  read.Run(recorded);
  // Those already out come back; none is given after the stop.
  EXPECT_GE(recorded.events.size(), 1u);
  // Each part given out holds a slot, which limits how many can still come back.
  EXPECT_LE(recorded.events.size(), read.slots());
  for (const std::string& event : recorded.events) {
    // Every event must start with "part 0 ", which also shows that the stream after the file was
    // never reached.
    EXPECT_EQ(event.rfind("part 0 ", 0), 0u) << event;
  }
}

TEST_F(PartedReadTest, StartsNoMoreThreadsThanCoresAndParts) {
  // 3500 and 350 bytes.
  WriteFile("261201.txt", Marks(100));
  WriteFile("261202.txt", Marks(10));
  ASSERT_EQ(Marks(1).size(), 35u);
  const std::size_t cores = day::AvailableCores();
  struct Case {
    std::size_t asked;
    std::uint64_t part_bytes;
    std::size_t most;
  };
  // Parts of 1000 bytes cut 3500 into 4 and 350 into 1, hence 4 + 1; the stream and the missing
  // file add none. At 1 << 20 each file is one part, and asking for 1 thread gives 1.
  const Case cases[] = {
      {256, 1000, std::min<std::size_t>(cores, 4 + 1)},
      {256, 1 << 20, std::min<std::size_t>(cores, 2)},
      {256, 1, cores},
      {1, 1000, 1},
  };
  const std::vector<day::Source> sources{
      day::Source("261201.txt"), day::Source("261202.txt"), day::Source("-"),
      day::Source("missing.txt")};
  for (const Case& c : cases) {
    day::PartsOptions options;
    options.threads = c.asked;
    options.part_bytes = c.part_bytes;
    const day::PartedRead read(sources, options);
    EXPECT_EQ(read.threads(), c.most) << c.asked << " " << c.part_bytes;
    // Two slots beyond the threads, whatever was asked for.
    EXPECT_EQ(read.slots(), read.threads() + 2);
  }
}

}  // namespace
