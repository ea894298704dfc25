// SPDX-License-Identifier: MIT
// An event stream's connection: its head, then what the hub sends, written
// as the reader takes it; a reader that lags or goes away is dropped.
#include <array>
#include <deque>
#include <memory>
#include <sstream>
#include <string>

#include "daycat/serve/connection.h"

namespace daycat {
namespace http_server {

namespace {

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
                       self->writing_ = false;
                       // Closed while the write was out (the reader went,
                       // or lagged): what waited goes now, not before, as
                       // the write was still reading it.
                       if (ec || self->closed_) {
                         self->Close();
                         self->queue_.clear();
                         return;
                       }
                       self->queued_ -= self->queue_.front().size();
                       self->queue_.pop_front();
                       if (!self->queue_.empty()) {
                         self->WriteNext();
                       } else if (self->closing_after_) {
                         self->Close();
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
    // A write out still reads the text at the queue's front.
    if (!writing_) queue_.clear();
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

}  // namespace

void OpenEventStream(tcp::socket socket, EventHub& hub,
                     std::unique_ptr<Ticket> ticket, unsigned version) {
  auto stream =
      std::make_shared<Stream>(std::move(socket), hub, std::move(ticket));
  const bool joined = hub.Join(stream);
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

}  // namespace http_server
}  // namespace daycat
