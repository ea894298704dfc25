// SPDX-License-Identifier: MIT
#include "sqlite/tables.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sqlite/cursor.h"
#include "sqlite/plan.h"
#include "sqlite/schema.h"
#include "sqlite/stats_table.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

struct ModuleData {
  Table table;
  std::shared_ptr<Connection> connection;
};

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
  vtab->db = db;
  vtab->connection = data->connection;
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
  auto* vtab = reinterpret_cast<VTab*>(base);
  const auto count = static_cast<std::size_t>(info->nConstraint);
  std::vector<Constraint> constraints(count);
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
  }
  const IndexPlan plan = PlanIndex(vtab->table, constraints);
  if (!plan.usable) return SQLITE_CONSTRAINT;
  if (plan.source >= 0) {
    // Known now, the source can be refused while the statement is
    // prepared.
    sqlite3_value* value = nullptr;
    if (sqlite3_vtab_rhs_value(info, plan.source, &value) == SQLITE_OK &&
        value != nullptr) {
      std::string path;
      std::string error;
      if (!SourceOf(vtab->table, value, path, error)) {
        SetError(base, error);
        return SQLITE_ERROR;
      }
    }
    info->aConstraintUsage[plan.source].omit = 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    info->aConstraintUsage[i].argvIndex = plan.argument[i];
  }
  for (const int i : plan.whole_lists) sqlite3_vtab_in(info, i, 1);
  info->idxNum = plan.idx_num;
  info->idxStr = sqlite3_mprintf("%s", plan.idx_str.c_str());
  info->needToFreeIdxStr = 1;
  info->estimatedRows = plan.rows > 1e18
                            ? static_cast<sqlite3_int64>(1e18)
                            : static_cast<sqlite3_int64>(plan.rows);
  info->estimatedCost = plan.rows;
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
  SetCursorMethods(module);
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
  return RegisterStatsTable(db, connection, error);
}

}  // namespace daysql
