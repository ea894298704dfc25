// SPDX-License-Identifier: MIT
// What a request asks, read without trusting any of it: the target split
// into its path and query, the query's parameters percent-decoded, and the
// checks every request passes before any route sees it (method, Host,
// Origin, token). Pure functions, so that tests and the fuzzer drive them.
#ifndef DAYCAT_SERVE_REQUEST_H_
#define DAYCAT_SERVE_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daycat {

// A request target split: "/api/stats?since=1&until=2". False where it is
// not an origin-form target of printable ASCII, or a parameter is named
// twice, holds a bad escape, or there are more than kMostParameters.
struct Target {
  std::string path;
  std::map<std::string, std::string> query;
};
constexpr std::size_t kMostParameters = 16;
bool ParseTarget(std::string_view target, Target& out);

// Where a parameter is wrong, the answer's message says which and why.
// A decimal integer time in milliseconds, within what the server reads.
bool ParseTimeParameter(const Target& target, const std::string& name,
                        std::int64_t& time_ms, std::string& error);
// A decimal count from `least` to `most`.
bool ParseCountParameter(const Target& target, const std::string& name,
                         std::int64_t least, std::int64_t most,
                         std::int64_t& count, std::string& error);
// "h1,h2": the hosts asked for; none where the parameter is absent.
bool ParseHostsParameter(const Target& target,
                         std::optional<std::vector<std::string>>& hosts,
                         std::string& error);
// Only the names in `allowed` may be given.
bool OnlyParameters(const Target& target,
                    std::initializer_list<const char*> allowed,
                    std::string& error);

// Who may ask: the address the server listens on, as a Host header names
// it ("127.0.0.1:8086", "[::1]:8086"), and the token, if any.
struct Guard {
  std::string listen_host;  // as the URL has it: brackets around IPv6
  std::uint16_t port = 0;
  std::string token;  // empty: none asked for
};

// The answer a request gets before any route, or 0 where it passes on:
// 405 for a method other than GET and HEAD, 421 for a Host that names
// another server, 403 for an Origin other than this server's own, 401 for
// a missing or wrong token (from ?token= or "Authorization: Bearer").
int CheckRequest(const Guard& guard, std::string_view method,
                 std::string_view host, std::optional<std::string_view> origin,
                 std::string_view authorization, const Target& target);

// Whether `a` equals `b`, in a time that does not depend on where they
// first differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace daycat

#endif  // DAYCAT_SERVE_REQUEST_H_
