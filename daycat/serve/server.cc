// SPDX-License-Identifier: MIT
#include "daycat/serve/server.h"

#include <thread>
#include <vector>

#include "daycat/serve/connection.h"

namespace daycat {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

}  // namespace

// Listens on one socket and starts a session for each connection it takes, while a timer keeps the
// hub's event streams alive. Accept and Tick each start themselves again from their own handler,
// so one accept and one wait are pending at a time. The order of calls is Listen, SetGuard, Start,
// Stop: the guard is read by the serving threads without a lock.
struct HttpServer::Impl {
  Impl(Routes& routes, EventHub& hub)
      : shared(routes, hub), acceptor(context), keep_alive(context) {}

  void Accept() {
    // Each connection gets a strand of its own, so its handlers never run at the same time
    // although several threads run the context.
    acceptor.async_accept(
        net::make_strand(context),
        [this](beast::error_code ec, tcp::socket socket) {
          if (ec == net::error::operation_aborted) return;
          if (!ec) {
            // The next accept is asked for only after this handler has counted its connection, so
            // two accepts cannot both take the last place. One too many is closed without an
            // answer.
            if (shared.connections.load() >= http_server::kMostConnections) {
              beast::error_code ignored;
              socket.close(ignored);
            } else {
              ++shared.connections;
              http_server::StartSession(std::move(socket), shared);
            }
          }
          Accept();
        });
  }

  void Tick() {
    keep_alive.expires_after(http_server::kKeepAlive);
    keep_alive.async_wait([this](beast::error_code ec) {
      if (ec) return;
      shared.hub.KeepAlive();
      Tick();
    });
  }

  // Declared before the acceptor and the timer, which are built on it and so must be destroyed
  // first.
  net::io_context context;
  http_server::Shared shared;
  tcp::acceptor acceptor;
  net::steady_timer keep_alive;
  std::vector<std::thread> threads;
};

HttpServer::HttpServer(Routes& routes, EventHub& hub)
    : impl_(std::make_unique<Impl>(routes, hub)) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(const std::string& address, std::uint16_t port,
                        bool next_free, std::string& error) {
  beast::error_code ec;
  const net::ip::address ip = net::ip::make_address(address, ec);
  if (ec) {
    error = "'" + address + "' is not an IP address";
    return false;
  }
  // With `next_free`, 8086 is followed by 8087 and so on up to 8186, the try where `tries` is 100.
  // Any error other than a taken port ends the search at once.
  for (int tries = 0;; ++tries) {
    tcp::acceptor& acceptor = impl_->acceptor;
    beast::error_code ignored;
    acceptor.close(ignored);
    const tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
#if defined(_WIN32)
      // No other socket may take the port from under us, nor we from it.
      BOOL exclusive = TRUE;
      setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
#else
      acceptor.set_option(net::socket_base::reuse_address(true), ignored);
#endif
      acceptor.bind(endpoint, ec);
    }
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) return true;
    if (!next_free || ec != net::error::address_in_use || tries == 100 ||
        port == 65535) {
      error = "cannot listen on " + address + ":" + std::to_string(port) +
              ": " + ec.message();
      return false;
    }
    ++port;
  }
}

// Asks the socket rather than remembering what was passed to Listen, since port 0 or `next_free`
// may have led to another.
std::uint16_t HttpServer::port() const {
  beast::error_code ec;
  const tcp::endpoint endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void HttpServer::SetGuard(const Guard& guard) { impl_->shared.guard = guard; }

void HttpServer::Start(std::size_t threads) {
  // Work is queued before the threads start, as run() returns at once when a context has none.
  impl_->Accept();
  impl_->Tick();
  for (std::size_t i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([this] { impl_->context.run(); });
  }
}

// Clearing the list lets the destructor call this again after an explicit Stop. It must not be
// called from a serving thread, which would then join itself.
void HttpServer::Stop() {
  impl_->context.stop();
  for (std::thread& thread : impl_->threads) thread.join();
  impl_->threads.clear();
}

bool IsLoopback(const std::string& address) {
  beast::error_code ec;
  const net::ip::address ip = net::ip::make_address(address, ec);
  return !ec && ip.is_loopback();
}

}  // namespace daycat
