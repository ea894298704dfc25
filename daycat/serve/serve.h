// SPDX-License-Identifier: MIT
// daycat serve: a page and its data over HTTP, for the sources given,
// until a stop is asked for.
#ifndef DAYCAT_SERVE_SERVE_H_
#define DAYCAT_SERVE_SERVE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daycat/output.h"

namespace daycat {

struct ServeOptions {
  std::vector<std::string> inputs;  // none: the folder here
  std::string address = "127.0.0.1";
  std::uint16_t port = 8086;
  bool port_given = false;  // else the next free port when it is taken
  std::optional<std::string> token;
  std::size_t threads = 1;  // for reading
  std::string version;
};

// "ADDR:PORT", "[IPv6]:PORT", or ":PORT" (the loopback address). False
// with `error` set.
bool ParseListen(const std::string& text, ServeOptions& options,
                 std::string& error);

// Serves until SIGINT or SIGTERM; the URL to open goes to `out`, messages
// to `err`. Returns the exit status.
int RunServe(const ServeOptions& options, Output& out, Output& err);

}  // namespace daycat

#endif  // DAYCAT_SERVE_SERVE_H_
