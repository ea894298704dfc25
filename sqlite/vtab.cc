// SPDX-License-Identifier: MIT
#include "sqlite/vtab.h"

#include "sqlite/source.h"

// Carries errors and arguments between SQLite's C structures and the extension's own types.
// SourceOf builds on ValueOf: it takes the path from the value, then has CheckSource look at the
// file system, and prefixes either failure with the table's name.
SQLITE_EXTENSION_INIT3

namespace daysql {

void SetError(sqlite3_vtab* vtab, const std::string& message) {
  // SQLite owns zErrMsg and frees it with sqlite3_free, so the text must come from
  // sqlite3_mprintf; "%s" keeps a percent sign in a path from being read as a format.
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

Value ValueOf(sqlite3_value* value) {
  Value v;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      v.type = Value::kInteger;
      v.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      v.type = Value::kReal;
      v.real = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT: {
      v.type = Value::kText;
      const auto* text = sqlite3_value_text(value);
      if (text != nullptr) {
        // The length is asked after the text, so it counts UTF-8 bytes, and an embedded NUL does
        // not cut the value.
        v.bytes.assign(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_value_bytes(value)));
      }
      break;
    }
    case SQLITE_BLOB: {
      v.type = Value::kBlob;
      const void* blob = sqlite3_value_blob(value);
      if (blob != nullptr) {
        v.bytes.assign(static_cast<const char*>(blob),
                       static_cast<std::size_t>(sqlite3_value_bytes(value)));
      }
      break;
    }
    default:
      break;
  }
  return v;
}

bool SourceOf(Table table, sqlite3_value* value, std::string& path,
              std::string& error) {
  std::string why;
  if (!SourcePath(ValueOf(value), path, why)) {
    error = std::string(NameOf(table)) +
            ": the source must be the path of a day file or folder, not " + why;
    return false;
  }
  const day::Status status = CheckSource(path);
  if (!status.ok()) {
    error = std::string(NameOf(table)) + ": " + path + ": " + status.message();
    return false;
  }
  return true;
}

}  // namespace daysql
