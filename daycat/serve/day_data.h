// SPDX-License-Identifier: MIT
// The day files a server reads, and what it answers of them: only the
// files the sources' listing returns are ever opened, each read with the
// engine, selection and formats of every other mode of daycat. What is
// read in day_data.cc; the JSON answers in day_data_json.cc.
#ifndef DAYCAT_SERVE_DAY_DATA_H_
#define DAYCAT_SERVE_DAY_DATA_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daycat/output.h"
#include "daycat/serve/aggregate.h"
#include "reader/sources.h"

namespace daycat {

using Hosts = std::optional<std::vector<std::string>>;

struct Entries {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// What the files held at one moment: each day file's size, for telling
// what changed.
struct Snapshot {
  struct File {
    std::string host;
    std::uint64_t size = 0;
  };
  std::map<std::string, File> files;
};

class DayData {
 public:
  DayData(std::vector<std::string> inputs, std::size_t threads);

  // The day files the sources stand for now, those of `hosts` only where
  // given.
  std::vector<day::Source> Sources(const Hosts& hosts = Hosts()) const;

  std::string InfoJson(const std::string& version) const;
  std::string StatsJson(const StatsQuery& query, const Hosts& hosts);
  // The last `limit` entries of [since, until) in file order, each field
  // as daycat's CSV has it.
  Entries LatestEntries(std::int64_t since, std::int64_t until,
                        std::size_t limit, const Hosts& hosts) const;
  // What daycat --csv --since SINCE --until UNTIL shows of the sources,
  // into `out`, from any thread, however long this outlives it.
  std::function<void(Output& out)> CsvWriter(std::int64_t since,
                                             std::int64_t until,
                                             const Hosts& hosts) const;

  Snapshot Take() const;
  // The change from `before` to `now` as the event stream says it; empty
  // where nothing changed.
  std::string ChangeJson(const Snapshot& before, const Snapshot& now) const;

 private:
  std::vector<std::string> inputs_;
  std::size_t threads_;
  Aggregates aggregates_;
};

// The time of the last record of `path` with a time, or day::kNoTime.
std::int64_t LastRecordTime(const std::string& path);

// "UTC", or "local (UTC+01:00)": the clock the stored times are read on.
std::string ClockName();

}  // namespace daycat

#endif  // DAYCAT_SERVE_DAY_DATA_H_
