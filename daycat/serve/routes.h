// SPDX-License-Identifier: MIT
// What each path answers, once a request has passed the checks: the page's
// files and the data as JSON or CSV. A path names a route or an embedded
// file, never a file on disk.
#ifndef DAYCAT_SERVE_ROUTES_H_
#define DAYCAT_SERVE_ROUTES_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "daycat/output.h"
#include "daycat/serve/day_data.h"
#include "daycat/serve/request.h"

namespace daycat {

struct Answer {
  int status = 200;
  std::string type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The event stream: the connection is handed to the hub.
  bool event_stream = false;
  // A body too long to hold: written into `out` on a thread of its own as
  // the client takes it, and ended by closing the connection.
  std::function<void(Output& out)> write_body;
};

// {"error": WHAT} with `status`.
Answer ErrorAnswer(int status, const std::string& what);

class Routes {
 public:
  Routes(DayData& data, std::string version)
      : data_(data), version_(std::move(version)) {}
  Answer Route(const Target& target);

 private:
  DayData& data_;
  std::string version_;
};

// The most buckets and entries a request may ask for.
constexpr std::int64_t kMostBuckets = 2000;
constexpr std::int64_t kMostEntries = 1000;

}  // namespace daycat

#endif  // DAYCAT_SERVE_ROUTES_H_
