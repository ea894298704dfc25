// SPDX-License-Identifier: MIT
// Any bytes as what daycat serve reads of a request: the target (its path
// and query, percent-decoded) and the checks on the method, Host, Origin
// and token. The first byte splits the rest into the target and headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "daycat/serve/request.h"

namespace {

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = data[0] % (all.size() + 1);
  const std::string_view target = all.substr(0, cut);
  const std::string_view rest = all.substr(cut);
  const std::size_t half = rest.size() / 2;

  daycat::Target parsed;
  const bool ok = daycat::ParseTarget(target, parsed);
  if (ok) {
    CHECK(!target.empty() && target[0] == '/');
    CHECK(parsed.query.size() <= daycat::kMostParameters);
    std::string error;
    std::int64_t value = 0;
    if (daycat::ParseTimeParameter(parsed, "since", value, error)) {
      CHECK(value >= -(std::int64_t{1} << 52) &&
            value <= (std::int64_t{1} << 52));
    }
    if (daycat::ParseCountParameter(parsed, "buckets", 1, 2000, value, error)) {
      CHECK(value >= 1 && value <= 2000);
    }
    std::optional<std::vector<std::string>> hosts;
    if (daycat::ParseHostsParameter(parsed, hosts, error) && hosts) {
      for (const std::string& host : *hosts) CHECK(!host.empty());
    }
  }
  daycat::Guard guard;
  guard.listen_host = "127.0.0.1";
  guard.port = 8086;
  guard.token = std::string(rest.substr(0, half));
  const int status =
      daycat::CheckRequest(guard, "GET", rest.substr(half), std::nullopt,
                           "Bearer " + guard.token, parsed);
  // The right token always passes; only another name is misdirected.
  CHECK(status == 0 || status == 421);
  CHECK(daycat::SameSecret(guard.token, guard.token));
  CHECK(daycat::SameSecret(rest.substr(half), guard.token) ==
        (rest.substr(half) == guard.token));
  return 0;
}
