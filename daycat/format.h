// SPDX-License-Identifier: MIT
// The ways daycat shows the entries of day files: a readable table, CSV,
// JSON Lines, a summary per file, or only a report of damage. Each is a
// sink of the reading pipeline: it is handed entries and writes text; it
// opens no file and parses no option.
#ifndef DAYCAT_FORMAT_H_
#define DAYCAT_FORMAT_H_

#include <memory>
#include <string>

#include "day_tally.h"
#include "output.h"
#include "record_reader.h"

namespace daycat {

class Format {
 public:
  virtual ~Format() = default;
  // `name` is the path as given, "-" for standard input.
  virtual void BeginFile(const std::string& name) = 0;
  virtual void Add(const dayfile::Entry& entry) = 0;
  virtual void EndFile() {}
  // True once any file held unrecognised bytes or an incomplete record.
  bool found_damage() const { return found_damage_; }
  // False for a format that shows only damage, so the reader need not hand
  // it every record.
  bool wants_records() const { return wants_records_; }
  // True for a format that shows nothing while a record is being read (a
  // damage line is written whole), so a regular file may be scanned where
  // it lies mapped: a bus error that ends such a scan cuts no output short.
  bool reads_mapped() const { return reads_mapped_; }
  // A format that only counts (--summary) hands out its counts, so that
  // whole files are counted where the scan finds each entry, with no call
  // per entry; null for the others.
  virtual DayTally* tally() { return nullptr; }

 protected:
  bool found_damage_ = false;
  bool wants_records_ = true;
  bool reads_mapped_ = false;
};

enum class Mode { kTable, kCsv, kJson, kSummary, kCheck };

struct FormatOptions {
  bool csv_header = true;
};

// Output goes to `out`; --check reports to `err` and writes nothing to `out`.
std::unique_ptr<Format> MakeFormat(Mode mode, const FormatOptions& options,
                                   Output& out, Output& err);

}  // namespace daycat

#endif  // DAYCAT_FORMAT_H_
