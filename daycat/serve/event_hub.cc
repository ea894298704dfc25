// SPDX-License-Identifier: MIT
#include "daycat/serve/event_hub.h"

#include <algorithm>

namespace daycat {

// Keeps the open streams as weak pointers, so the hub never keeps one alive, and passes each text
// to those that still exist. Change and KeepAlive frame their text and hand it to SendAll. Each
// method that touches the list holds mutex_, and Join clears out expired entries before it tests
// the limit.
bool EventHub::Join(const std::shared_ptr<EventSink>& sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                              [](const auto& s) { return s.expired(); }),
               sinks_.end());
  if (sinks_.size() >= kMostStreams) return false;
  sinks_.push_back(sink);
  return true;
}

void EventHub::Leave(const EventSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                              [sink](const auto& s) {
                                const auto held = s.lock();
                                return !held || held.get() == sink;
                              }),
               sinks_.end());
}

std::size_t EventHub::streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(sinks_.begin(), sinks_.end(),
                    [](const auto& s) { return !s.expired(); }));
}

void EventHub::SendAll(const std::string& text) {
  std::vector<std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& s : sinks_) {
      if (auto held = s.lock()) sinks.push_back(std::move(held));
    }
  }
  // Sent after the lock is released, since a sink that called Leave from Send would otherwise
  // deadlock. The strong pointers keep each sink alive meanwhile.
  for (const auto& sink : sinks) sink->Send(text);
}

void EventHub::Change(const std::string& data) {
  SendAll("event: change\ndata: " + data + "\n\n");
}

void EventHub::KeepAlive() { SendAll(": keepalive\n\n"); }

}  // namespace daycat
