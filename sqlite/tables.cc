// SPDX-License-Identifier: MIT
#include "sqlite/tables.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/selection.h"
#include "reader/time_range.h"
#include "reader/time_text.h"
#include "sqlite/file_index.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

enum class Table { kMarks, kClosings, kDamage };

// Column numbers the constraints and values are found by.
namespace marks {
enum { kFile, kOffset, kNumber, kTimeMs, kTime, kKind, kValue1, kSource = 10 };
}
namespace closings {
enum { kFile, kOffset, kTimeMs, kTime, kValue1, kSource = 9 };
}
namespace damage {
enum { kFile, kOffset, kLength, kIncomplete, kSource };
}

// Each table as SQLite sees it: its name, its columns (the source last and
// hidden: the function's argument), and where the source and the time are.
struct TableInfo {
  const char* name;
  const char* schema;
  int source_column;
  int time_column;  // -1: none
};

constexpr TableInfo kTables[] = {
    {"dayfile_marks",
     "CREATE TABLE x(file TEXT, offset INTEGER, number INTEGER, time_ms "
     "INTEGER, time TEXT, kind TEXT, value1 INTEGER, value2 INTEGER, value3 "
     "INTEGER, value4 INTEGER, source HIDDEN)",
     marks::kSource, marks::kTimeMs},
    {"dayfile_closings",
     "CREATE TABLE x(file TEXT, offset INTEGER, time_ms INTEGER, time TEXT, "
     "value1 INTEGER, value2 INTEGER, value3 INTEGER, value4 INTEGER, value5 "
     "INTEGER, source HIDDEN)",
     closings::kSource, closings::kTimeMs},
    {"dayfile_damage",
     "CREATE TABLE x(file TEXT, offset INTEGER, length INTEGER, incomplete "
     "INTEGER, source HIDDEN)",
     damage::kSource, -1},
};

const TableInfo& InfoOf(Table table) {
  return kTables[static_cast<int>(table)];
}
const char* NameOf(Table table) { return InfoOf(table).name; }

// What the connection keeps: one per table module, sharing one index.
struct Connection {
  FileIndex index;
};

struct ModuleData {
  Table table;
  std::shared_ptr<Connection> connection;
};

struct VTab {
  sqlite3_vtab base;  // first: SQLite sees this
  Table table;
  std::shared_ptr<Connection> connection;
};

// The operations xFilter is handed, in the order of its arguments after
// the source, three bits each in idxNum.
enum Op : int {
  kTimeEq = 1,
  kTimeGt,
  kTimeGe,
  kTimeLt,
  kTimeLe,
  kKindEq,
  kKindIn
};

void SetError(sqlite3_vtab* vtab, const std::string& message) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// The source as a constraint's value gives it: a path, or why not.
bool CheckSource(Table table, sqlite3_value* value, std::string& error) {
  if (value == nullptr) return true;  // known only when the query runs
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    error = std::string(NameOf(table)) +
            ": the source must be the path of a day file or folder, not " +
            (sqlite3_value_type(value) == SQLITE_NULL ? "NULL" : "a number");
    return false;
  }
  const std::string path =
      reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!day::Exists(path)) {
    error = std::string(NameOf(table)) + ": " + path + ": " +
            day::ErrnoStatus(ENOENT).message();
    return false;
  }
  return true;
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv,
            sqlite3_vtab** out, char** error) {
  auto* data = static_cast<ModuleData*>(aux);
  // Used by its own name, as a function in a query; CREATE VIRTUAL TABLE
  // would name another table or give arguments.
  if (argc != 3 || std::strcmp(argv[2], NameOf(data->table)) != 0) {
    *error = sqlite3_mprintf(
        "%s: is a table-valued function of day files, not for CREATE "
        "VIRTUAL TABLE: use it in a query, as in SELECT * FROM %s('PATH')",
        NameOf(data->table), NameOf(data->table));
    return SQLITE_ERROR;
  }
  int rc = sqlite3_declare_vtab(db, InfoOf(data->table).schema);
  if (rc != SQLITE_OK) return rc;
  // A database's own views and triggers cannot read files through these
  // tables: only statements run directly (and TEMP views) may.
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  auto* vtab = new VTab{};
  vtab->table = data->table;
  vtab->connection = data->connection;
  *out = &vtab->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base) {
  delete reinterpret_cast<VTab*>(base);
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
  auto* vtab = reinterpret_cast<VTab*>(base);
  const int source_column = InfoOf(vtab->table).source_column;
  const int time_column = InfoOf(vtab->table).time_column;
  int source = -1;
  bool source_unusable = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != source_column || c.op != SQLITE_INDEX_CONSTRAINT_EQ) {
      continue;
    }
    if (!c.usable) {
      source_unusable = true;
      continue;
    }
    source = i;
  }
  if (source < 0) {
    if (source_unusable) return SQLITE_CONSTRAINT;  // another plan gives it
    SetError(base, std::string(NameOf(vtab->table)) +
                       ": needs a source: the path of a day file or folder, "
                       "as in " +
                       NameOf(vtab->table) + "('261222.txt')");
    return SQLITE_ERROR;
  }
  sqlite3_value* value = nullptr;
  if (sqlite3_vtab_rhs_value(info, source, &value) != SQLITE_OK) {
    value = nullptr;
  }
  std::string error;
  if (!CheckSource(vtab->table, value, error)) {
    SetError(base, error);
    return SQLITE_ERROR;
  }
  int argument = 1;
  info->aConstraintUsage[source].argvIndex = argument++;
  info->aConstraintUsage[source].omit = 1;
  int ops = 0;
  int shift = 0;
  std::string plan = "source";
  double rows = 1e6;
  for (int i = 0; i < info->nConstraint && shift < 27; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || i == source) continue;
    int op = 0;
    if (c.iColumn == time_column && time_column >= 0) {
      switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
          op = kTimeEq;
          rows /= 1000;
          break;
        case SQLITE_INDEX_CONSTRAINT_GT:
          op = kTimeGt;
          break;
        case SQLITE_INDEX_CONSTRAINT_GE:
          op = kTimeGe;
          break;
        case SQLITE_INDEX_CONSTRAINT_LT:
          op = kTimeLt;
          break;
        case SQLITE_INDEX_CONSTRAINT_LE:
          op = kTimeLe;
          break;
        default:
          break;
      }
      if (op != kTimeEq && op != 0) rows /= 4;
    } else if (vtab->table == Table::kMarks && c.iColumn == marks::kKind &&
               c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      // Letters compared as bytes only: another collation is left to
      // SQLite.
      const char* collation = sqlite3_vtab_collation(info, i);
      if (collation == nullptr || sqlite3_stricmp(collation, "BINARY") == 0) {
        op = sqlite3_vtab_in(info, i, 1) ? kKindIn : kKindEq;
        rows /= 5;
      }
    }
    if (op == 0) continue;
    // SQLite checks every row again (omit stays off): the pushdown only
    // skips what cannot match.
    info->aConstraintUsage[i].argvIndex = argument++;
    ops |= op << shift;
    shift += 3;
    static constexpr const char* kNames[] = {
        "",          " time_ms=",  " time_ms>", " time_ms>=",
        " time_ms<", " time_ms<=", " kind=",    " kind IN"};
    plan += kNames[op];
  }
  info->idxNum = ops;
  // What EXPLAIN QUERY PLAN shows: the constraints the scan makes use of.
  info->idxStr = sqlite3_mprintf("%s", plan.c_str());
  info->needToFreeIdxStr = 1;
  info->estimatedRows = static_cast<sqlite3_int64>(rows < 1 ? 1 : rows);
  info->estimatedCost = rows < 1 ? 1 : rows;
  return SQLITE_OK;
}

// One entry found, kept until SQLite has asked for its columns.
// An entry found, kept until SQLite has asked for its columns; a batch
// holds rows of one file.
using Row = day::HeldEntry;

struct Cursor {
  sqlite3_vtab_cursor base;  // first: SQLite sees this
  VTab* vtab = nullptr;

  std::vector<std::string> files;
  std::size_t next_file = 0;
  day::Selection selection;
  bool bounded = false;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t highest = std::numeric_limits<std::int64_t>::max();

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

// Fills `rows` with the next entries, opening the next file as needed.
int Fill(Cursor* cursor) {
  constexpr std::size_t kBatch = 4096;
  cursor->rows.clear();
  cursor->at = 0;
  cursor->decoded = static_cast<std::size_t>(-1);
  while (cursor->rows.empty()) {
    if (!cursor->reading) {
      if (cursor->next_file == cursor->files.size()) {
        cursor->eof = true;
        return SQLITE_OK;
      }
      const std::size_t file = cursor->next_file++;
      const std::string& path = cursor->files[file];
      day::Status status = cursor->reader.Open(path);
      if (!status.ok()) return Fail(cursor, path, status);
      cursor->ascending = false;
      day::Input::Identity identity;
      cursor->size =
          cursor->reader.input().Identify(identity) ? identity.size : 0;
      if (cursor->bounded && cursor->reader.input().is_regular()) {
        const FileFacts* facts = nullptr;
        status = cursor->vtab->connection->index.FactsOf(path, cursor->reader,
                                                         facts);
        if (!status.ok()) return Fail(cursor, path, status);
        // No time in the window: nothing here can match.
        if (!facts->times.has_time || facts->times.highest < cursor->lowest ||
            facts->times.lowest > cursor->highest) {
          continue;
        }
        cursor->ascending = facts->times.ascending;
        const std::uint64_t from =
            facts->times.ascending ? facts->StartFor(cursor->lowest) : 0;
        status = cursor->reader.Restart(from);
        if (!status.ok()) return Fail(cursor, path, status);
      }
      cursor->reading = true;
    }
    const std::size_t file = cursor->next_file - 1;
    cursor->batch_file = file;
    bool past = false;
    // The selection is applied here, after the look at the time: a record
    // past the window ends the read of a file whose times ascend.
    auto keep = [cursor, &past](const day::Entry& entry) {
      if (past) return;
      if (cursor->ascending && day::IsRecord(entry.type)) {
        const std::int64_t time = day::EntryTime(entry);
        if (time != day::kNoTime && time > cursor->highest) {
          past = true;  // every later record is later still
          return;
        }
      }
      if (cursor->selection.Accepts(entry)) {
        cursor->rows.emplace_back(entry);
      }
    };
    bool full = false;
    day::ReadOptions options;
    options.stop = [cursor, &past, &full] {
      full = cursor->rows.size() >= kBatch;
      return full || past;
    };
    const day::Status status = cursor->reader.Read(keep, options);
    const std::string& path = cursor->files[file];
    if (!status.ok()) return Fail(cursor, path, status);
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

int Filter(sqlite3_vtab_cursor* base, int ops, const char*, int argc,
           sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  VTab* vtab = cursor->vtab;
  cursor->files.clear();
  cursor->next_file = 0;
  cursor->reading = false;
  cursor->eof = false;
  cursor->rowid = 0;
  cursor->selection = day::Selection();
  cursor->bounded = false;
  cursor->lowest = std::numeric_limits<std::int64_t>::min();
  cursor->highest = std::numeric_limits<std::int64_t>::max();
  if (argc < 1) return SQLITE_ERROR;
  std::string error;
  if (!CheckSource(vtab->table, argv[0], error)) {
    SetError(&vtab->base, error);
    return SQLITE_ERROR;
  }
  const std::string source =
      reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (day::IsDirectory(source)) {
    const day::Status status = day::ListDayFiles(source, cursor->files);
    if (!status.ok()) return Fail(cursor, source, status);
  } else {
    cursor->files.push_back(source);
  }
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
      break;
  }
  std::uint32_t kinds = 0;
  bool kind_given = false;
  for (int i = 1; i < argc; ++i, ops >>= 3) {
    const int op = ops & 7;
    sqlite3_value* value = argv[i];
    if (op == kKindEq || op == kKindIn) {
      // A mark whose kind is none of these letters cannot match.
      std::uint32_t letters = 0;
      auto add = [&letters](sqlite3_value* v) {
        const unsigned char* text = sqlite3_value_text(v);
        if (sqlite3_value_type(v) == SQLITE_TEXT && text != nullptr &&
            text[0] >= 'A' && text[0] <= 'Z' && text[1] == '\0') {
          letters |= day::Selection::LetterBit(static_cast<char>(text[0]));
        }
      };
      if (op == kKindIn) {
        sqlite3_value* v = nullptr;
        for (int rc = sqlite3_vtab_in_first(value, &v); rc == SQLITE_OK && v;
             rc = sqlite3_vtab_in_next(value, &v)) {
          add(v);
        }
      } else {
        add(value);
      }
      kinds = kind_given ? kinds & letters : letters;
      kind_given = true;
      continue;
    }
    // Only a whole number bounds the times here; anything else is left to
    // SQLite's own comparison.
    if (sqlite3_value_type(value) != SQLITE_INTEGER) continue;
    const std::int64_t v = sqlite3_value_int64(value);
    std::int64_t& lowest = cursor->lowest;
    std::int64_t& highest = cursor->highest;
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    switch (op) {
      case kTimeEq:
        lowest = std::max(lowest, v);
        highest = std::min(highest, v);
        break;
      case kTimeGt:
        if (v == kMax) {
          lowest = 1, highest = 0;  // nothing is later
        } else {
          lowest = std::max(lowest, v + 1);
        }
        break;
      case kTimeGe:
        lowest = std::max(lowest, v);
        break;
      case kTimeLt:
        if (v == std::numeric_limits<std::int64_t>::min()) {
          lowest = 1, highest = 0;
        } else {
          highest = std::min(highest, v - 1);
        }
        break;
      case kTimeLe:
        highest = std::min(highest, v);
        break;
      default:
        break;
    }
    cursor->bounded = true;
  }
  if (kind_given) cursor->selection.SetKinds(kinds);
  if (cursor->bounded) {
    // A time bound leaves out records without a time, as the comparison
    // with NULL does. The no-time value is below every bound.
    if (cursor->lowest == std::numeric_limits<std::int64_t>::min()) {
      cursor->lowest = day::kNoTime + 1;
    }
    if (cursor->lowest > cursor->highest) {
      cursor->eof = true;
      return SQLITE_OK;
    }
    cursor->selection.SetSince(cursor->lowest);
    if (cursor->highest < std::numeric_limits<std::int64_t>::max()) {
      cursor->selection.SetUntil(cursor->highest + 1);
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
    const std::string& path = cursor->files[cursor->batch_file];
    sqlite3_result_text(context, path.data(), static_cast<int>(path.size()),
                        SQLITE_TRANSIENT);
    return SQLITE_OK;
  }
  if (column == 1) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(entry.offset));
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
        case marks::kSource:
          sqlite3_result_null(context);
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
        case closings::kSource:
          sqlite3_result_null(context);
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
        default:
          sqlite3_result_null(context);
      }
      break;
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<Cursor*>(base)->rowid;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module module = {};
  module.iVersion = 0;
  // Eponymous: there is one table of each, by the module's name.
  module.xCreate = Connect;
  module.xConnect = Connect;
  module.xBestIndex = BestIndex;
  module.xDisconnect = Disconnect;
  module.xDestroy = Disconnect;
  module.xOpen = Open;
  module.xClose = Close;
  module.xFilter = Filter;
  module.xNext = Next;
  module.xEof = Eof;
  module.xColumn = Column;
  module.xRowid = Rowid;
  return module;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

int RegisterTables(sqlite3* db, char** error) {
  auto connection = std::make_shared<Connection>();
  for (const Table table : {Table::kMarks, Table::kClosings, Table::kDamage}) {
    auto* data = new ModuleData{table, connection};
    const int rc = sqlite3_create_module_v2(
        db, NameOf(table), &kModule, data,
        [](void* p) { delete static_cast<ModuleData*>(p); });
    if (rc != SQLITE_OK) {
      *error = sqlite3_mprintf("%s: cannot be registered", NameOf(table));
      return rc;
    }
  }
  return SQLITE_OK;
}

}  // namespace daysql
