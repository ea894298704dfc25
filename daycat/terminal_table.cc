// SPDX-License-Identifier: MIT
// The table as a person reads it at a terminal: each column as wide as
// what it holds, the columns that every shown entry leaves empty left out,
// record types and damage in colour. The first entries of each file are
// held to lay the columns out; an entry that does not fit later widens
// them and the column heads are shown again, so that nothing is ever cut.
// Into a pipe or a file the plain table is written instead, its bytes
// fixed for scripts.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "format/records.h"
#include "reader/shown_name.h"
#include "reader/time_text.h"

namespace daycat {

namespace {

enum Column : std::size_t {
  kOffset,
  kRecord,
  kLength,
  kNumber,
  kTime,
  kKind,
  kValue1,
  kColumns = kValue1 + 5
};
constexpr const char* kHeads[kColumns] = {
    "offset", "record", "length", "number", "time",  "kind",
    "value1", "value2", "value3", "value4", "value5"};
// Shorter heads, for a terminal too narrow for the whole words over
// columns of a few digits.
constexpr const char* kShortHeads[kColumns] = {
    "off", "record", "len", "no", "time", "kind", "v1", "v2", "v3", "v4", "v5"};
constexpr bool kLeftAligned[kColumns] = {false, true,  false, false, true, true,
                                         false, false, false, false, false};

// Select Graphic Rendition sequences.
constexpr const char* kBold = "\033[1m";
constexpr const char* kDamageColour = "\033[1;31m";
constexpr const char* kClosingColour = "\033[36m";
constexpr const char* kPlain = "\033[m";

// How many entries of a file are held to lay out its columns: about a
// screenful or two.
constexpr std::size_t kLook = 100;

struct Row {
  EntryType type;
  std::array<std::string, kColumns> fields;
  std::string note;  // after the length, for an incomplete record
};

class TerminalTableFormat : public FormatOf<TerminalTableFormat> {
 public:
  TerminalTableFormat(Output& out, const FormatOptions& options)
      : out_(out),
        header_(options.header),
        hosts_differ_(options.hosts_differ),
        colour_(options.colour),
        width_(options.terminal_width) {}

  void BeginFile(const std::string& name) override {
    Emit();
    title_ = day::ShownName(name);
    if (hosts_differ_) title_ = NameWithHost(title_);
    titled_ = false;
    laid_out_ = false;
  }
  void EndFile() override {
    Emit();
    if (!titled_) Title();
  }
  void EndInput() override { Emit(); }
  // Its columns are laid out from the entries before.
  bool ShowsInParts() const override { return false; }
  void Flush() override { Emit(); }

  void Add(const day::Entry& entry) {
    Row row = MakeRow(entry);
    if (!laid_out_) {
      held_.push_back(std::move(row));
      if (held_.size() >= kLook) Emit();
      return;
    }
    if (!Fits(row)) {
      Widen(row);
      Heads();
    }
    Put(row);
    out_.MaybeFlush();
  }

 private:
  static Row MakeRow(const day::Entry& entry) {
    Row row;
    row.type = entry.type;
    auto& f = row.fields;
    f[kOffset] = std::to_string(entry.offset);
    const RecordNameText& record = RecordName(entry.type);
    f[kRecord].assign(record.text, record.size);
    f[kLength] = std::to_string(entry.length);
    std::int64_t time_ms = day::kNoTime;
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      f[kNumber] = std::to_string(mark.number);
      f[kKind].assign(1, mark.kind);
      for (std::size_t i = 0; i < 4; ++i) {
        f[kValue1 + i] = std::to_string(mark.values[i]);
      }
      time_ms = mark.time_ms;
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing = day::DecodeClosingRecord(entry.bytes);
      for (std::size_t i = 0; i < 5; ++i) {
        f[kValue1 + i] = std::to_string(closing.values[i]);
      }
      time_ms = closing.time_ms;
    } else if (entry.type == EntryType::kIncomplete) {
      row.note =
          "(of " + std::to_string(entry.whole_length()) + " bytes, at the end)";
    }
    if (day::IsRecord(entry.type)) {
      if (time_ms == day::kNoTime) {
        f[kTime] = "(no time)";
      } else {
        char text[day::kMaxTimeText];
        f[kTime].assign(text, day::FormatTime(time_ms, text));
      }
    }
    return row;
  }

  // Lays out the held entries and shows them.
  void Emit() {
    if (held_.empty()) return;
    if (!laid_out_) Layout();
    for (const Row& row : held_) {
      if (!Fits(row)) {
        Widen(row);
        Heads();
      }
      Put(row);
    }
    held_.clear();
    out_.MaybeFlush();
  }

  void Layout() {
    short_heads_ = false;
    widths_.fill(0);
    shown_.fill(false);
    bool damage = false;
    for (const Row& row : held_) {
      damage = damage || !day::IsRecord(row.type);
      for (std::size_t c = 0; c < kColumns; ++c) {
        widths_[c] = std::max(widths_[c], row.fields[c].size());
      }
    }
    const std::array<std::size_t, kColumns> data = widths_;
    for (std::size_t c = 0; c < kColumns; ++c) {
      shown_[c] = c <= kLength || data[c] > 0;
    }
    FitHeads(data);
    // Where the line would be wider than the terminal: a record's length
    // says only what its type says, so it goes first (until damage comes),
    // then the heads are shortened.
    if (!damage && width_ > 0 && LineWidth() > width_) {
      shown_[kLength] = false;
    }
    if (width_ > 0 && LineWidth() > width_) {
      short_heads_ = true;
      FitHeads(data);
    }
    laid_out_ = true;
    Title();
    Heads();
  }

  void FitHeads(const std::array<std::size_t, kColumns>& data) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      widths_[c] = shown_[c] ? std::max(data[c], Head(c).size()) : 0;
    }
  }

  std::size_t LineWidth() const {
    std::size_t width = 0;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (shown_[c]) width += widths_[c] + (width > 0 ? 1 : 0);
    }
    return width;
  }

  bool Hidden(const Row& row, std::size_t c) const {
    return c == kLength && !shown_[c] && day::IsRecord(row.type);
  }
  bool Fits(const Row& row) const {
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t size = row.fields[c].size();
      if (size == 0 || Hidden(row, c)) continue;
      if (!shown_[c] || size > widths_[c]) return false;
    }
    return true;
  }
  void Widen(const Row& row) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t size = row.fields[c].size();
      if (size == 0 || Hidden(row, c)) continue;
      shown_[c] = true;
      widths_[c] = std::max({widths_[c], size, Head(c).size()});
    }
  }

  std::string Head(std::size_t c) const {
    return short_heads_ ? kShortHeads[c] : kHeads[c];
  }

  void Title() {
    if (!header_) return;
    titled_ = true;
    auto& b = out_.buffer();
    if (files_++ > 0) b.push_back('\n');
    if (colour_) Append(kBold);
    Append(title_);
    if (colour_) Append(kPlain);
    b.push_back('\n');
  }

  void Heads() {
    if (!header_) return;
    std::array<std::string, kColumns> heads;
    for (std::size_t c = 0; c < kColumns; ++c) heads[c] = Head(c);
    Line(heads, nullptr, "", "");
  }

  void Put(const Row& row) {
    const bool damage = !day::IsRecord(row.type);
    const char* record_colour = !colour_ || damage ? nullptr
                                : row.type == EntryType::kClosing
                                    ? kClosingColour
                                    : nullptr;
    if (colour_ && damage) Append(kDamageColour);
    Line(row.fields, record_colour, row.note, colour_ && damage ? kPlain : "");
  }

  // One line of the shown columns, a space apart, with no trailing space.
  void Line(const std::array<std::string, kColumns>& fields,
            const char* record_colour, const std::string& note,
            const char* end) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (!shown_[c]) continue;
      if (!line.empty()) line.push_back(' ');
      const std::string& text = fields[c];
      const std::size_t pad = widths_[c] - std::min(widths_[c], text.size());
      if (!kLeftAligned[c]) line.append(pad, ' ');
      if (c == kRecord && record_colour != nullptr) {
        line += record_colour;
        line += text;
        line += kPlain;
      } else {
        line += text;
      }
      if (kLeftAligned[c]) line.append(pad, ' ');
      if (c == kLength && !note.empty()) {
        line += "  " + note;
        break;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    Append(line);
    Append(end);
    out_.buffer().push_back('\n');
  }

  void Append(const std::string& text) {
    out_.buffer().append(text.data(), text.data() + text.size());
  }

  Output& out_;
  const bool header_;
  const bool hosts_differ_;
  const bool colour_;
  const std::size_t width_;
  std::string title_;
  bool titled_ = false;
  bool laid_out_ = false;
  bool short_heads_ = false;
  int files_ = 0;
  std::vector<Row> held_;
  std::array<std::size_t, kColumns> widths_{};
  std::array<bool, kColumns> shown_{};
};

}  // namespace

std::unique_ptr<Format> MakeTerminalTableFormat(Output& out,
                                                const FormatOptions& options) {
  return std::make_unique<TerminalTableFormat>(out, options);
}

}  // namespace daycat
