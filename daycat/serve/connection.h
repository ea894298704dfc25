// SPDX-License-Identifier: MIT
// What the server's files share of a connection: its limits, the count of
// connections held, the headers every answer carries, and the two ways a
// connection is served (a session of requests, or an event stream that a
// session hands its socket to). Included by server.cc, session.cc and
// event_stream.cc only: the network library stays inside those.
#ifndef DAYCAT_SERVE_CONNECTION_H_
#define DAYCAT_SERVE_CONNECTION_H_

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstddef>
#include <memory>

#include "daycat/serve/event_hub.h"
#include "daycat/serve/request.h"
#include "daycat/serve/routes.h"

namespace daycat {
namespace http_server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A connection that asks nothing for this long is closed.
constexpr auto kIdle = std::chrono::seconds(30);
// An event stream whose reader takes no bytes for this long is dropped.
constexpr auto kStalled = std::chrono::seconds(10);
constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr int kStreamBuffer = 8 * 1024;
// The request line and headers together.
constexpr std::size_t kMostHeaderBytes = 8 * 1024;
constexpr std::size_t kMostConnections = 256;
// Downloads written at once, each by a thread of its own.
constexpr std::size_t kMostDownloads = 4;
constexpr std::size_t kDownloadChunk = 64 * 1024;

constexpr char kSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; "
    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'";

// One connection counted while it lasts, whichever session holds it.
struct Ticket {
  explicit Ticket(std::atomic<std::size_t>& count) : count_(count) {}
  ~Ticket() { --count_; }
  std::atomic<std::size_t>& count_;
};

struct Shared {
  Shared(Routes& r, EventHub& h) : routes(r), hub(h) {}
  Routes& routes;
  EventHub& hub;
  Guard guard;
  std::atomic<std::size_t> connections{0};
  // Shared with the threads of downloads, which may outlast the server.
  std::shared_ptr<std::atomic<std::size_t>> downloads =
      std::make_shared<std::atomic<std::size_t>>(0);
};

template <typename Fields>
void SetCommonHeaders(Fields& fields) {
  fields.set(http::field::server, "daycat");
  fields.set(http::field::cache_control, "no-store");
  fields.set("Content-Security-Policy", kSecurityPolicy);
  fields.set("X-Content-Type-Options", "nosniff");
  fields.set("Referrer-Policy", "no-referrer");
}

// Serves the requests of an accepted connection, counted in `shared` before.
void StartSession(tcp::socket socket, Shared& shared);

// Answers GET /api/events on `socket`: the stream's head, then what the hub
// sends; or, where the hub holds as many streams as it may, a refusal.
void OpenEventStream(tcp::socket socket, EventHub& hub,
                     std::unique_ptr<Ticket> ticket, unsigned version);

}  // namespace http_server
}  // namespace daycat

#endif  // DAYCAT_SERVE_CONNECTION_H_
