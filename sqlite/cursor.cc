// SPDX-License-Identifier: MIT
#include "sqlite/cursor.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/selection.h"
#include "reader/sources.h"
#include "reader/time_range.h"
#include "reader/time_text.h"
#include "sqlite/file_index.h"
#include "sqlite/interrupt.h"
#include "sqlite/plan.h"
#include "sqlite/source.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// An entry found, kept until SQLite has asked for its columns; a batch
// holds rows of one file.
using Row = day::HeldEntry;

struct Cursor {
  ~Cursor() { sqlite3_value_free(source); }

  sqlite3_vtab_cursor base;  // first: SQLite sees this
  VTab* vtab = nullptr;

  sqlite3_value* source = nullptr;  // as given, for the hidden column
  std::vector<day::Source> files;
  std::size_t next_file = 0;
  day::Selection selection;
  // Of the damage table: every entry, damage with the times of the records
  // either side, which `selection`'s window keeps it by.
  day::Selection neighbours;
  ScanPlan plan;
  InterruptCheck interrupt;

  day::Reader reader;
  bool reading = false;    // a file is open and not yet read to its end
  bool ascending = false;  // and its times ascend: stop past the window
  std::uint64_t size = 0;  // of that file when its read began
  std::vector<Row> rows;
  std::size_t batch_file = 0;  // in `files`, of every row in `rows`
  std::size_t at = 0;          // the row shown
  // The row shown, decoded once for all the columns asked of it.
  std::size_t decoded = static_cast<std::size_t>(-1);
  day::MarkRecord mark = {};
  day::ClosingRecord closing = {};
  sqlite3_int64 rowid = 0;
  bool eof = false;
};

int Open(sqlite3_vtab* base, sqlite3_vtab_cursor** out) {
  auto* cursor = new Cursor();
  cursor->vtab = reinterpret_cast<VTab*>(base);
  cursor->interrupt.Attach(cursor->vtab->db);
  *out = &cursor->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base) {
  delete reinterpret_cast<Cursor*>(base);
  return SQLITE_OK;
}

int Fail(Cursor* cursor, const std::string& path, const day::Status& status) {
  SetError(&cursor->vtab->base, std::string(NameOf(cursor->vtab->table)) +
                                    ": " + path + ": " + status.message());
  return SQLITE_ERROR;
}

// Opens the next file and finds where in it the window begins; `skip`
// when nothing in it can match.
int OpenNext(Cursor* cursor, const std::function<bool()>& stop, bool& skip) {
  skip = false;
  const std::string& path = cursor->files[cursor->next_file++].path;
  day::Status status = OpenSourceFile(path, cursor->reader);
  if (!status.ok()) return Fail(cursor, path, status);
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
    if (!status.ok()) return Fail(cursor, path, status);
    if (span.ascending) {
      cursor->ascending = true;
      status = cursor->reader.Restart(span.from);
      if (!status.ok()) return Fail(cursor, path, status);
      return SQLITE_OK;
    }
  }
  if (facts == nullptr) {
    status =
        index.FactsOf(path, cursor->reader, cursor->plan.lowest, stop, facts);
    if (status.code() == EINTR) return SQLITE_INTERRUPT;
    if (!status.ok()) return Fail(cursor, path, status);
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
  if (!status.ok()) return Fail(cursor, path, status);
  return SQLITE_OK;
}

// Fills `rows` with the next entries, opening the next file as needed.
int Fill(Cursor* cursor) {
  constexpr std::size_t kBatch = 4096;
  cursor->rows.clear();
  cursor->at = 0;
  cursor->decoded = static_cast<std::size_t>(-1);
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
    if (!status.ok()) return Fail(cursor, path, status);
    if (interrupted) return SQLITE_INTERRUPT;
    if (!full) {
      // Read to its end (or past the window): a file that came out shorter
      // than it was when its read began shrank under the scan.
      if (!past && cursor->reader.read_up_to() < cursor->size) {
        return Fail(cursor, path, day::Status(EIO, "shrank while being read"));
      }
      cursor->reading = false;
      cursor->reader.Close();
    }
  }
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int idx_num, const char*, int argc,
           sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  VTab* vtab = cursor->vtab;
  cursor->files.clear();
  cursor->next_file = 0;
  cursor->reading = false;
  cursor->reader.Close();
  cursor->eof = false;
  cursor->rowid = 0;
  cursor->rows.clear();
  cursor->at = 0;
  sqlite3_value_free(cursor->source);
  cursor->source = nullptr;
  if ((idx_num & kNoSource) != 0 || argc < 1) {
    SetError(&vtab->base, std::string(NameOf(vtab->table)) +
                              ": needs a source: the path of a day file or "
                              "folder, as in " +
                              NameOf(vtab->table) + "('261222.txt')");
    return SQLITE_ERROR;
  }
  std::string source;
  std::string error;
  if (!SourceOf(vtab->table, argv[0], source, error)) {
    SetError(&vtab->base, error);
    return SQLITE_ERROR;
  }
  cursor->source = sqlite3_value_dup(argv[0]);
  if (cursor->source == nullptr) return SQLITE_NOMEM;
  const day::Status status = daysql::ExpandSource(source, cursor->files);
  if (!status.ok()) return Fail(cursor, source, status);

  std::vector<Value> operands;
  for (int i = 1; i < argc; ++i) {
    Value value = ValueOf(argv[i]);
    const int op = (idx_num >> (kOpBits * (i - 1))) & ((1 << kOpBits) - 1);
    if (op == kKindIn || op == kHostIn) {
      // An IN handed over whole: its values, not the list itself.
      sqlite3_value* v = nullptr;
      for (int rc = sqlite3_vtab_in_first(argv[i], &v); rc == SQLITE_OK && v;
           rc = sqlite3_vtab_in_next(argv[i], &v)) {
        value.list.push_back(ValueOf(v));
      }
    }
    operands.push_back(std::move(value));
  }
  cursor->plan = PlanScan(idx_num, operands);
  const ScanPlan& plan = cursor->plan;
  cursor->selection = day::Selection();
  switch (vtab->table) {
    case Table::kMarks:
      cursor->selection.KeepOnly({day::EntryType::kMark});
      break;
    case Table::kClosings:
      cursor->selection.KeepOnly({day::EntryType::kClosing});
      break;
    case Table::kDamage:
      cursor->selection.KeepOnly(
          {day::EntryType::kUnrecognised, day::EntryType::kIncomplete});
      cursor->neighbours.SetDamageTimes(true);
      break;
    case Table::kStats:  // a cursor of its own (stats_table.cc)
      break;
  }
  if (plan.empty) {
    cursor->eof = true;
    return SQLITE_OK;
  }
  if (plan.kinds_given) cursor->selection.SetKinds(plan.kinds);
  if (plan.hosts_given) {
    // Another host's files are passed over unopened.
    std::vector<day::Source> kept;
    for (day::Source& file : cursor->files) {
      if (plan.KeepsHost(file.host)) kept.push_back(std::move(file));
    }
    cursor->files = std::move(kept);
  }
  if (plan.bounded) {
    cursor->selection.SetSince(plan.lowest);
    if (plan.highest < std::numeric_limits<std::int64_t>::max()) {
      cursor->selection.SetUntil(plan.highest + 1);
    }
  }
  return Fill(cursor);
}

int Next(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  ++cursor->rowid;
  if (++cursor->at < cursor->rows.size()) return SQLITE_OK;
  return Fill(cursor);
}

int Eof(sqlite3_vtab_cursor* base) {
  return reinterpret_cast<Cursor*>(base)->eof ? 1 : 0;
}

void ResultTime(sqlite3_context* context, std::int64_t time_ms, bool text) {
  if (time_ms == day::kNoTime) {
    sqlite3_result_null(context);
  } else if (!text) {
    sqlite3_result_int64(context, time_ms);
  } else {
    char shown[day::kMaxTimeText];
    const std::size_t size = day::FormatTime(time_ms, shown);
    sqlite3_result_text(context, shown, static_cast<int>(size),
                        SQLITE_TRANSIENT);
  }
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  const Row& row = cursor->rows[cursor->at];
  const day::Entry entry = row.view();
  if (column == 0) {
    const std::string& path = cursor->files[cursor->batch_file].path;
    sqlite3_result_text(context, path.data(), static_cast<int>(path.size()),
                        SQLITE_TRANSIENT);
    return SQLITE_OK;
  }
  if (column == InfoOf(cursor->vtab->table).host_column) {
    const std::string& host = cursor->files[cursor->batch_file].host;
    sqlite3_result_text(context, host.data(), static_cast<int>(host.size()),
                        SQLITE_TRANSIENT);
    return SQLITE_OK;
  }
  if (column == 1) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(entry.offset));
    return SQLITE_OK;
  }
  if (column == InfoOf(cursor->vtab->table).source_column) {
    // What the scan was called with, as it was given.
    sqlite3_result_value(context, cursor->source);
    return SQLITE_OK;
  }
  switch (cursor->vtab->table) {
    case Table::kMarks: {
      if (cursor->decoded != cursor->at) {
        cursor->mark = day::DecodeMarkRecord(entry.bytes);
        cursor->decoded = cursor->at;
      }
      const day::MarkRecord& mark = cursor->mark;
      switch (column) {
        case marks::kNumber:
          sqlite3_result_int(context, mark.number);
          break;
        case marks::kTimeMs:
        case marks::kTime:
          ResultTime(context, mark.time_ms, column == marks::kTime);
          break;
        case marks::kKind:
          sqlite3_result_text(context, &mark.kind, 1, SQLITE_TRANSIENT);
          break;
        default:
          sqlite3_result_int(context, mark.values[column - marks::kValue1]);
      }
      break;
    }
    case Table::kClosings: {
      if (cursor->decoded != cursor->at) {
        cursor->closing = day::DecodeClosingRecord(entry.bytes);
        cursor->decoded = cursor->at;
      }
      const day::ClosingRecord& closing = cursor->closing;
      switch (column) {
        case closings::kTimeMs:
        case closings::kTime:
          ResultTime(context, closing.time_ms, column == closings::kTime);
          break;
        default:
          sqlite3_result_int(context,
                             closing.values[column - closings::kValue1]);
      }
      break;
    }
    case Table::kDamage:
      switch (column) {
        case damage::kLength:
          sqlite3_result_int64(context,
                               static_cast<sqlite3_int64>(entry.length));
          break;
        case damage::kIncomplete:
          sqlite3_result_int(context,
                             entry.type == day::EntryType::kIncomplete);
          break;
        case damage::kTimeBeforeMs:
        case damage::kTimeAfterMs:
          ResultTime(context,
                     column == damage::kTimeBeforeMs ? entry.time_before_ms
                                                     : entry.time_after_ms,
                     false);
          break;
        default:
          sqlite3_result_null(context);
      }
      break;
    case Table::kStats:
      break;
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<Cursor*>(base)->rowid;
  return SQLITE_OK;
}

}  // namespace

void SetCursorMethods(sqlite3_module& module) {
  module.xOpen = Open;
  module.xClose = Close;
  module.xFilter = Filter;
  module.xNext = Next;
  module.xEof = Eof;
  module.xColumn = Column;
  module.xRowid = Rowid;
}

}  // namespace daysql
