/*
 * Turns the entries of day files into text: a table, CSV, JSON Lines, a summary per file or a
 * report of damage. BeginFile must come before a file's entries, as it stores the name or prints
 * the heading. Add decodes an entry and writes into the Output's buffer, which may flush once the
 * line is whole; the summary instead counts in Add and writes in EndFile. The formats hold
 * references to their Output, which must outlive them.
 */
#include "formats.h"

#include <fmt/compile.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "civil_time.h"
#include "time_rule.h"

namespace daycat {

namespace {

using dayfile::Entry;
using Kind = dayfile::Entry::Kind;

const char* RecordName(Kind kind) {
  switch (kind) {
    case Kind::kMark:
      return "mark";
    case Kind::kClosing:
      return "closing";
    case Kind::kUnrecognised:
      break;
  }
  return "unrecognised";
}

// An entry with its record decoded.
struct Decoded {
  // Decodes just the record that matches the kind; the other member keeps its empty initial value.
  // For unrecognised bytes neither is decoded, so they are not read as a record.
  explicit Decoded(const Entry& e) : kind(e.kind) {
    if (kind == Kind::kMark) mark = dayfile::DecodeMarkRecord(e.bytes);
    if (kind == Kind::kClosing) closing = dayfile::DecodeClosingRecord(e.bytes);
  }
  Kind kind;
  dayfile::MarkRecord mark = {};
  dayfile::ClosingRecord closing = {};
};

// Anything that is not a mark is taken as a closing, so callers rule out unrecognised bytes first;
// for those this would give the empty closing record's time.
std::int64_t TimeOf(const Decoded& d) {
  return d.kind == Kind::kMark ? d.mark.time_ms : d.closing.time_ms;
}

// Points into `d`, so it is valid only while `d` lives, and must be read no further than
// ValueCount(d).
const std::int32_t* ValuesOf(const Decoded& d) {
  return d.kind == Kind::kMark ? d.mark.values : d.closing.values;
}

int ValueCount(const Decoded& d) { return d.kind == Kind::kMark ? 4 : 5; }

// The entry's time as text; empty for unrecognised bytes and for the marker
// of a time that could not be stored.
struct TimeText {
  explicit TimeText(const Decoded& d)
      : size(d.kind == Kind::kUnrecognised ? 0
                                           : FormatTime(TimeOf(d), text)) {}
  char text[kMaxTimeText];
  std::size_t size;
  fmt::string_view view() const { return {text, size}; }
};

void Append(fmt::memory_buffer& out, fmt::string_view text) {
  out.append(text.data(), text.data() + text.size());
}

// Writes one line of CSV or JSON straight into the output buffer's memory:
// these run once per entry, and per-field appends would cost more than the
// fields. `room` bounds what the line can take.
class LineWriter {
 public:
  // Grows the buffer by `room` at once and then writes through a raw pointer. While the writer
  // lives nothing else may append to the buffer or flush it: a reallocation would leave p_
  // dangling.
  LineWriter(fmt::memory_buffer& buffer, std::size_t room)
      : buffer_(buffer), start_(buffer.size()) {
    buffer_.resize(start_ + room);
    p_ = buffer_.data() + start_;
  }
  // Cuts the buffer back to what was written: with 100 bytes before, room for 520 and a line of
  // 60, it goes from 620 to 160.
  ~LineWriter() { buffer_.resize(static_cast<std::size_t>(p_ - buffer_.data())); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Put(char c) { *p_++ = c; }
  // There is no bounds check here or in the other writers: the constructor's `room` must cover the
  // whole line.
  void Put(fmt::string_view text) {
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  template <typename Int>
  void PutInt(Int value) {
    p_ = fmt::format_to(p_, FMT_COMPILE("{}"), value);
  }
  void PutTime(std::int64_t time_ms) { p_ += FormatTime(time_ms, p_); }

 private:
  fmt::memory_buffer& buffer_;
  std::size_t start_;
  char* p_;
};

// Room for every field of an entry but the file name, with separators.
constexpr std::size_t kLineRoom = 512;

class TableFormat : public Format {
 public:
  explicit TableFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    auto& b = out_.buffer();
    if (files_++ > 0) b.push_back('\n');
    fmt::format_to(std::back_inserter(b), "{}\n", name);
    fmt::format_to(std::back_inserter(b),
                   FMT_COMPILE("{:>12}  {:<12} {:>6} {:>11}  {:<24} {:<4}"
                               " {:>11} {:>11} {:>11} {:>11} {:>11}\n"),
                   "offset", "record", "length", "number", "time", "kind",
                   "value1", "value2", "value3", "value4", "value5");
  }

  void Add(const Entry& entry) override {
    const Decoded d(entry);
    auto& b = out_.buffer();
    auto it = std::back_inserter(b);
    // The widths repeat those of the heading in BeginFile; change both together.
    it = fmt::format_to(it, FMT_COMPILE("{:>12}  {:<12} {:>6}"), entry.offset,
                        RecordName(entry.kind), entry.length);
    if (entry.kind == Kind::kUnrecognised) {
      b.push_back('\n');
    } else {
      b.push_back(' ');
      const TimeText time(d);
      if (entry.kind == Kind::kMark) {
        it = fmt::format_to(it, FMT_COMPILE("{:>11}  {:<24} {:<4}"),
                            d.mark.number,
                            time.size ? time.view() : "(no time)",
                            d.mark.kind);
      } else {
        // A closing has no number and no kind; blanks of the same widths keep its values under
        // their headings.
        it = fmt::format_to(it, FMT_COMPILE("{:>11}  {:<24} {:<4}"), "",
                            time.size ? time.view() : "(no time)", "");
      }
      const std::int32_t* values = ValuesOf(d);
      for (int i = 0; i < ValueCount(d); ++i) {
        it = fmt::format_to(it, FMT_COMPILE(" {:>11}"), values[i]);
      }
      b.push_back('\n');
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  int files_ = 0;
};

// RFC 4180: fields with a comma, quote or line break are quoted, quotes
// doubled; records end in CRLF.
void AppendCsvField(fmt::memory_buffer& b, const std::string& text) {
  // A name without these characters is copied as it is; otherwise a"b,c becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    Append(b, text);
    return;
  }
  b.push_back('"');
  for (char c : text) {
    if (c == '"') b.push_back('"');
    b.push_back(c);
  }
  b.push_back('"');
}

class CsvFormat : public Format {
 public:
  // The heading is written on construction, so it comes once, before all rows, even when no file
  // follows.
  explicit CsvFormat(Output& out) : out_(out) {
    Append(out_.buffer(),
           "file,offset,record,length,number,time_ms,time,kind,"
           "value1,value2,value3,value4,value5\r\n");
  }

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    AppendCsvField(file_field_, name);
  }

  void Add(const Entry& entry) override {
    const Decoded d(entry);
    {
      // The inner block ends the writer before MaybeFlush, so the buffer has its true size by
      // then. A name can be of any length, so its quoted size is added to the fixed room.
      LineWriter line(out_.buffer(), file_field_.size() + kLineRoom);
      line.Put(fmt::string_view(file_field_.data(), file_field_.size()));
      line.Put(',');
      line.PutInt(entry.offset);
      line.Put(',');
      line.Put(RecordName(entry.kind));
      line.Put(',');
      line.PutInt(entry.length);
      line.Put(',');
      if (entry.kind == Kind::kUnrecognised) {
        // A row has 13 fields and so 12 commas: four are written by now, and these eight leave the
        // rest empty.
        line.Put(",,,,,,,,\r\n");
      } else {
        if (entry.kind == Kind::kMark) line.PutInt(d.mark.number);
        line.Put(',');
        line.PutInt(TimeOf(d));
        line.Put(',');
        line.PutTime(TimeOf(d));
        line.Put(',');
        if (entry.kind == Kind::kMark) line.Put(d.mark.kind);
        const std::int32_t* values = ValuesOf(d);
        for (int i = 0; i < ValueCount(d); ++i) {
          line.Put(',');
          line.PutInt(values[i]);
        }
        // A mark has four values, so one more comma stands for its empty value5; a closing fills
        // all five.
        line.Put(entry.kind == Kind::kMark ? ",\r\n" : "\r\n");
      }
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  fmt::memory_buffer file_field_;  // quoted once per file
};

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes pass through as they are.
void AppendJsonString(fmt::memory_buffer& b, const std::string& text) {
  b.push_back('"');
  for (const char ch : text) {
    // As a signed char a byte such as 0xC3 would be -61, below 0x20, and would be escaped instead
    // of passing through.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        Append(b, "\\\"");
        break;
      case '\\':
        Append(b, "\\\\");
        break;
      case '\n':
        Append(b, "\\n");
        break;
      case '\r':
        Append(b, "\\r");
        break;
      case '\t':
        Append(b, "\\t");
        break;
      default:
        if (c < 0x20) {
          fmt::format_to(std::back_inserter(b), FMT_COMPILE("\\u{:04x}"),
                         static_cast<unsigned>(c));
        } else {
          b.push_back(static_cast<char>(c));
        }
    }
  }
  b.push_back('"');
}

class JsonFormat : public Format {
 public:
  explicit JsonFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    AppendJsonString(file_field_, name);
  }

  void Add(const Entry& entry) override {
    const Decoded d(entry);
    {
      LineWriter line(out_.buffer(), file_field_.size() + kLineRoom);
      line.Put("{\"file\":");
      line.Put(fmt::string_view(file_field_.data(), file_field_.size()));
      line.Put(",\"offset\":");
      line.PutInt(entry.offset);
      line.Put(",\"record\":\"");
      line.Put(RecordName(entry.kind));
      line.Put("\",\"length\":");
      line.PutInt(entry.length);
      // Keys an entry has no value for are left out, not set to null: unrecognised bytes end after
      // the length, and a closing has no number or kind.
      if (entry.kind != Kind::kUnrecognised) {
        if (entry.kind == Kind::kMark) {
          line.Put(",\"number\":");
          line.PutInt(d.mark.number);
        }
        line.Put(",\"time_ms\":");
        line.PutInt(TimeOf(d));
        // A missing time keeps its marker in time_ms but gets no time key, as its text would be
        // empty.
        if (TimeOf(d) != dayfile::kNoTime) {
          line.Put(",\"time\":\"");
          line.PutTime(TimeOf(d));
          line.Put('"');
        }
        if (entry.kind == Kind::kMark) {
          line.Put(",\"kind\":\"");
          line.Put(d.mark.kind);
          line.Put('"');
        }
        const char* const names[] = {",\"value1\":", ",\"value2\":",
                                     ",\"value3\":", ",\"value4\":",
                                     ",\"value5\":"};
        const std::int32_t* values = ValuesOf(d);
        for (int i = 0; i < ValueCount(d); ++i) {
          line.Put(names[i]);
          line.PutInt(values[i]);
        }
      }
      line.Put("}\n");
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  fmt::memory_buffer file_field_;
};

class SummaryFormat : public Format {
 public:
  explicit SummaryFormat(Output& out) : out_(out) {}

  // Resets the counts, so that a file's summary takes nothing from the one before. first_ and
  // last_ may keep old values, as has_time_ guards them.
  void BeginFile(const std::string& name) override {
    name_ = name;
    kinds_[0] = kinds_[1] = kinds_[2] = kinds_[3] = kinds_[4] = 0;
    closing_ = unrecognised_bytes_ = 0;
    has_time_ = false;
  }

  void Add(const Entry& entry) override {
    const Decoded d(entry);
    switch (entry.kind) {
      case Kind::kMark:
        ++kinds_[KindIndex(d.mark.kind)];
        break;
      case Kind::kClosing:
        ++closing_;
        break;
      case Kind::kUnrecognised:
        // Sums bytes, not entries: two of 10 and 30 bytes add 40. They have no time, so the rest
        // is skipped.
        unrecognised_bytes_ += entry.length;
        return;
    }
    const std::int64_t time = TimeOf(d);
    if (time == dayfile::kNoTime) return;
    // First and last are in order of reading, not least and greatest: times 500, 900, 300 give 500
    // and 300.
    if (!has_time_) first_ = time;
    last_ = time;
    has_time_ = true;
  }

  void EndFile() override {
    auto it = std::back_inserter(out_.buffer());
    const std::uint64_t marks =
        kinds_[0] + kinds_[1] + kinds_[2] + kinds_[3] + kinds_[4];
    it = fmt::format_to(it,
                        "{}\n  mark records:       {} (A {}, B {}, M {}, T {}, "
                        "X {})\n  closing records:    {}\n"
                        "  unrecognised bytes: {}\n",
                        name_, marks, kinds_[0], kinds_[1], kinds_[2],
                        kinds_[3], kinds_[4], closing_, unrecognised_bytes_);
    if (has_time_) {
      char first[kMaxTimeText], last[kMaxTimeText];
      const std::size_t first_size = FormatTime(first_, first);
      const std::size_t last_size = FormatTime(last_, last);
      it = fmt::format_to(it, "  first time:         {}\n"
                              "  last time:          {}\n",
                          fmt::string_view(first, first_size),
                          fmt::string_view(last, last_size));
    } else {
      it = fmt::format_to(it, "  first time:         (none)\n"
                              "  last time:          (none)\n");
    }
    out_.MaybeFlush();
  }

 private:
  // The indexes must match the order of the labels A, B, M, T, X in EndFile. A kind that is none
  // of the four named here is counted at 4, so the five counts add up to all marks.
  static int KindIndex(char kind) {
    switch (kind) {
      case dayfile::kKindA:
        return 0;
      case dayfile::kKindB:
        return 1;
      case dayfile::kKindM:
        return 2;
      case dayfile::kKindT:
        return 3;
      default:
        return 4;
    }
  }

  Output& out_;
  std::string name_;
  std::uint64_t kinds_[5] = {};
  std::uint64_t closing_ = 0;
  std::uint64_t unrecognised_bytes_ = 0;
  bool has_time_ = false;
  std::int64_t first_ = 0, last_ = 0;
};

class CheckFormat : public Format {
 public:
  explicit CheckFormat(Output& err) : err_(err) { wants_records_ = false; }

  void BeginFile(const std::string& name) override { name_ = name; }

  void Add(const Entry& entry) override {
    if (entry.kind != Kind::kUnrecognised) return;
    // Stays set once true: BeginFile does not clear it, so it tells of damage in any file read so
    // far.
    found_damage_ = true;
    fmt::format_to(std::back_inserter(err_.buffer()),
                   "{}: offset {}: {} unrecognised bytes\n", name_,
                   entry.offset, entry.length);
    err_.MaybeFlush();
  }

 private:
  Output& err_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Format> MakeFormat(Mode mode, Output& out, Output& err) {
  switch (mode) {
    case Mode::kCsv:
      return std::make_unique<CsvFormat>(out);
    case Mode::kJson:
      return std::make_unique<JsonFormat>(out);
    case Mode::kSummary:
      return std::make_unique<SummaryFormat>(out);
    case Mode::kCheck:
      return std::make_unique<CheckFormat>(err);
    // The table leaves the switch for the return at the end, so any mode value yields a format.
    case Mode::kTable:
      break;
  }
  return std::make_unique<TableFormat>(out);
}

}  // namespace daycat
