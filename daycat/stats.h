// SPDX-License-Identifier: MIT
// --stats: the aggregates of the inputs (reader/aggregate.h) as a table,
// CSV, TSV or JSON Lines, one row per bucket, host, record type and kind.
#ifndef DAYCAT_STATS_H_
#define DAYCAT_STATS_H_

#include <cstdint>

#include "daycat/output.h"
#include "daycat/pipeline.h"

namespace daycat {

struct StatsRequest {
  std::int64_t every_ms = 0;  // 0: one bucket for the whole range
  bool by_kind = true, by_host = true;
};

// Reads the pipeline's inputs through its selection on its threads and
// writes the rows in its mode (the table, CSV, TSV or JSON); an exit
// status.
int RunStats(const Pipeline& pipeline, const StatsRequest& request, Output& out,
             Output& err);

}  // namespace daycat

#endif  // DAYCAT_STATS_H_
