// SPDX-License-Identifier: MIT
// A connection's requests, one after another: each read within its limits,
// checked, routed and answered (a download as a thread writes it), until
// the connection closes or is handed to an event stream.
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "daycat/serve/body_pipe.h"
#include "daycat/serve/connection.h"

namespace daycat {
namespace http_server {

namespace {

// Drives one connection as a chain of asynchronous steps: Read, OnRead, Handle, then an answer by
// Send, Download or OpenStream. Send leads through AfterWrite back to Read or on to Shut, while a
// download always ends in Shut and an event stream takes the socket away. No one owns the session
// but its pending handlers and the download's sending thread, which hold shared pointers to it.
// The stream is touched on the connection's strand, so the sending thread posts its work there.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared)
      : stream_(std::move(socket)),
        shared_(shared),
        ticket_(std::make_unique<Ticket>(shared.connections)) {}

  void Start() {
    // The accept handler runs outside this connection's strand, so the first read is moved onto
    // it.
    net::dispatch(
        stream_.get_executor(),
        beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  void Read() {
    // A parser serves one message, so each request gets a new one. `buffer_` is kept, as it may
    // already hold the start of the next request.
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
    // The client has gone, or sent nothing in time, so there is no one to answer: the connection
    // is just closed.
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
    // The request may not have been parsed, so its version and method are unknown: the answer goes
    // out as HTTP/1.1 with its body. Closing is needed because where a next request would begin is
    // unknown as well.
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
    // Looked up first so that an absent Origin stays apart from an empty one.
    if (request.find(http::field::origin) != request.end()) {
      origin = text(request[http::field::origin]);
    }
    Guard guard = shared_.guard;
    // A target that failed to parse may have lost its token, and a 401 would then mislead. With
    // the token cleared, a wrong Host still gets 421, and whatever passes becomes a 400 below,
    // before any route.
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
      // Paired by position with `kWhy`. A code missing here would leave `answer` at its default
      // status of 200, so a new result from CheckRequest needs an entry in both arrays and a
      // higher loop bound.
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
    // The limit is tested first, so no pipe is opened for a download that is refused by it.
    if (shared_.downloads->load() >= kMostDownloads ||
        !OpenBodyPipe(read_end, write_end)) {
      Send(ErrorAnswer(503, "too many downloads at once"), false, version,
           false);
      return;
    }
    ++*shared_.downloads;
    // The function is copied, as `answer` is gone before the thread ends. The inner block ends
    // `out` before its descriptor is closed, and that closing is what tells Pump there is no more.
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
          // Pump will not run, so its duties fall here: close the reading end and give back the
          // place among the downloads.
          if (ec) {
            CloseBodyPipe(read_end);
            --*self->shared_.downloads;
            self->Shut();
            return;
          }
          // Pump waits for each chunk to be sent. On the strand it would block the very write it
          // waits for.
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
      // `chunk` and `sent` are captured by reference, which holds only because done.get() waits
      // for the write before either is reused or destroyed. It also sets the pace: the pipe is not
      // read again until this chunk has gone out.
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

  // The socket and the ticket both leave the session here, so nothing may use `stream_` or
  // `ticket_` afterwards. No new handler is started, and the session ends with the current one.
  void OpenStream(unsigned version) {
    OpenEventStream(stream_.release_socket(), shared_.hub, std::move(ticket_),
                    version);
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
    // With no length to give, only closing the connection marks the end.
    if (unknown_length) keep_alive = false;
    response->keep_alive(keep_alive);
    response->body() = head ? std::string() : answer.body;
    if (!unknown_length) {
      response->prepare_payload();
      // For HEAD the body was left empty, so prepare_payload() has just said 0. This puts back the
      // size GET would send, such as 512 for a 512-byte body.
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
    // The write reads from `response` until it completes, so the handler holds it, and the session
    // too.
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
    // Errors are ignored, as the client may have closed its side already.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  // Capped at the header limit, so an overlong head can show up as buffer_overflow as well as
  // header_limit; OnRead takes both as 431.
  beast::flat_buffer buffer_{kMostHeaderBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
  // Owned by the server and used by every session, so it must outlive them.
  Shared& shared_;
  std::unique_ptr<Ticket> ticket_;
};

}  // namespace

// Start is separate from the constructor because shared_from_this() works only once a shared_ptr
// owns the session.
void StartSession(tcp::socket socket, Shared& shared) {
  std::make_shared<Session>(std::move(socket), shared)->Start();
}

}  // namespace http_server
}  // namespace daycat
