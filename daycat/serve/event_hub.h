// SPDX-License-Identifier: MIT
// The event streams open at once: each change is said to every one of
// them; a stream whose reader does not keep up is dropped, never buffered
// without bound.
#ifndef DAYCAT_SERVE_EVENT_HUB_H_
#define DAYCAT_SERVE_EVENT_HUB_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace daycat {

// One open stream, as the hub sees it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Queues `text` for the stream (from any thread); the stream drops itself
  // when more than kMostQueued bytes wait.
  virtual void Send(const std::string& text) = 0;
};

class EventHub {
 public:
  static constexpr std::size_t kMostStreams = 64;
  static constexpr std::size_t kMostQueued = 64 * 1024;

  // False when kMostStreams are open already.
  bool Join(const std::shared_ptr<EventSink>& sink);
  void Leave(const EventSink* sink);
  // "event: change" with `data` to every stream.
  void Change(const std::string& data);
  // A comment line, so that the connection is not taken for idle.
  void KeepAlive();
  std::size_t streams() const;

 private:
  void SendAll(const std::string& text);
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<EventSink>> sinks_;
};

}  // namespace daycat

#endif  // DAYCAT_SERVE_EVENT_HUB_H_
