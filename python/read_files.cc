// SPDX-License-Identifier: MIT
#include "python/read_files.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "python/parallel.h"
#include "reader/input.h"
#include "reader/reader.h"

namespace dayfile_python {

namespace {

// One file into `rows`; false with `failure` set if it could not be read.
template <typename Sink>
bool ReadOne(day::Reader& reader, const std::string& path,
             const day::Selection& selection, const day::ReadOptions& options,
             Sink& rows, std::optional<Failure>& failure, std::size_t index) {
  try {
    day::Status status = reader.Open(path);
    if (status.ok()) status = reader.Read(selection, rows, options);
    if (!status.ok()) {
      failure = Failure{Failure::Why::kStatus, status, index};
    }
  } catch (const std::bad_alloc&) {
    failure = Failure{Failure::Why::kMemory, {}, index};
  }
  return !failure;
}

std::optional<Failure> ReadInTurn(const std::vector<std::string>& paths,
                                  const day::Selection& selection,
                                  const std::function<bool()>& interrupted,
                                  RowSink& rows) {
  day::ReadOptions options;
  bool stopped = false;
  options.stop = [&] { return stopped = interrupted(); };
  day::Reader reader;
  std::optional<Failure> failure;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    rows.file = static_cast<std::uint32_t>(i);
    const bool read =
        ReadOne(reader, paths[i], selection, options, rows, failure, i);
    if (stopped) return Failure{Failure::Why::kInterrupted, {}, i};
    if (!read) return failure;
  }
  return std::nullopt;
}

// How many rows of each table a file gives.
struct Counts {
  std::size_t marks = 0, closings = 0, damage = 0;
  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark:
        ++marks;
        break;
      case day::EntryType::kClosing:
        ++closings;
        break;
      default:
        ++damage;
    }
  }
};

// Writes a file's rows into its place in the arrays, found beforehand;
// `overran` once the file gives more rows than were counted (it was
// rewritten in between), and nothing is written past the place.
struct PlacedRows {
  std::uint32_t file;
  MarkRow* marks;
  ClosingRow* closings;
  DamageRow* damage;
  Counts room, written;
  bool overran = false;

  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark:
        if (written.marks == room.marks) break;
        marks[written.marks++] = MarkRowOf(entry, file);
        return;
      case day::EntryType::kClosing:
        if (written.closings == room.closings) break;
        closings[written.closings++] = ClosingRowOf(entry, file);
        return;
      default:
        if (written.damage == room.damage) break;
        damage[written.damage++] = DamageRowOf(entry, file);
        return;
    }
    overran = true;
  }
  bool exact() const {
    return !overran && written.marks == room.marks &&
           written.closings == room.closings && written.damage == room.damage;
  }
};

// Several files at once, in two passes on a pool of threads. The first
// counts the rows each file gives and notes where its read ended; then the
// arrays are made at their size, and the second pass reads each file again,
// no further than the first did, writing its rows straight into their
// place. Each row is written once, into memory made resident once.
class AtOnce {
 public:
  AtOnce(const std::vector<std::string>& paths, const day::Selection& selection,
         const std::function<bool()>& interrupted)
      : paths_(paths),
        selection_(selection),
        interrupted_(interrupted),
        files_(paths.size()) {}

  // The failure of the first file that failed; `changed` where a file gave
  // other rows the second time (it was rewritten): read them in turn then.
  std::optional<Failure> Run(unsigned threads, RowSink& rows, bool& changed) {
    RunPool(threads,
            [this](day::Reader& reader, const day::ReadOptions& options,
                   std::size_t i) { Count(reader, options, i); });
    if (interrupted_now_) return Failure{Failure::Why::kInterrupted, {}, 0};
    Counts total;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].failure) return files_[i].failure;
      files_[i].start = total;
      total.marks += files_[i].counts.marks;
      total.closings += files_[i].counts.closings;
      total.damage += files_[i].counts.damage;
    }
    if (!rows.marks.ReserveInPlace(total.marks) ||
        !rows.closings.ReserveInPlace(total.closings) ||
        !rows.damage.ReserveInPlace(total.damage)) {
      return Failure{Failure::Why::kMemory, {}, paths_.size()};
    }
    rows.marks.Resize(total.marks);
    rows.closings.Resize(total.closings);
    rows.damage.Resize(total.damage);
    rows_ = &rows;
    next_ = 0;
    RunPool(threads,
            [this](day::Reader& reader, const day::ReadOptions& options,
                   std::size_t i) { Fill(reader, options, i); });
    if (interrupted_now_) return Failure{Failure::Why::kInterrupted, {}, 0};
    for (File& file : files_) {
      if (file.failure) return file.failure;
      if (file.changed) changed = true;
    }
    return std::nullopt;
  }

 private:
  struct File {
    std::optional<Failure> failure;
    Counts counts, start;
    std::uint64_t end = 0;  // where the first read ended
    bool changed = false;
  };

  void Count(day::Reader& reader, const day::ReadOptions& options,
             std::size_t i) {
    File& file = files_[i];
    ReadOne(reader, paths_[i], selection_, options, file.counts, file.failure,
            i);
    file.end = reader.offset();
  }

  void Fill(day::Reader& reader, day::ReadOptions options, std::size_t i) {
    File& file = files_[i];
    PlacedRows place{static_cast<std::uint32_t>(i),
                     rows_->marks.mutable_data() + file.start.marks,
                     rows_->closings.mutable_data() + file.start.closings,
                     rows_->damage.mutable_data() + file.start.damage,
                     file.counts,
                     {}};
    options.limit = file.end;
    ReadOne(reader, paths_[i], selection_, options, place, file.failure, i);
    if (!file.failure && !place.exact()) file.changed = true;
  }

  // Runs `work` on each file, `threads` at once, while this thread asks
  // now and then whether to stop.
  template <typename Work>
  void RunPool(unsigned threads, const Work& work) {
    std::mutex mutex;
    std::condition_variable done;
    unsigned running = threads;
    auto loop = [&] {
      day::ReadOptions options;
      options.stop = [this] { return stop_.load(std::memory_order_relaxed); };
      day::Reader reader;
      for (;;) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= paths_.size() || stop_) break;
        work(reader, options, i);
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) done.notify_all();
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(loop);
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running != 0) {
        if (done.wait_for(lock, std::chrono::milliseconds(20)) ==
                std::cv_status::timeout &&
            !stop_) {
          lock.unlock();
          if (interrupted_()) {
            interrupted_now_ = true;
            stop_ = true;
          }
          lock.lock();
        }
      }
    }
    for (std::thread& thread : pool) thread.join();
  }

  const std::vector<std::string>& paths_;
  const day::Selection& selection_;
  const std::function<bool()>& interrupted_;
  std::vector<File> files_;
  RowSink* rows_ = nullptr;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  bool interrupted_now_ = false;
};

}  // namespace

std::optional<Failure> ReadFiles(const std::vector<std::string>& paths,
                                 const day::Selection& selection,
                                 unsigned threads,
                                 const std::function<bool()>& interrupted,
                                 RowSink& rows) {
  threads = ThreadsFor(paths.size(), threads);
  // A pipe, a terminal or standard input may wait for bytes without end,
  // where only the calling thread could be woken by a signal. (A path that
  // is not there fails at once, wherever it is read.)
  std::vector<std::uint64_t> sizes(paths.size(), 0);
  for (std::size_t i = 0; threads > 1 && i < paths.size(); ++i) {
    if (paths[i] == "-" ||
        (day::Exists(paths[i]) && !day::IsRegularFile(paths[i], sizes[i]))) {
      threads = 1;
    }
  }
  if (threads > 1) {
    bool changed = false;
    std::optional<Failure> failure =
        AtOnce(paths, selection, interrupted).Run(threads, rows, changed);
    if (!changed) return failure;
    rows.Clear();
  }
  return ReadInTurn(paths, selection, interrupted, rows);
}

}  // namespace dayfile_python
