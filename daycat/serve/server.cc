// SPDX-License-Identifier: MIT
#include "daycat/serve/server.h"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "daycat/serve/body_pipe.h"

namespace daycat {

namespace {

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

// An event stream: what the hub sends, written as the reader takes it.
class Stream : public EventSink, public std::enable_shared_from_this<Stream> {
 public:
  Stream(tcp::socket socket, EventHub& hub, std::unique_ptr<Ticket> ticket)
      : socket_(std::move(socket)),
        deadline_(socket_.get_executor()),
        hub_(hub),
        ticket_(std::move(ticket)) {
    // Little held by the system for a reader that lags: the bound on what
    // waits is the stream's own.
    beast::error_code ignored;
    socket_.set_option(net::socket_base::send_buffer_size(kStreamBuffer),
                       ignored);
  }

  // Starts with `head` (the answer's head and what comes first), and
  // watches for the reader going away.
  void Start(std::string head, bool joined) {
    auto self = shared_from_this();
    net::dispatch(socket_.get_executor(),
                  [self, head = std::move(head), joined]() mutable {
                    self->joined_ = joined;
                    self->closing_after_ = !joined;
                    self->Queue(std::move(head));
                    if (joined) self->Watch();
                  });
  }

  void Send(const std::string& text) override {
    auto self = shared_from_this();
    net::post(socket_.get_executor(), [self, text] { self->Queue(text); });
  }

 private:
  void Queue(std::string text) {
    if (closed_) return;
    if (queued_ + text.size() > EventHub::kMostQueued) {
      Close();  // the reader does not keep up
      return;
    }
    queued_ += text.size();
    queue_.push_back(std::move(text));
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    writing_ = true;
    auto self = shared_from_this();
    deadline_.expires_after(kStalled);
    deadline_.async_wait([self](beast::error_code ec) {
      if (!ec) self->Close();
    });
    net::async_write(socket_, net::buffer(queue_.front()),
                     [self](beast::error_code ec, std::size_t) {
                       self->deadline_.cancel();
                       if (ec) {
                         self->Close();
                         return;
                       }
                       self->queued_ -= self->queue_.front().size();
                       self->queue_.pop_front();
                       if (!self->queue_.empty()) {
                         self->WriteNext();
                       } else {
                         self->writing_ = false;
                         if (self->closing_after_) self->Close();
                       }
                     });
  }

  // The reader sends nothing more; the end of its side is the end.
  void Watch() {
    auto self = shared_from_this();
    socket_.async_read_some(net::buffer(discard_),
                            [self](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->Close();
                              } else {
                                self->Watch();
                              }
                            });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    deadline_.cancel();
    queue_.clear();
    if (joined_) hub_.Leave(this);
  }

  tcp::socket socket_;
  net::steady_timer deadline_;
  EventHub& hub_;
  std::unique_ptr<Ticket> ticket_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  bool writing_ = false, closed_ = false, joined_ = false;
  bool closing_after_ = false;
  std::array<char, 512> discard_;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared)
      : stream_(std::move(socket)),
        shared_(shared),
        ticket_(std::make_unique<Ticket>(shared.connections)) {}

  void Start() {
    net::dispatch(
        stream_.get_executor(),
        beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMostHeaderBytes));
    stream_.expires_after(kIdle);
    http::async_read(
        stream_, buffer_, *parser_,
        beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      Refuse(431, "the request's line and headers are too long");
      return;
    }
    if (ec == http::error::unexpected_body || ec == http::error::body_limit) {
      Refuse(413, "a request here has no body");
      return;
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::eof ||
        ec == net::error::connection_reset) {
      Shut();
      return;
    }
    if (ec) {
      Refuse(400, "not a request");
      return;
    }
    Handle(parser_->get());
  }

  // An answer, then the connection closed.
  void Refuse(int status, const std::string& what) {
    Answer answer = ErrorAnswer(status, what);
    Send(answer, false, 11, false);
  }

  void Handle(const http::request<http::empty_body>& request) {
    const bool head = request.method() == http::verb::head;
    Target target;
    const bool target_ok = ParseTarget(
        std::string_view(request.target().data(), request.target().size()),
        target);
    const auto text = [](beast::string_view v) {
      return std::string_view(v.data(), v.size());
    };
    std::optional<std::string_view> origin;
    if (request.find(http::field::origin) != request.end()) {
      origin = text(request[http::field::origin]);
    }
    Guard guard = shared_.guard;
    if (!target_ok) guard.token.clear();  // the method, Host and Origin first
    int refused =
        request.count(http::field::host) != 1
            ? 400
            : CheckRequest(guard, text(request.method_string()),
                           text(request[http::field::host]), origin,
                           text(request[http::field::authorization]), target);
    if (refused == 0 && !target_ok) refused = 400;
    Answer answer;
    if (refused != 0) {
      static const char* const kWhy[] = {
          "not a request", "a token is needed", "another site may not ask",
          "only GET and HEAD", "not this server's name"};
      const int codes[] = {400, 401, 403, 405, 421};
      for (int i = 0; i < 5; ++i) {
        if (codes[i] == refused) answer = ErrorAnswer(refused, kWhy[i]);
      }
      if (refused == 405) answer.headers.emplace_back("Allow", "GET, HEAD");
      if (refused == 401) {
        answer.headers.emplace_back("WWW-Authenticate", "Bearer");
      }
      Send(answer, head, request.version(), false);
      return;
    }
    answer = shared_.routes.Route(target);
    if (answer.event_stream && !head) {
      OpenStream(request.version());
      return;
    }
    if (answer.event_stream) answer.type = "text/event-stream";
    if (answer.write_body && !head) {
      Download(answer, request.version());
      return;
    }
    Send(answer, head, request.version(), request.keep_alive());
  }

  // The head, then the body as a thread writes it and the client takes it,
  // ended by closing the connection.
  void Download(const Answer& answer, unsigned version) {
    int read_end = -1, write_end = -1;
    if (shared_.downloads->load() >= kMostDownloads ||
        !OpenBodyPipe(read_end, write_end)) {
      Send(ErrorAnswer(503, "too many downloads at once"), false, version,
           false);
      return;
    }
    ++*shared_.downloads;
    std::thread([write = answer.write_body, write_end] {
      {
        Output out(write_end);
        write(out);
      }
      CloseBodyPipe(write_end);
    }).detach();
    auto response = std::make_shared<http::response<http::empty_body>>(
        http::status::ok, version);
    SetCommonHeaders(*response);
    response->set(http::field::content_type, answer.type);
    for (const auto& [name, value] : answer.headers) {
      response->set(name, value);
    }
    response->keep_alive(false);
    auto self = shared_from_this();
    stream_.expires_after(kIdle);
    auto serializer =
        std::make_shared<http::response_serializer<http::empty_body>>(
            *response);
    http::async_write_header(
        stream_, *serializer,
        [self, response, serializer, read_end](beast::error_code ec,
                                               std::size_t) {
          if (ec) {
            CloseBodyPipe(read_end);
            --*self->shared_.downloads;
            self->Shut();
            return;
          }
          std::thread([self, read_end] { self->Pump(read_end); }).detach();
        });
  }

  // On a thread of its own: what the writer wrote, to the client, a chunk
  // at a time. A client that takes nothing for kStalled is dropped, and the
  // writer's next write fails.
  void Pump(int read_end) {
    const auto downloads = shared_.downloads;
    std::vector<char> chunk(kDownloadChunk);
    for (;;) {
      const long n = ReadBodyPipe(read_end, chunk.data(), chunk.size());
      if (n <= 0) break;
      std::promise<bool> sent;
      std::future<bool> done = sent.get_future();
      net::post(stream_.get_executor(), [this, &chunk, n, &sent] {
        stream_.expires_after(kStalled);
        net::async_write(stream_,
                         net::buffer(chunk.data(), static_cast<std::size_t>(n)),
                         [&sent](beast::error_code ec, std::size_t) {
                           sent.set_value(!ec);
                         });
      });
      if (!done.get()) break;
    }
    CloseBodyPipe(read_end);
    net::post(stream_.get_executor(),
              [self = shared_from_this()] { self->Shut(); });
    --*downloads;
  }

  void OpenStream(unsigned version) {
    auto stream = std::make_shared<Stream>(stream_.release_socket(),
                                           shared_.hub, std::move(ticket_));
    const bool joined = shared_.hub.Join(stream);
    http::response<http::empty_body> head{
        joined ? http::status::ok : http::status::service_unavailable, version};
    SetCommonHeaders(head);
    std::string body;
    if (joined) {
      head.set(http::field::content_type, "text/event-stream");
      body = "retry: 1000\n\n";
    } else {
      head.set(http::field::content_type, "application/json");
      body = "{\"error\":\"too many event streams\"}";
      head.content_length(body.size());
    }
    head.set(http::field::connection, "close");
    std::ostringstream text;
    text << head.base();
    stream->Start(text.str() + body, joined);
  }

  void Send(const Answer& answer, bool head, unsigned version,
            bool keep_alive) {
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), version);
    SetCommonHeaders(*response);
    if (!answer.type.empty()) {
      response->set(http::field::content_type, answer.type);
    }
    for (const auto& [name, value] : answer.headers) {
      response->set(name, value);
    }
    // A download's length is not known before it is written.
    const bool unknown_length = head && answer.write_body;
    if (unknown_length) keep_alive = false;
    response->keep_alive(keep_alive);
    response->body() = head ? std::string() : answer.body;
    if (!unknown_length) {
      response->prepare_payload();
      if (head) response->content_length(answer.body.size());
    }
    auto self = shared_from_this();
    stream_.expires_after(kIdle);
    if (head) {
      // The head alone: the length said is the body's that GET sends.
      auto only = std::make_shared<http::response<http::empty_body>>(
          http::response_header<>(response->base()));
      http::async_write(
          stream_, *only,
          [self, only, keep_alive](beast::error_code ec, std::size_t) {
            self->AfterWrite(ec, keep_alive);
          });
      return;
    }
    http::async_write(
        stream_, *response,
        [self, response, keep_alive](beast::error_code ec, std::size_t) {
          self->AfterWrite(ec, keep_alive);
        });
  }

  void AfterWrite(beast::error_code ec, bool keep_alive) {
    if (ec || !keep_alive) {
      Shut();
      return;
    }
    Read();
  }

  void Shut() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kMostHeaderBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
  Shared& shared_;
  std::unique_ptr<Ticket> ticket_;
};

}  // namespace

struct HttpServer::Impl {
  Impl(Routes& routes, EventHub& hub)
      : shared(routes, hub), acceptor(context), keep_alive(context) {}

  void Accept() {
    acceptor.async_accept(
        net::make_strand(context),
        [this](beast::error_code ec, tcp::socket socket) {
          if (ec == net::error::operation_aborted) return;
          if (!ec) {
            if (shared.connections.load() >= kMostConnections) {
              beast::error_code ignored;
              socket.close(ignored);
            } else {
              ++shared.connections;
              std::make_shared<Session>(std::move(socket), shared)->Start();
            }
          }
          Accept();
        });
  }

  void Tick() {
    keep_alive.expires_after(kKeepAlive);
    keep_alive.async_wait([this](beast::error_code ec) {
      if (ec) return;
      shared.hub.KeepAlive();
      Tick();
    });
  }

  net::io_context context;
  Shared shared;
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

std::uint16_t HttpServer::port() const {
  beast::error_code ec;
  const tcp::endpoint endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void HttpServer::SetGuard(const Guard& guard) { impl_->shared.guard = guard; }

void HttpServer::Start(std::size_t threads) {
  impl_->Accept();
  impl_->Tick();
  for (std::size_t i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([this] { impl_->context.run(); });
  }
}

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
