// SPDX-License-Identifier: MIT
#include "daycat/serve/routes.h"

#include "daycat/serve/assets.h"
#include "daycat/serve/json.h"

namespace daycat {

namespace {

// Turns a parsed target into an Answer, comparing its path with fixed strings and then with the
// embedded assets. A data route checks its parameters first, and the first that fails ends it with
// a 400 carrying that message; only then is `data_` asked. JSON and assets come back as a finished
// body, CSV as a function to run later and the event stream as a flag, so that the session chooses
// how those two are sent.
constexpr char kJson[] = "application/json";

Answer JsonAnswer(std::string body) {
  Answer answer;
  answer.type = kJson;
  answer.body = std::move(body);
  return answer;
}

// since and until: two times, the first before the second.
bool ReadRange(const Target& target, std::int64_t& since, std::int64_t& until,
               std::string& error) {
  if (!ParseTimeParameter(target, "since", since, error) ||
      !ParseTimeParameter(target, "until", until, error)) {
    return false;
  }
  // An empty range is refused too: since=5 with until=5 fails here, so what follows can count on
  // `until` being the greater.
  if (until <= since) {
    error = "until: not after since";
    return false;
  }
  return true;
}

}  // namespace

// The session builds its own refusals with this too, so an error has the same JSON shape whether
// or not a route was reached.
Answer ErrorAnswer(int status, const std::string& what) {
  Json json;
  json.BeginObject().Key("error").String(what).EndObject();
  Answer answer = JsonAnswer(json.Take());
  answer.status = status;
  return answer;
}

Answer Routes::Route(const Target& target) {
  const std::string& path = target.path;
  std::string error;
  std::int64_t since = 0, until = 0;
  Hosts hosts;
  if (path == "/api/info") {
    if (!OnlyParameters(target, {}, error)) return ErrorAnswer(400, error);
    return JsonAnswer(data_.InfoJson(version_));
  }
  if (path == "/api/stats") {
    std::int64_t buckets = 0;
    // Checked left to right, so an unknown name is told before a bad value. The times and the
    // count are fit for use only once the whole chain has passed.
    if (!OnlyParameters(target, {"since", "until", "buckets", "hosts"},
                        error) ||
        !ReadRange(target, since, until, error) ||
        !ParseCountParameter(target, "buckets", 1, kMostBuckets, buckets,
                             error) ||
        !ParseHostsParameter(target, hosts, error)) {
      return ErrorAnswer(400, error);
    }
    StatsQuery query;
    query.since = since;
    query.until = until;
    query.every_ms = BucketWidth(since, until, buckets);
    return JsonAnswer(data_.StatsJson(query, hosts));
  }
  if (path == "/api/entries") {
    std::int64_t limit = 0;
    if (!OnlyParameters(target, {"since", "until", "limit", "hosts"}, error) ||
        !ReadRange(target, since, until, error) ||
        !ParseCountParameter(target, "limit", 1, kMostEntries, limit, error) ||
        !ParseHostsParameter(target, hosts, error)) {
      return ErrorAnswer(400, error);
    }
    // The cast cannot change `limit`, which is from 1 to kMostEntries by now.
    const Entries entries = data_.LatestEntries(
        since, until, static_cast<std::size_t>(limit), hosts);
    Json json;
    // The shape is {"columns":["a","b"],"rows":[["1","2"]]}: every field is a string, and no
    // entries give an empty "rows".
    json.BeginObject().Key("columns").BeginArray();
    for (const std::string& column : entries.columns) json.String(column);
    json.EndArray().Key("rows").BeginArray();
    for (const auto& row : entries.rows) {
      json.BeginArray();
      for (const std::string& field : row) json.String(field);
      json.EndArray();
    }
    json.EndArray().EndObject();
    return JsonAnswer(json.Take());
  }
  if (path == "/api/csv") {
    if (!OnlyParameters(target, {"since", "until", "hosts"}, error) ||
        !ReadRange(target, since, until, error) ||
        !ParseHostsParameter(target, hosts, error)) {
      return ErrorAnswer(400, error);
    }
    Answer answer;
    answer.type = "text/csv; charset=utf-8";
    // Nothing is written yet: the session runs this on a thread for GET, and never for HEAD.
    answer.write_body = data_.CsvWriter(since, until, hosts);
    // since=1000 and until=2000 name the file daycat-1000-2000.csv. Both are numbers, so the
    // quoted name needs no escaping.
    answer.headers.emplace_back("Content-Disposition",
                                "attachment; filename=\"daycat-" +
                                    std::to_string(since) + "-" +
                                    std::to_string(until) + ".csv\"");
    return answer;
  }
  if (path == "/api/events") {
    if (!OnlyParameters(target, {}, error)) return ErrorAnswer(400, error);
    Answer answer;
    answer.event_stream = true;
    return answer;
  }
  if (const Asset* asset = FindAsset(path)) {
    if (!OnlyParameters(target, {}, error)) return ErrorAnswer(400, error);
    Answer answer;
    answer.type = asset->type;
    answer.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
    return answer;
  }
  if (path == "/favicon.ico") {
    Answer answer;
    answer.status = 204;
    return answer;
  }
  return ErrorAnswer(404, "no such page");
}

}  // namespace daycat
