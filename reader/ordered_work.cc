// SPDX-License-Identifier: MIT
#include "reader/ordered_work.h"

#include <algorithm>
#include <utility>

namespace day {

// Each piece sits in two queues at once: waiting_ feeds the pool threads, while out_ keeps the
// order of giving. A pool thread runs the work with the lock released, then marks it done under
// mutex_; the giving thread waits for the front of out_ and runs what follows. Since only Give and
// TakeOldest change out_, its size is read without the lock, which holds as long as one thread
// makes the calls.
OrderedWork::OrderedWork(std::size_t threads, std::size_t in_flight)
    : in_flight_(std::max<std::size_t>(in_flight, 1)) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { Serve(); });
  }
}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    waiting_.clear();
  }
  given_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedWork::Give(std::function<void()> work, std::function<void()> then) {
  MakeRoom();
  auto piece = std::make_shared<Piece>();
  piece->work = std::move(work);
  piece->then = std::move(then);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shared by both queues, as the serving thread may still hold the piece after TakeOldest drops
    // it.
    waiting_.push_back(piece);
    out_.push_back(std::move(piece));
  }
  given_.notify_one();
}

void OrderedWork::MakeRoom() {
  while (out_.size() >= in_flight_) TakeOldest();
}

void OrderedWork::Finish() {
  while (!out_.empty()) TakeOldest();
}

void OrderedWork::TakeOldest() {
  std::shared_ptr<Piece> oldest;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Needs a piece in out_: both callers check, and in_flight_ is at least 1.
    done_.wait(lock, [this] { return out_.front()->done; });
    oldest = std::move(out_.front());
    out_.pop_front();
  }
  if (oldest->then) oldest->then();
}

void OrderedWork::Serve() {
  for (;;) {
    std::shared_ptr<Piece> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      given_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      // Empty here means closing_ is set, as nothing else ends the wait.
      if (waiting_.empty()) return;
      piece = std::move(waiting_.front());
      waiting_.pop_front();
    }
    if (piece->work) piece->work();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      piece->done = true;
    }
    done_.notify_all();
  }
}

}  // namespace day
