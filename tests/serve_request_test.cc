// SPDX-License-Identifier: MIT
// Which Host headers and origins daycat serve takes as naming itself,
// listening on one address and on every address.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "daycat/serve/request.h"

namespace {

struct HostCase {
  const char* listen;
  const char* host;
  int status;
};

TEST(ServeRequest, AHostNamesTheServerOnlyAsAnAddressItListensOn) {
  const HostCase cases[] = {
      {"127.0.0.1", "127.0.0.1:8086", 0},
      {"127.0.0.1", "localhost:8086", 0},
      {"127.0.0.1", "LOCALHOST:8086", 0},
      {"127.0.0.1", "127.0.0.1:8087", 421},
      {"127.0.0.1", "127.0.0.1", 421},
      {"127.0.0.1", "192.168.1.5:8086", 421},
      {"127.0.0.1", "evil.example:8086", 421},
      {"192.168.1.5", "192.168.1.5:8086", 0},
      {"192.168.1.5", "10.0.0.1:8086", 421},
      // On every address, any address written as numbers is this server;
      // a name is not, whatever it resolves to (DNS rebinding).
      {"0.0.0.0", "192.168.1.5:8086", 0},
      {"0.0.0.0", "127.0.0.1:8086", 0},
      {"0.0.0.0", "[fe80::1]:8086", 0},
      {"0.0.0.0", "localhost:8086", 0},
      {"0.0.0.0", "192.168.1.5:8087", 421},
      {"0.0.0.0", "evil.example:8086", 421},
      {"0.0.0.0", "192.168.1.5.evil.example:8086", 421},
      {"0.0.0.0", "1.2.3:8086", 421},
      {"0.0.0.0", "1.2.3.4.5:8086", 421},
      {"0.0.0.0", "1.2.3.256:8086", 421},
      {"0.0.0.0", "1.2.3.0004:8086", 421},
      {"0.0.0.0", "1..3.4:8086", 421},
      {"0.0.0.0", "[fe80::1%eth0]:8086", 421},
      {"0.0.0.0", "[evil.example]:8086", 421},
      {"[::]", "[::1]:8086", 0},
      {"[::]", "10.1.2.3:8086", 0},
      {"[::]", "evil.example:8086", 421},
  };
  for (const HostCase& c : cases) {
    daycat::Guard guard;
    guard.listen_host = c.listen;
    guard.port = 8086;
    daycat::Target target;
    ASSERT_TRUE(daycat::ParseTarget("/api/info", target));
    EXPECT_EQ(
        daycat::CheckRequest(guard, "GET", c.host, std::nullopt, "", target),
        c.status)
        << c.listen << " " << c.host;
    // The page's own requests carry its origin, which the same rule names.
    const std::string origin = std::string("http://") + c.host;
    EXPECT_EQ(
        daycat::CheckRequest(guard, "GET", std::string(c.listen) + ":8086",
                             origin, "", target),
        c.status == 0 ? 0 : 403)
        << c.listen << " origin " << origin;
  }
}

}  // namespace
