// SPDX-License-Identifier: MIT
// Work done on a pool of threads and taken back in the order it was
// given: each piece runs on some thread, and what follows it (writing its
// output) runs on the thread that gave it, strictly in turn. At most
// `in_flight` pieces are out at once, so memory stays bounded however much
// work there is.
#ifndef READER_ORDERED_WORK_H_
#define READER_ORDERED_WORK_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace day {

class OrderedWork {
 public:
  OrderedWork(std::size_t threads, std::size_t in_flight);
  // Pieces given and not yet taken back are still run to their end, but
  // what follows them is not.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Gives `work` to the pool, with `then` to run here once it and every
  // piece given before it are done. Waits for the oldest pieces (and runs
  // their `then`) while `in_flight` are out.
  void Give(std::function<void()> work, std::function<void()> then);
  // Waits for the oldest pieces (and runs their `then`) while `in_flight`
  // are out: what Give does first.
  void MakeRoom();
  // Waits for every piece given, running each `then` in order.
  void Finish();

 private:
  struct Piece {
    std::function<void()> work, then;
    bool done = false;
  };
  void TakeOldest();
  void Serve();

  const std::size_t in_flight_;
  std::mutex mutex_;
  std::condition_variable given_, done_;
  std::deque<std::shared_ptr<Piece>> waiting_;  // not yet started
  std::deque<std::shared_ptr<Piece>> out_;      // given, not taken back
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace day

#endif  // READER_ORDERED_WORK_H_
