// SPDX-License-Identifier: MIT
// Whether the statement a scan runs for was told to stop: by
// sqlite3_interrupt (Ctrl+C in the sqlite3 shell) or by a progress handler
// that answered non-zero. A scan asks between blocks, since a long read
// happens inside one call of xFilter or xNext, where SQLite itself cannot
// look.
#ifndef SQLITE_INTERRUPT_H_
#define SQLITE_INTERRUPT_H_

#include <sqlite3ext.h>

namespace daysql {

class InterruptCheck {
 public:
  InterruptCheck() = default;
  ~InterruptCheck();
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

  void Attach(sqlite3* db) { db_ = db; }
  bool Interrupted();

 private:
  sqlite3* db_ = nullptr;
  // A statement of a few steps, run now and then on the same connection:
  // SQLite stops it at once when interrupted, and calls the progress
  // handler as the steps of all its runs add up, so a handler that counts
  // steps to end a long query is called as the scan goes on. A host that
  // traces its statements sees it run.
  sqlite3_stmt* probe_ = nullptr;
  bool no_probe_ = false;  // it could not be prepared (an authorizer)
};

}  // namespace daysql

#endif  // SQLITE_INTERRUPT_H_
