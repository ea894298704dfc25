// SPDX-License-Identifier: MIT
#include "sqlite/cursor.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "format/time_rule.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/selection.h"
#include "reader/sources.h"
#include "reader/time_range.h"
#include "sqlite/entry_columns.h"
#include "sqlite/file_index.h"
#include "sqlite/plan.h"
#include "sqlite/scan.h"
#include "sqlite/source.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// An entry found, kept until SQLite has asked for its columns; a batch
// holds rows of one file.
using Row = day::HeldEntry;

struct Cursor : ScanCursor {
  int Filter(int idx_num, int argc, sqlite3_value** argv);
  int Next();
  bool Eof() const { return eof; }
  int Column(sqlite3_context* context, int column);
  sqlite3_int64 Rowid() const { return rowid; }

  std::vector<day::Source> files;
  std::size_t next_file = 0;
  day::Selection selection;
  // Of the damage table: every entry, damage with the times of the records
  // either side, which `selection`'s window keeps it by.
  day::Selection neighbours;
  ScanPlan plan;

  day::Reader reader;
  bool reading = false;    // a file is open and not yet read to its end
  bool ascending = false;  // and its times ascend: stop past the window
  std::uint64_t size = 0;  // of that file when its read began
  std::vector<Row> rows;
  std::size_t batch_file = 0;  // in `files`, of every row in `rows`
  std::size_t at = 0;          // the row shown
  EntryColumns columns;
  sqlite3_int64 rowid = 0;
  bool eof = false;
};

int FailFile(Cursor* cursor, const std::string& path,
             const day::Status& status) {
  return cursor->Fail(path + ": " + status.message());
}

// Opens the next file and finds where in it the window begins; `skip`
// when nothing in it can match.
int OpenNext(Cursor* cursor, const std::function<bool()>& stop, bool& skip) {
  skip = false;
  const std::string& path = cursor->files[cursor->next_file++].path;
  day::Status status = OpenSourceFile(path, cursor->reader);
  if (!status.ok()) return FailFile(cursor, path, status);
  cursor->ascending = false;
  day::Input::Identity identity;
  cursor->size = cursor->reader.input().Identify(identity) ? identity.size : 0;
  if (!cursor->plan.bounded) return SQLITE_OK;
  FileIndex& index = cursor->vtab->connection->index;
  const FileFacts* facts =
      index.Known(path, cursor->reader, cursor->plan.lowest);
  // Damage is kept by the times of the records either side of it, and
  // beside a record with no time it reaches as far as the file does on
  // that side: the damage table reads a file whole.
  const bool damage = cursor->vtab->table == Table::kDamage;
  if (facts == nullptr && !damage) {
    // Not learnt: where the times ascend, the window is found by bisection
    // and its records read once for a step back before a row is handed on,
    // and the file is not scanned.
    day::WindowOptions look;
    look.check_window = true;
    look.stop = stop;
    day::WindowSpan span;
    status = cursor->reader.FindWindow(cursor->plan.lowest,
                                       cursor->plan.highest, look, span);
    if (status.code() == EINTR) return SQLITE_INTERRUPT;
    if (!status.ok()) return FailFile(cursor, path, status);
    if (span.ascending) {
      cursor->ascending = true;
      status = cursor->reader.Restart(span.from);
      if (!status.ok()) return FailFile(cursor, path, status);
      return SQLITE_OK;
    }
  }
  if (facts == nullptr) {
    status =
        index.FactsOf(path, cursor->reader, cursor->plan.lowest, stop, facts);
    if (status.code() == EINTR) return SQLITE_INTERRUPT;
    if (!status.ok()) return FailFile(cursor, path, status);
  }
  // No time in the window: no record here can match (damage can, above).
  if (!damage &&
      (!facts->times.has_time || facts->times.highest < cursor->plan.lowest ||
       facts->times.lowest > cursor->plan.highest)) {
    skip = true;
    cursor->reader.Close();
    return SQLITE_OK;
  }
  cursor->ascending = facts->times.ascending;
  const std::uint64_t from =
      facts->times.ascending ? facts->StartFor(cursor->plan.lowest) : 0;
  status = cursor->reader.Restart(from);
  if (!status.ok()) return FailFile(cursor, path, status);
  return SQLITE_OK;
}

// Fills `rows` with the next entries, opening the next file as needed.
int Fill(Cursor* cursor) {
  constexpr std::size_t kBatch = 4096;
  cursor->rows.clear();
  cursor->at = 0;
  cursor->columns.Forget();
  bool interrupted = false;
  auto interrupt = [cursor, &interrupted] {
    return interrupted = cursor->interrupt.Interrupted();
  };
  while (cursor->rows.empty()) {
    if (!cursor->reading) {
      if (cursor->next_file == cursor->files.size()) {
        cursor->eof = true;
        return SQLITE_OK;
      }
      // Between files too: a folder of many may hold nothing that matches.
      if (interrupt()) return SQLITE_INTERRUPT;
      bool skip = false;
      const int rc = OpenNext(cursor, interrupt, skip);
      if (rc != SQLITE_OK) return rc;
      if (skip) continue;
      cursor->reading = true;
    }
    const std::size_t file = cursor->next_file - 1;
    cursor->batch_file = file;
    bool past = false;
    const std::int64_t highest = cursor->plan.highest;
    // The selection is applied here, after the look at the time: a record
    // past the window ends the read of a file whose times ascend.
    auto keep = [cursor, &past, highest](const day::Entry& entry) {
      if (past) return;
      if (cursor->ascending && day::IsRecord(entry.type)) {
        const std::int64_t time = day::EntryTime(entry);
        if (time != day::kNoTime && time > highest) {
          past = true;  // every later record is later still
          return;
        }
      }
      if (cursor->selection.Accepts(entry) &&
          (day::IsRecord(entry.type) ||
           cursor->selection.DamageInWindow(entry.time_before_ms,
                                            entry.time_after_ms))) {
        cursor->rows.emplace_back(entry);
      }
    };
    bool full = false;
    day::ReadOptions options;
    options.stop = [cursor, &past, &full, &interrupt] {
      full = cursor->rows.size() >= kBatch;
      return full || past || interrupt();
    };
    const day::Status status =
        cursor->vtab->table == Table::kDamage
            ? cursor->reader.Read(cursor->neighbours, keep, options)
            : cursor->reader.Read(keep, options);
    const std::string& path = cursor->files[file].path;
    if (!status.ok()) return FailFile(cursor, path, status);
    if (interrupted) return SQLITE_INTERRUPT;
    if (!full) {
      // Read to its end (or past the window): a file that came out shorter
      // than it was when its read began shrank under the scan.
      if (!past && cursor->reader.read_up_to() < cursor->size) {
        return FailFile(cursor, path,
                        day::Status(EIO, "shrank while being read"));
      }
      cursor->reading = false;
      cursor->reader.Close();
    }
  }
  return SQLITE_OK;
}

int Cursor::Filter(int idx_num, int argc, sqlite3_value** argv) {
  files.clear();
  next_file = 0;
  reading = false;
  reader.Close();
  eof = false;
  rowid = 0;
  rows.clear();
  at = 0;
  std::string path;
  const int rc =
      TakeSource(idx_num, argc, argv,
                 std::string(NameOf(vtab->table)) + "('261222.txt')", path);
  if (rc != SQLITE_OK) return rc;
  const day::Status status = daysql::ExpandSource(path, files);
  if (!status.ok()) return FailFile(this, path, status);
  plan = PlanScan(idx_num, OperandsOf(idx_num, argv + 1, argc - 1));
  selection = day::Selection();
  switch (vtab->table) {
    case Table::kMarks:
      selection.KeepOnly({day::EntryType::kMark});
      break;
    case Table::kClosings:
      selection.KeepOnly({day::EntryType::kClosing});
      break;
    case Table::kDamage:
      selection.KeepOnly(
          {day::EntryType::kUnrecognised, day::EntryType::kIncomplete});
      neighbours.SetDamageTimes(true);
      break;
    case Table::kStats:  // a cursor of its own (stats_cursor.cc)
      break;
  }
  if (plan.empty) {
    eof = true;
    return SQLITE_OK;
  }
  if (plan.kinds_given) selection.SetKinds(plan.kinds);
  if (plan.hosts_given) {
    // Another host's files are passed over unopened.
    std::vector<day::Source> kept;
    for (day::Source& file : files) {
      if (plan.KeepsHost(file.host)) kept.push_back(std::move(file));
    }
    files = std::move(kept);
  }
  if (plan.bounded) {
    selection.SetSince(plan.lowest);
    if (plan.highest < std::numeric_limits<std::int64_t>::max()) {
      selection.SetUntil(plan.highest + 1);
    }
  }
  return Fill(this);
}

int Cursor::Next() {
  ++rowid;
  if (++at < rows.size()) return SQLITE_OK;
  return Fill(this);
}

int Cursor::Column(sqlite3_context* context, int column) {
  const day::Entry entry = rows[at].view();
  columns.Result(context, column,
                 EntryRow{vtab->table, files[batch_file], at, entry, source});
  return SQLITE_OK;
}

}  // namespace

void SetCursorMethods(sqlite3_module& module) {
  SetScanMethods<Cursor>(module);
}

}  // namespace daysql
