// SPDX-License-Identifier: MIT
// The ways daycat shows the entries of day files: a readable table, CSV,
// JSON Lines, a summary per file, or only a report of damage. Each is a
// sink of the reader: it is handed entries and writes text; it opens no
// file and parses no option.
#ifndef DAYCAT_FORMAT_H_
#define DAYCAT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "daycat/output.h"
#include "reader/reader.h"

namespace daycat {

class Format {
 public:
  virtual ~Format() = default;
  // `name` is the path as given, "-" for standard input.
  virtual void BeginFile(const std::string& name) = 0;
  // The host of the files begun from now on (day::Source::host), set
  // before BeginFile.
  void SetHost(const std::string& host) { host_ = host; }
  // "NAME (host HOST)": how the table names a file when the inputs are of
  // more than one host.
  std::string NameWithHost(const std::string& shown_name) const;
  virtual void EndFile() {}
  // After the last file of a whole read (not when following).
  virtual void EndInput() {}
  // Shows whatever is held back before output is flushed, a message is
  // said, or following waits.
  virtual void Flush() {}
  // Reads from where `reader` stands, through `selection`, into this
  // format; no more than `limit` entries are shown.
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
  virtual day::Status Read(day::Reader& reader, const day::Selection& selection,
                           day::ReadOptions options,
                           std::uint64_t limit = kNoLimit) = 0;
  // Shows one entry that was held back (the last N).
  virtual void Show(const day::Entry& entry) = 0;
  // True once any file held unrecognised bytes or an incomplete record.
  bool found_damage() const { return found_damage_; }

  // Whether a file's entries may be shown in parts, each made by a format
  // of its own (another thread's) and written in order: false where an
  // entry's text depends on entries shown before it in a way a part cannot
  // be handed.
  virtual bool ShowsInParts() const { return true; }
  // A part's format, after BeginFile, when the part is not its file's
  // first: what its text takes from the entries before it is not known
  // yet, and is held for Absorb.
  virtual void BeginLaterPart() {}
  // Whether the format shows little text for what it reads (a damage
  // report, a summary): it is read mapped, in large parts, which spares
  // each part's setting up.
  virtual bool ShowsLittleText() const { return false; }
  // Takes in what the format of a part of the current file found, the
  // parts in order, and writes what the part held for it: called before the
  // part's own text is written.
  virtual void Absorb(Format& part) {
    found_damage_ = found_damage_ || part.found_damage_;
  }

 protected:
  bool found_damage_ = false;
  std::string host_;
};

// What a format shows for what it reads: a text for every entry it keeps,
// or little text, written whole once a record is read (a damage line, a
// summary). Such a format may scan a regular file where it lies mapped: a
// bus error that ends the scan cuts no output short.
enum class Shows { kEveryEntry, kLittleText };

// What each format derives from: the scan calls Derived::Add(const Entry&)
// inline, so a format that skips records or only counts them pays no call
// per record.
template <typename Derived, Shows kShows = Shows::kEveryEntry>
class FormatOf : public Format {
 public:
  day::Status Read(day::Reader& reader, const day::Selection& selection,
                   day::ReadOptions options, std::uint64_t limit) final {
    options.map = options.map && kShows == Shows::kLittleText;
    Derived& self = static_cast<Derived&>(*this);
    if (limit != kNoLimit) {
      auto some = [&self, &limit](const day::Entry& entry) {
        if (limit > 0) {
          --limit;
          self.Add(entry);
        }
      };
      return reader.Read(selection, some, options);
    }
    auto add = [&self](const day::Entry& entry) { self.Add(entry); };
    return reader.Read(selection, add, options);
  }
  void Show(const day::Entry& entry) final {
    static_cast<Derived&>(*this).Add(entry);
  }
  bool ShowsLittleText() const final { return kShows == Shows::kLittleText; }
};

enum class Mode { kTable, kCsv, kTsv, kJson, kShort, kSummary, kCheck };

struct FormatOptions {
  bool header = true;  // the table's, CSV's and TSV's; --no-header
  bool host = false;   // CSV, TSV and JSON: a host field after the file
  // The inputs are of more than one host: the table names each file's.
  bool hosts_differ = false;
  // The table for a person at a terminal: columns fitted to what they
  // hold, in colour if `colour`, `terminal_width` columns wide (0: not
  // known).
  bool for_person = false;
  bool colour = false;
  std::size_t terminal_width = 0;
};

// Output goes to `out`; --check reports to `err` and writes nothing to `out`.
std::unique_ptr<Format> MakeFormat(Mode mode, const FormatOptions& options,
                                   Output& out, Output& err);

}  // namespace daycat

#endif  // DAYCAT_FORMAT_H_
