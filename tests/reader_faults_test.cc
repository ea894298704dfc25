// SPDX-License-Identifier: MIT
// The reader on a source that fails as devices do: reads cut short,
// interrupted, failing, and a file that shrinks while it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "expected_records.h"
#include "reader/byte_source.h"
#include "reader/reader.h"
#include "reader/scanner.h"
#include "scratch_dir.h"

namespace {

using day::Entry;
using day::EntryType;
using day::Status;

// Bytes in memory, handed out as a failing device would hand them.
class FaultySource : public day::ByteSource {
 public:
  explicit FaultySource(std::string bytes)
      : bytes_(std::move(bytes)), size_(bytes_.size()) {}

  bool regular = true;
  std::size_t per_read = SIZE_MAX;      // the most one Read hands out
  int interrupt_every = 0;              // every Nth Read is EINTR; 0: none
  std::uint64_t fails_at = UINT64_MAX;  // a Read from here on is EIO
  bool* stop_on_interrupt = nullptr;    // set when a Read is interrupted

  // From now on the source ends at `size`.
  void Shrink(std::uint64_t size) { size_ = std::min(size_, size); }

  bool is_regular() const override { return regular; }
  std::uint64_t Size() const override { return regular ? size_ : 0; }
  Status Read(std::uint8_t* buffer, std::size_t size,
              std::size_t& got) override {
    got = 0;
    if (interrupt_every > 0 && ++reads_ % interrupt_every == 0) {
      if (stop_on_interrupt != nullptr) *stop_on_interrupt = true;
      return day::ErrnoStatus(EINTR);
    }
    if (position_ >= fails_at) return day::ErrnoStatus(EIO);
    const std::uint64_t end = std::min(size_, fails_at);
    const std::uint64_t left = position_ < end ? end - position_ : 0;
    got = static_cast<std::size_t>(
        std::min<std::uint64_t>({size, per_read, left}));
    std::memcpy(buffer, bytes_.data() + position_, got);
    position_ += got;
    return Status();
  }
  Status ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                std::size_t& got) override {
    got = 0;
    if (offset >= size_) return Status();
    got =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    if (offset + got > fails_at) {
      got = 0;
      return day::ErrnoStatus(EIO);
    }
    std::memcpy(buffer, bytes_.data() + offset, got);
    return Status();
  }
  Status Seek(std::uint64_t offset) override {
    position_ = offset;
    return Status();
  }
  bool HasBytesNow() const override { return true; }
  const std::uint8_t* Map(std::uint64_t, std::size_t) override {
    return nullptr;
  }
  void Unmap(const std::uint8_t*, std::size_t) override {}
  // Left alone long ago: nothing at its end is waited for.
  bool ChangedWithin(int) const override { return false; }

 private:
  std::string bytes_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  int reads_ = 0;
};

std::string Describe(const Entry& e) {
  std::string line = std::to_string(static_cast<int>(e.type)) + "@" +
                     std::to_string(e.offset) + "x" + std::to_string(e.length);
  if (e.bytes != nullptr) {
    line += " " + std::string(reinterpret_cast<const char*>(e.bytes),
                              static_cast<std::size_t>(e.length));
  }
  return line;
}

// Marks and closing records with damage, torn records and zeros between
// them, over a few read blocks, ending in a record cut short.
std::string VariedStream() {
  using testing_support::ClosingBytes;
  using testing_support::MarkBytes;
  std::mt19937 random(2612);
  std::string stream;
  for (int i = 0; stream.size() < 3 * day::kReadBlockSize; ++i) {
    const std::string mark =
        MarkBytes(i, 1797906880000 + i, "ABMTX"[i % 5], i, -i, i * 7, i * 13);
    switch (random() % 8) {
      case 0:
        stream += ClosingBytes(i, 2, 3, 4, -i, 1797906880000 + i);
        break;
      case 1:
        stream += mark.substr(0, random() % 34);  // torn
        break;
      case 2:
        stream += std::string(random() % 300, '\0');
        break;
      default:
        stream += mark;
    }
  }
  return stream + MarkBytes(1, 2, 'A', 3, 4, 5, 6).substr(0, 20);
}

// The entries of `bytes` framed as one block, to `end`.
std::vector<std::string> Framed(const std::string& bytes, day::ScanEnd end) {
  std::vector<std::string> out;
  day::RecordScanner scanner;
  scanner.Scan(reinterpret_cast<const std::uint8_t*>(bytes.data()),
               bytes.size(), end,
               [&out](const Entry& e) { out.push_back(Describe(e)); });
  return out;
}

struct Got {
  std::vector<std::string> entries;
  Status status;
};

Got ReadAll(day::ByteSource& source, const day::ReadOptions& options,
            const std::function<void(const Entry&)>& also = nullptr) {
  Got got;
  day::Reader reader;
  reader.ReadFrom(source);
  auto sink = [&](const Entry& e) {
    got.entries.push_back(Describe(e));
    if (also) also(e);
  };
  got.status = reader.Read(sink, options);
  return got;
}

TEST(ReaderFaults, ShortAndInterruptedReadsFrameAsWholeReads) {
  const std::string stream = VariedStream();
  const std::vector<std::string> whole = Framed(stream, day::ScanEnd::kFinal);
  const std::vector<std::string> last(whole.end() - 5, whole.end());
  struct Case {
    std::size_t per_read;
    int interrupt_every;
    bool regular;
  } cases[] = {
      {1, 0, true},        {1, 2, true},    {7, 3, false},
      {35, 1000, true},    {4095, 2, true}, {day::kReadBlockSize - 1, 2, false},
      {SIZE_MAX, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "per read " << c.per_read << ", every " << c.interrupt_every
                 << " interrupted" << (c.regular ? "" : ", a pipe"));
    FaultySource source(stream);
    source.per_read = c.per_read;
    source.interrupt_every = c.interrupt_every;
    source.regular = c.regular;
    const Got got = ReadAll(source, day::ReadOptions());
    EXPECT_TRUE(got.status.ok()) << got.status.message();
    EXPECT_EQ(got.entries, whole);

    // The last entries, found backwards on a regular file, read forwards on
    // a pipe.
    FaultySource again(stream);
    again.per_read = c.per_read;
    again.interrupt_every = c.interrupt_every;
    again.regular = c.regular;
    day::Reader reader;
    reader.ReadFrom(again);
    day::LastEntries held(5);
    ASSERT_TRUE(
        reader.ReadLast(day::Selection(), held, day::ReadOptions()).ok());
    std::vector<std::string> shown;
    for (const day::HeldEntry& e : held.Take())
      shown.push_back(Describe(e.view()));
    EXPECT_EQ(shown, last);
  }
}

TEST(ReaderFaults, AFailedReadIsReportedWithTheEntriesBeforeIt) {
  const std::string stream = VariedStream();
  struct Case {
    const char* name;
    std::size_t per_read;
    int interrupt_every;
    std::uint64_t fails_at;
    int code;                // the status the read ends with
    std::uint64_t kept;      // the bytes whose entries were handed on
    day::ScanEnd framed_as;  // how far those bytes were decided
  } cases[] = {
      {"EIO at once", SIZE_MAX, 0, 0, EIO, 0, day::ScanEnd::kFinal},
      {"EIO inside a record", 300, 0, 1000, EIO, 1000, day::ScanEnd::kFinal},
      {"EIO after a block", SIZE_MAX, 0, day::kReadBlockSize + 77, EIO,
       day::kReadBlockSize + 77, day::ScanEnd::kFinal},
      {"EIO between interrupted reads", 1, 2, 5000, EIO, 5000,
       day::ScanEnd::kFinal},
      // A stop asked for while a read waits ends the read, not the run:
      // what may still become a record stays undecided.
      {"EINTR with a stop asked for", 1000, 3, UINT64_MAX, 0, 2000,
       day::ScanEnd::kMore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultySource source(stream);
    source.per_read = c.per_read;
    source.interrupt_every = c.interrupt_every;
    source.fails_at = c.fails_at;
    // The stop is asked for by the interruption itself, as a signal would.
    bool stop = false;
    if (c.code == 0) source.stop_on_interrupt = &stop;
    day::ReadOptions options;
    options.stop = [&stop] { return stop; };
    const Got got = ReadAll(source, options);
    EXPECT_EQ(got.status.code(), c.code);
    if (c.code == EIO) {
      EXPECT_EQ(got.status.message(), std::strerror(EIO));
    }
    EXPECT_EQ(got.entries,
              Framed(stream.substr(0, static_cast<std::size_t>(c.kept)),
                     c.framed_as));
  }
}

class ReaderShrinkTest : public testing_support::ScratchDirTest {};

// A file cut short while it is read ends the read where it now ends, as a
// source that shrinks at the same moment does.
TEST_F(ReaderShrinkTest, ASourceThatShrinksEndsAsAFileCutShort) {
  const std::string stream = VariedStream();
  for (const std::uint64_t to :
       {std::uint64_t{0}, std::uint64_t{1000}, day::kReadBlockSize + 500,
        2 * day::kReadBlockSize + 3}) {
    SCOPED_TRACE(to);
    testing_support::WriteFile("shrinking.txt", stream);
    day::Reader file;
    ASSERT_TRUE(file.Open("shrinking.txt").ok());
    Got real;
    bool cut = false;
    auto cut_file = [&](const Entry& e) {
      real.entries.push_back(Describe(e));
      if (!cut) cut = truncate("shrinking.txt", static_cast<off_t>(to)) == 0;
    };
    real.status = file.Read(cut_file, day::ReadOptions());
    ASSERT_TRUE(cut);

    FaultySource source(stream);
    bool shrunk = false;
    const Got fake = ReadAll(source, day::ReadOptions(), [&](const Entry&) {
      if (!shrunk) source.Shrink(to);
      shrunk = true;
    });
    EXPECT_TRUE(real.status.ok()) << real.status.message();
    EXPECT_TRUE(fake.status.ok()) << fake.status.message();
    EXPECT_EQ(fake.entries, real.entries);
    // And it ended short of what the whole file holds.
    EXPECT_LT(fake.entries.size(), Framed(stream, day::ScanEnd::kFinal).size());
  }
}

}  // namespace
