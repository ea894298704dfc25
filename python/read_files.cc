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
bool ReadOne(day::Reader& reader, const std::string& path,
             const day::Selection& selection, const day::ReadOptions& options,
             RowSink& rows, std::optional<Failure>& failure,
             std::size_t index) {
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

// Appends each file's rows of one table to `all`, the files copied at once
// by `threads` threads, each file's rows freed once copied.
template <typename Row>
void Gather(std::vector<std::unique_ptr<RowSink>>& files,
            Rows<Row> RowSink::*table, unsigned threads, Rows<Row>& all) {
  std::vector<std::size_t> start(files.size() + 1, 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    start[i + 1] = start[i] + ((*files[i]).*table).size();
  }
  Row* out = all.Allocate(start.back());
  ForEachPart(files.size(), threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Rows<Row>& rows = (*files[i]).*table;
      if (rows.size() != 0) {
        std::memcpy(out + start[i], rows.data(), rows.size() * sizeof(Row));
      }
      rows.Clear();
    }
  });
}

std::optional<Failure> ReadAtOnce(const std::vector<std::string>& paths,
                                  const day::Selection& selection,
                                  unsigned threads,
                                  const std::function<bool()>& interrupted,
                                  RowSink& rows) {
  const std::size_t count = paths.size();
  std::vector<std::unique_ptr<RowSink>> files(count);
  std::vector<std::optional<Failure>> failures(count);
  std::atomic<std::size_t> next{0};
  // No file after the first that failed is begun: its rows would be
  // thrown away.
  std::atomic<std::size_t> first_failed{count};
  std::atomic<bool> stop{false};

  std::mutex mutex;
  std::condition_variable done;
  unsigned running = threads;
  auto work = [&] {
    day::ReadOptions options;
    options.stop = [&stop] { return stop.load(std::memory_order_relaxed); };
    day::Reader reader;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || i > first_failed.load() || stop.load()) break;
      try {
        files[i] = std::make_unique<RowSink>();
      } catch (const std::bad_alloc&) {
        failures[i] = Failure{Failure::Why::kMemory, {}, i};
      }
      if (files[i]) {
        files[i]->file = static_cast<std::uint32_t>(i);
        ReadOne(reader, paths[i], selection, options, *files[i], failures[i],
                i);
      }
      if (failures[i]) {
        std::size_t seen = first_failed.load();
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) done.notify_all();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  {
    // This thread watches for an interruption while the pool works.
    std::unique_lock<std::mutex> lock(mutex);
    while (running != 0) {
      if (done.wait_for(lock, std::chrono::milliseconds(20)) ==
          std::cv_status::timeout) {
        lock.unlock();
        if (interrupted()) stop = true;
        lock.lock();
      }
    }
  }
  for (std::thread& thread : pool) thread.join();

  if (stop) return Failure{Failure::Why::kInterrupted, {}, 0};
  if (first_failed < count) return failures[first_failed];
  try {
    Gather(files, &RowSink::marks, threads, rows.marks);
    Gather(files, &RowSink::closings, threads, rows.closings);
    Gather(files, &RowSink::damage, threads, rows.damage);
  } catch (const std::bad_alloc&) {
    return Failure{Failure::Why::kMemory, {}, count};
  }
  return std::nullopt;
}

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
  for (std::size_t i = 0; threads > 1 && i < paths.size(); ++i) {
    std::uint64_t size = 0;
    if (paths[i] == "-" ||
        (day::Exists(paths[i]) && !day::IsRegularFile(paths[i], size))) {
      threads = 1;
    }
  }
  if (threads == 1) return ReadInTurn(paths, selection, interrupted, rows);
  return ReadAtOnce(paths, selection, threads, interrupted, rows);
}

}  // namespace dayfile_python
