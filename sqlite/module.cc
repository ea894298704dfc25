// SPDX-License-Identifier: MIT
#include "sqlite/module.h"

#include <cstring>
#include <string>

// Connects, plans and registers the virtual tables, taking what differs between them from a
// TableModule. RegisterModule hands SQLite a ModuleData, Connect copies its members into a VTab,
// and BestIndex plans from that VTab. BestIndex turns SQLite's constraints into plain Constraint
// values, has PlanIndex choose among them, lets amend change or refuse the plan, and then writes
// the outcome into sqlite3_index_info.
SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// What a registered table is connected with.
struct ModuleData {
  Table table;
  const TableModule* module;
  std::shared_ptr<Connection> connection;
};

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv,
            sqlite3_vtab** out, char** error) {
  const auto* data = static_cast<const ModuleData*>(aux);
  const char* name = NameOf(data->table);
  // Used by its own name, as a function in a query; CREATE VIRTUAL TABLE
  // would name another table or give arguments.
  if (argc != 3 || std::strcmp(argv[2], name) != 0) {
    *error = sqlite3_mprintf(
        "%s: is a table-valued function of day files, not for CREATE "
        "VIRTUAL TABLE: use it in a query, as in SELECT * FROM %s%s",
        name, name, data->module->call);
    return SQLITE_ERROR;
  }
  const int rc = sqlite3_declare_vtab(db, InfoOf(data->table).schema);
  if (rc != SQLITE_OK) return rc;
  // A database's own views and triggers cannot read files through these
  // tables: only statements run directly (and TEMP views) may.
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  auto* vtab = new VTab{};
  vtab->table = data->table;
  vtab->module = data->module;
  vtab->db = db;
  vtab->connection = data->connection;
  *out = &vtab->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* base) {
  // The cast back is valid only while base is the first member of VTab, since Connect gave SQLite
  // the address of base.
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

std::vector<Constraint> ConstraintsOf(sqlite3_index_info* info) {
  std::vector<Constraint> constraints(
      static_cast<std::size_t>(info->nConstraint));
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    Constraint& ours = constraints[static_cast<std::size_t>(i)];
    ours.column = c.iColumn;
    ours.compare = CompareOf(c.op);
    ours.usable = c.usable != 0;
    const char* collation = sqlite3_vtab_collation(info, i);
    ours.binary =
        collation == nullptr || sqlite3_stricmp(collation, "BINARY") == 0;
    // With -1 this only asks whether the constraint is an IN that can be handed over whole;
    // BestIndex requests it later, with 1.
    ours.whole_list = ours.usable && sqlite3_vtab_in(info, i, -1) != 0;
  }
  return constraints;
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
  auto* vtab = reinterpret_cast<VTab*>(base);
  const std::vector<Constraint> constraints = ConstraintsOf(info);
  IndexPlan plan = PlanIndex(vtab->table, constraints);
  if (!plan.usable) return SQLITE_CONSTRAINT;
  if (vtab->module->amend != nullptr) {
    const int rc = vtab->module->amend(constraints, info, plan);
    if (rc != SQLITE_OK) return rc;
  }
  if (plan.source >= 0) {
    // Known now, the source can be refused while the statement is
    // prepared.
    sqlite3_value* value = nullptr;
    // This succeeds only for a value known at planning time, such as a literal; for others the
    // early check is skipped and planning goes on.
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
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    // SQLite passes xFilter its arguments in argvIndex order, and 0 passes none. Constraints time
    // >=, source, time < get 2, 1, 3, so the source comes first.
    info->aConstraintUsage[i].argvIndex = plan.argument[i];
  }
  // Without this request SQLite would run xFilter once per element of the list, with a single
  // value each time.
  for (const int i : plan.whole_lists) sqlite3_vtab_in(info, i, 1);
  info->idxNum = plan.idx_num;
  info->idxStr = sqlite3_mprintf("%s", plan.idx_str.c_str());
  info->needToFreeIdxStr = 1;
  // A plan without a source has 1e100 rows, which no 64-bit integer holds, so the row estimate is
  // capped before the cast. The cost is a double and keeps the full value.
  info->estimatedRows = plan.rows > 1e18
                            ? static_cast<sqlite3_int64>(1e18)
                            : static_cast<sqlite3_int64>(plan.rows);
  info->estimatedCost = plan.rows;
  return SQLITE_OK;
}

}  // namespace

TableModule::TableModule(const char* call_shown, CursorMethods cursor_methods,
                         AmendPlan amend_plan)
    : call(call_shown), amend(amend_plan), methods() {
  methods.iVersion = 0;
  // Eponymous: there is one table of each, by the module's name.
  methods.xCreate = Connect;
  methods.xConnect = Connect;
  methods.xBestIndex = BestIndex;
  methods.xDisconnect = Disconnect;
  methods.xDestroy = Disconnect;
  cursor_methods(methods);
}

int RegisterModule(sqlite3* db, Table table, const TableModule& module,
                   const std::shared_ptr<Connection>& connection,
                   char** error) {
  // SQLite owns data from here and calls the deleter when the module goes away, and also when
  // registration fails, so it must not be deleted below. The module is kept by address only and
  // has to outlive its registration.
  auto* data = new ModuleData{table, &module, connection};
  const int rc = sqlite3_create_module_v2(
      db, NameOf(table), &module.methods, data,
      [](void* p) { delete static_cast<ModuleData*>(p); });
  if (rc != SQLITE_OK) {
    *error = sqlite3_mprintf("%s: cannot be registered", NameOf(table));
  }
  return rc;
}

}  // namespace daysql
