// SPDX-License-Identifier: MIT
// dayfile_stats as SQLite sees it: the module, and what xBestIndex hands
// its scan (stats_cursor.cc).
#include "sqlite/stats_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sqlite/plan.h"
#include "sqlite/schema.h"
#include "sqlite/stats_cursor.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

constexpr Table kTable = Table::kStats;

int Connect(sqlite3* db, void*, int argc, const char* const* argv,
            sqlite3_vtab** out, char** error) {
  if (argc != 3 || std::strcmp(argv[2], NameOf(kTable)) != 0) {
    *error = sqlite3_mprintf(
        "%s: is a table-valued function of day files, not for CREATE "
        "VIRTUAL TABLE: use it in a query, as in SELECT * FROM %s('PATH', "
        "3600000)",
        NameOf(kTable), NameOf(kTable));
    return SQLITE_ERROR;
  }
  const int rc = sqlite3_declare_vtab(db, InfoOf(kTable).schema);
  if (rc != SQLITE_OK) return rc;
  // As the other tables: only statements run directly read files.
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  auto* vtab = new VTab{};
  vtab->table = kTable;
  vtab->db = db;
  *out = &vtab->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base) {
  delete reinterpret_cast<VTab*>(base);
  return SQLITE_OK;
}

Constraint::Compare CompareOf(unsigned char op) {
  switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
      return Constraint::kEq;
    case SQLITE_INDEX_CONSTRAINT_GT:
      return Constraint::kGt;
    case SQLITE_INDEX_CONSTRAINT_GE:
      return Constraint::kGe;
    case SQLITE_INDEX_CONSTRAINT_LT:
      return Constraint::kLt;
    case SQLITE_INDEX_CONSTRAINT_LE:
      return Constraint::kLe;
    default:
      return Constraint::kOther;
  }
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
  const auto count = static_cast<std::size_t>(info->nConstraint);
  std::vector<Constraint> constraints(count);
  int every = -1;
  bool every_unusable = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    Constraint& ours = constraints[static_cast<std::size_t>(i)];
    ours.column = c.iColumn;
    ours.compare = CompareOf(c.op);
    ours.usable = c.usable != 0;
    const char* collation = sqlite3_vtab_collation(info, i);
    ours.binary =
        collation == nullptr || sqlite3_stricmp(collation, "BINARY") == 0;
    ours.whole_list = ours.usable && sqlite3_vtab_in(info, i, -1) != 0;
    if (c.iColumn == stats::kEveryMs && ours.compare == Constraint::kEq) {
      if (ours.usable) {
        every = i;
      } else {
        every_unusable = true;
      }
    }
  }
  // The width is the function's argument: a plan without it while it is
  // given by something not known yet would read it as none.
  if (every < 0 && every_unusable) return SQLITE_CONSTRAINT;
  IndexPlan plan = PlanIndex(kTable, constraints);
  if (!plan.usable) return SQLITE_CONSTRAINT;
  if (plan.source >= 0) {
    sqlite3_value* value = nullptr;
    if (sqlite3_vtab_rhs_value(info, plan.source, &value) == SQLITE_OK &&
        value != nullptr) {
      std::string path;
      std::string error;
      if (!SourceOf(kTable, value, path, error)) {
        SetError(base, error);
        return SQLITE_ERROR;
      }
    }
    info->aConstraintUsage[plan.source].omit = 1;
  }
  int arguments = 0;
  for (std::size_t i = 0; i < count; ++i) {
    info->aConstraintUsage[i].argvIndex = plan.argument[i];
    arguments = std::max(arguments, plan.argument[i]);
  }
  if (every >= 0 && plan.source >= 0) {
    info->aConstraintUsage[every].argvIndex = arguments + 1;
    info->aConstraintUsage[every].omit = 1;
    plan.idx_num |= kStatsEveryGiven;
  }
  for (const int i : plan.whole_lists) sqlite3_vtab_in(info, i, 1);
  std::string shown = plan.idx_str;
  for (std::size_t at = 0;
       (at = shown.find(" time_ms", at)) != std::string::npos; at += 10) {
    shown.replace(at, 8, " bucket_ms");
  }
  if ((plan.idx_num & kStatsEveryGiven) != 0) shown += " every_ms";
  info->idxNum = plan.idx_num;
  info->idxStr = sqlite3_mprintf("%s", shown.c_str());
  info->needToFreeIdxStr = 1;
  info->estimatedRows = plan.rows > 1e18
                            ? static_cast<sqlite3_int64>(1e18)
                            : static_cast<sqlite3_int64>(plan.rows);
  info->estimatedCost = plan.rows;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module module = {};
  module.xCreate = Connect;
  module.xConnect = Connect;
  module.xBestIndex = BestIndex;
  module.xDisconnect = Disconnect;
  module.xDestroy = Disconnect;
  SetStatsCursorMethods(module);
  return module;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

int RegisterStatsTable(sqlite3* db, const std::shared_ptr<Connection>&,
                       char** error) {
  const int rc =
      sqlite3_create_module_v2(db, NameOf(kTable), &kModule, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *error = sqlite3_mprintf("%s: cannot be registered", NameOf(kTable));
  }
  return rc;
}

}  // namespace daysql
