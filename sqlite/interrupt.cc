// SPDX-License-Identifier: MIT
#include "sqlite/interrupt.h"

// Asks SQLite whether to stop, through sqlite3_is_interrupted where available and otherwise by
// stepping a small statement, prepared on first use and kept until destruction.
SQLITE_EXTENSION_INIT3

namespace daysql {

InterruptCheck::~InterruptCheck() { sqlite3_finalize(probe_); }

bool InterruptCheck::Interrupted() {
  if (db_ == nullptr) return false;
#ifdef sqlite3_is_interrupted
  // Only where the library that loaded the extension has it too.
  if (sqlite3_libversion_number() >= 3041000 && sqlite3_is_interrupted(db_)) {
    return true;
  }
#endif
  if (no_probe_) return false;
  if (probe_ == nullptr) {
    const int rc = sqlite3_prepare_v2(db_, "SELECT 0", -1, &probe_, nullptr);
    if (rc != SQLITE_OK) {
      probe_ = nullptr;
      // An interrupt while preparing is already the answer; no_probe_ stays false, so a later call
      // prepares again.
      if (rc == SQLITE_INTERRUPT) return true;
      no_probe_ = true;
      return false;
    }
  }
  const int rc = sqlite3_step(probe_);
  sqlite3_reset(probe_);
  return rc == SQLITE_INTERRUPT;
}

}  // namespace daysql
