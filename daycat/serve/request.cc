// SPDX-License-Identifier: MIT
#include "daycat/serve/request.h"

#include <algorithm>

#include "daycat/serve/assets.h"

namespace daycat {

namespace {

// Takes a request apart and decides whether it may be answered. ParseTarget splits and decodes the
// request target into a path and a query map. The parameter readers then look values up in that
// map and, on failure, return false with a text for the caller in error. CheckRequest needs the
// parsed Target too, as the token may come in the query; it returns an HTTP status for a refusal,
// or 0. The functions keep no state between calls.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes `text`, '+' as a space. False on a bad escape.
bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be there: %4 at the end fails, %41 gives A. The decoded byte can have any
      // value, zero included.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

// Times the server reads: far past any day file's, far inside what adding
// a day's milliseconds to them can hold.
constexpr std::int64_t kMostTime = std::int64_t{1} << 52;

bool ParseDecimal(const std::string& text, std::int64_t& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // Refuses an empty text and a lone minus. Eighteen digits stay below the int64 limit of about
  // 9.2e18, so the loop cannot overflow.
  if (i == text.size() || text.size() - i > 18) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

const std::string* Find(const Target& target, const std::string& name) {
  const auto it = target.query.find(name);
  return it == target.query.end() ? nullptr : &it->second;
}

// Splits at the last colon: [::1]:8080 gives [::1] and port 8080. Where there is no port, the view
// is left empty and the whole host is returned.
std::string_view StripPort(std::string_view host, std::string_view& port) {
  port = {};
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) return host;
  // "[::1]" alone has colons but no port.
  if (!host.empty() && host[0] == '[' && host.rfind(']') > colon) return host;
  port = host.substr(colon + 1);
  return host.substr(0, colon);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An address written as numbers: four decimal parts of at most 255, or an
// IPv6 address in brackets. A page of another site can reach this server
// only through a name it controls (DNS rebinding), never as one of these.
bool IsAddressLiteral(std::string_view name) {
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    for (const char c : name.substr(1, name.size() - 2)) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                       (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    }
    return true;
  }
  int parts = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    int value = 0;
    while (i < name.size() && i - start < 3 && name[i] >= '0' &&
           name[i] <= '9') {
      value = value * 10 + (name[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return false;
    ++parts;
    if (i == name.size()) return parts == 4;
    if (name[i] != '.' || parts == 4) return false;
    ++i;
  }
}

// Whether a Host header (or an origin's authority) names this server, with
// its port: its listening address or localhost; listening on every address
// (0.0.0.0, [::]), any address written as numbers, since the server cannot
// know all of its own.
bool NamesUs(const Guard& guard, std::string_view host) {
  std::string_view port;
  const std::string_view name = StripPort(host, port);
  // Compared as text, so the port has to be there and written the same way: 08080 is not 8080.
  if (port != std::to_string(guard.port)) return false;
  const bool everywhere =
      guard.listen_host == "0.0.0.0" || guard.listen_host == "[::]";
  return SameIgnoringCase(name, guard.listen_host) ||
         SameIgnoringCase(name, "localhost") ||
         (everywhere && IsAddressLiteral(name));
}

}  // namespace

bool ParseTarget(std::string_view target, Target& out) {
  out = Target();
  if (target.empty() || target[0] != '/') return false;
  for (const char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 ||
        static_cast<unsigned char>(c) >= 0x7f) {
      return false;
    }
  }
  const std::size_t question = target.find('?');
  if (!Decode(target.substr(0, question), out.path)) return false;
  if (question == std::string_view::npos) return true;
  std::string_view query = target.substr(question + 1);
  // Takes the pairs one by one: a=1&&b=2&c gives a as 1, b as 2 and c as an empty value. Only the
  // first equals sign splits, so a=b=c keeps b=c as the value.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view()
                                          : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    std::string name, value;
    if (!Decode(pair.substr(0, equals), name)) return false;
    if (equals != std::string_view::npos &&
        !Decode(pair.substr(equals + 1), value)) {
      return false;
    }
    if (out.query.size() == kMostParameters) return false;
    // emplace does not overwrite, and a repeated name fails the whole target. Names are compared
    // decoded, so a=1&%61=2 is a repeat.
    if (!out.query.emplace(std::move(name), std::move(value)).second) {
      return false;
    }
  }
  return true;
}

bool ParseTimeParameter(const Target& target, const std::string& name,
                        std::int64_t& time_ms, std::string& error) {
  const std::string* text = Find(target, name);
  if (text == nullptr) {
    error = name + ": missing (a time in milliseconds since 1970)";
    return false;
  }
  std::int64_t value = 0;
  // ParseDecimal alone lets through 18 digits, far more than kMostTime, so the range is tested as
  // well; time_ms is set only after both hold.
  if (!ParseDecimal(*text, value) || value > kMostTime || value < -kMostTime) {
    error = name + ": not a time in milliseconds since 1970";
    return false;
  }
  time_ms = value;
  return true;
}

bool ParseCountParameter(const Target& target, const std::string& name,
                         std::int64_t least, std::int64_t most,
                         std::int64_t& count, std::string& error) {
  const std::string* text = Find(target, name);
  std::int64_t value = 0;
  if (text == nullptr || !ParseDecimal(*text, value) || value < least ||
      value > most) {
    error = name + ": expected a whole number from " + std::to_string(least) +
            " to " + std::to_string(most);
    return false;
  }
  count = value;
  return true;
}

bool ParseHostsParameter(const Target& target,
                         std::optional<std::vector<std::string>>& hosts,
                         std::string& error) {
  // Left unset, hosts means no limit to certain hosts, as in DayData::Sources; a hosts parameter
  // that is present but empty is an error instead.
  hosts.reset();
  const std::string* text = Find(target, "hosts");
  if (text == nullptr) return true;
  std::vector<std::string> names;
  std::string name;
  // The added comma ends the last name inside the loop, so a,b gives two names without a step
  // after it. An empty place, as in a,,b or after a closing comma, is refused.
  for (const char c : *text + ",") {
    if (c != ',') {
      name += c;
      continue;
    }
    if (name.empty()) {
      error = "hosts: an empty name";
      return false;
    }
    names.push_back(std::move(name));
    name.clear();
  }
  hosts = std::move(names);
  return true;
}

bool OnlyParameters(const Target& target,
                    std::initializer_list<const char*> allowed,
                    std::string& error) {
  for (const auto& [name, value] : target.query) {
    // The token is allowed everywhere because CheckRequest takes it from the query.
    bool known = name == "token";
    for (const char* a : allowed) known = known || name == a;
    if (!known) {
      error = "unknown parameter";
      return false;
    }
  }
  return true;
}

bool SameSecret(std::string_view a, std::string_view b) {
  // Every byte of the longer is looked at whatever the other holds.
  const std::size_t n = std::max(a.size(), b.size());
  // Missing bytes count as 0 below, so without this start value a text and the same text followed
  // by a zero byte would be equal.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    // Differences are gathered rather than returned at once, so the time taken does not tell where
    // the first one lies.
    differ = static_cast<unsigned char>(differ | (x ^ y));
  }
  return differ == 0;
}

// Tests in a fixed order, the first failure giving the status: method 405, host 421, origin 403,
// token 401.
int CheckRequest(const Guard& guard, std::string_view method,
                 std::string_view host, std::optional<std::string_view> origin,
                 std::string_view authorization, const Target& target) {
  if (method != "GET" && method != "HEAD") return 405;
  if (!NamesUs(guard, host)) return 421;
  // A request without an origin goes on; one with an origin must be plain http and name this
  // server, so the value null gets 403.
  if (origin) {
    constexpr std::string_view kHttp = "http://";
    if (origin->substr(0, kHttp.size()) != kHttp ||
        !NamesUs(guard, origin->substr(kHttp.size()))) {
      return 403;
    }
  }
  // The page's script, styles and chart library hold nothing from the files,
  // and the page's own requests for them cannot carry the token.
  const bool shared = target.path == "/favicon.ico" ||
                      (target.path != "/" && FindAsset(target.path) != nullptr);
  // An empty token in the guard turns this test off.
  if (!guard.token.empty() && !shared) {
    constexpr std::string_view kBearer = "Bearer ";
    const auto given = target.query.find("token");
    const bool by_query =
        given != target.query.end() && SameSecret(given->second, guard.token);
    const bool by_header =
        authorization.substr(0, kBearer.size()) == kBearer &&
        SameSecret(authorization.substr(kBearer.size()), guard.token);
    if (!by_query && !by_header) return 401;
  }
  return 0;
}

}  // namespace daycat
