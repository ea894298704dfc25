// SPDX-License-Identifier: MIT
// The HTTP server: the listening socket, its connections and their limits
// (request size, idle time, connections at once), every request checked
// before any route sees it, and the event streams handed to the hub. The
// network library stays inside server.cc (the listener), session.cc (a
// connection's requests) and event_stream.cc.
#ifndef DAYCAT_SERVE_SERVER_H_
#define DAYCAT_SERVE_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "daycat/serve/event_hub.h"
#include "daycat/serve/request.h"
#include "daycat/serve/routes.h"

namespace daycat {

class HttpServer {
 public:
  HttpServer(Routes& routes, EventHub& hub);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds `address` (an IPv4 or IPv6 address) at `port` (0: any free one);
  // with `next_free`, each of the next ports in turn while it is taken.
  // False with `error` set.
  bool Listen(const std::string& address, std::uint16_t port, bool next_free,
              std::string& error);
  std::uint16_t port() const;
  // Who may ask (the Host a request names, the token): set before Start.
  void SetGuard(const Guard& guard);
  // Serves on `threads` threads until Stop.
  void Start(std::size_t threads);
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether `address` is a loopback address (127.0.0.0/8, ::1).
bool IsLoopback(const std::string& address);

}  // namespace daycat

#endif  // DAYCAT_SERVE_SERVER_H_
