// SPDX-License-Identifier: MIT
// What one call costs, against the floor that every call must pay (open,
// write, close of the day file) and against the usual ways of writing the
// same record: a C++ file stream and a C stdio stream, field by field.
//
// Every variant runs in one scratch folder and starts each run on a fresh
// day file, so file growth favours none of them.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "counting_allocator.h"
#include "library_loader.h"

namespace {

constexpr double k1970 = 2082844800.0;

// The date for a run: one file shared by all threads, or one per thread.
struct Date {
  std::int32_t year, month, day;
  char name[32];
};

Date DateFor(const benchmark::State& state, bool file_per_thread) {
  Date date = {2026, 1, file_per_thread ? 1 + state.thread_index() : 1, {}};
  std::snprintf(date.name, sizeof date.name, "%02d%02d%02d.txt",
                static_cast<int>(date.year % 100), static_cast<int>(date.month),
                static_cast<int>(date.day));
  return date;
}

// Each run starts on a fresh day file. Threads meet at a barrier before the
// first call, so the shared file is gone before anyone writes to it.
void StartRun(benchmark::State& state, const Date& date, bool file_per_thread) {
  if (file_per_thread || state.thread_index() == 0) unlink(date.name);
}

// Reports calls per second and the heap allocations per call of this
// thread's calls (each call counted inside a counting_allocator::Scope).
class RunCounters {
 public:
  RunCounters() : allocations_(counting_allocator::Allocations()) {}
  void Finish(benchmark::State& state) const {
    state.SetItemsProcessed(state.iterations());
    // Averaged over the threads by the framework.
    state.counters["allocs_per_call"] = benchmark::Counter(
        static_cast<double>(counting_allocator::Allocations() - allocations_) /
            static_cast<double>(state.iterations()),
        benchmark::Counter::kAvgThreads);
  }

 private:
  std::uint64_t allocations_;
};

// Runs `call(date, n)` once per iteration on a fresh day file, counting the
// allocations of the calls only.
template <typename Call>
void RunCalls(benchmark::State& state, bool file_per_thread, Call call) {
  const Date date = DateFor(state, file_per_thread);
  StartRun(state, date, file_per_thread);
  RunCounters counters;
  std::int32_t n = 0;
  for (auto _ : state) {
    counting_allocator::Scope count;
    call(date, ++n);
  }
  counters.Finish(state);
}

void BM_Daymark(benchmark::State& state, bool file_per_thread) {
  const auto daymark = testing_support::LoadDaymark();
  RunCalls(state, file_per_thread, [daymark](const Date& d, std::int32_t n) {
    daymark(d.year, d.month, d.day, k1970 + 1.5, n, 1, 0, 0, 0, n, 2, 3, 4);
  });
}

void BM_Dayseal(benchmark::State& state, bool file_per_thread) {
  const auto dayseal = testing_support::LoadDayseal();
  RunCalls(state, file_per_thread, [dayseal](const Date& d, std::int32_t n) {
    dayseal(d.year, d.month, d.day, k1970 + 1.5, n, 2, 3, 4, 5);
  });
}

// The floor: the three system calls every call must make, with a record
// prepared once.
void BM_Floor(benchmark::State& state, bool file_per_thread) {
  unsigned char record[35] = "BON";
  std::memcpy(record + 32, "EON", 3);
  RunCalls(state, file_per_thread, [&record](const Date& d, std::int32_t) {
    const int fd = open(
        d.name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      benchmark::DoNotOptimize(write(fd, record, sizeof record));
      close(fd);
    }
  });
}

// A straightforward C++ stream: the name built with strings, each field
// written as it comes, in host byte order.
template <typename T>
void Put(std::ofstream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void BM_Ofstream(benchmark::State& state) {
  RunCalls(state, false, [](const Date& d, std::int32_t n) {
    auto two = [](int v) {
      return std::to_string(v / 10) + std::to_string(v % 10);
    };
    const std::string name =
        two(d.year % 100) + two(d.month) + two(d.day) + ".txt";
    std::ofstream out(name, std::ios::binary | std::ios::app);
    out.write("BON", 3);
    Put(out, n);
    Put(out, static_cast<std::int64_t>((k1970 + 1.5 - k1970) * 1000.0));
    out.put('A');
    Put(out, n);
    Put(out, std::int32_t{2});
    Put(out, std::int32_t{3});
    Put(out, std::int32_t{4});
    out.write("EON", 3);
  });
}

template <typename T>
void Put(std::FILE* out, T value) {
  std::fwrite(&value, sizeof value, 1, out);
}

void BM_Stdio(benchmark::State& state) {
  RunCalls(state, false, [](const Date& d, std::int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.txt",
                  static_cast<int>(d.year % 100), static_cast<int>(d.month),
                  static_cast<int>(d.day));
    std::FILE* out = std::fopen(name, "ab");
    if (out == nullptr) return;
    std::fwrite("BON", 1, 3, out);
    Put(out, n);
    Put(out, static_cast<std::int64_t>((k1970 + 1.5 - k1970) * 1000.0));
    std::fputc('A', out);
    Put(out, n);
    Put(out, std::int32_t{2});
    Put(out, std::int32_t{3});
    Put(out, std::int32_t{4});
    std::fwrite("EON", 1, 3, out);
    std::fclose(out);
  });
}

// One call per variant on a single thread, then the scaling runs.
BENCHMARK_CAPTURE(BM_Floor, one_file, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Daymark, one_file, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dayseal, one_file, false)->UseRealTime();
BENCHMARK(BM_Ofstream)->UseRealTime();
BENCHMARK(BM_Stdio)->UseRealTime();

#define THREAD_SCALING(fn, file_per_thread, label) \
  BENCHMARK_CAPTURE(fn, label, file_per_thread)    \
      ->ThreadRange(2, 8)                          \
      ->UseRealTime()

THREAD_SCALING(BM_Floor, false, shared_file);
THREAD_SCALING(BM_Daymark, false, shared_file);
THREAD_SCALING(BM_Dayseal, false, shared_file);
THREAD_SCALING(BM_Floor, true, file_per_thread);
THREAD_SCALING(BM_Daymark, true, file_per_thread);
THREAD_SCALING(BM_Dayseal, true, file_per_thread);

void RemoveDayFiles() {
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') unlink(entry->d_name);
    }
    closedir(dir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // All variants write in one scratch folder of their own.
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                    "/dayfile-bench.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr || chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "writers_bench: cannot use a scratch folder %s: %s\n",
                 dir.c_str(), std::strerror(errno));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveDayFiles();
  chdir("/");
  rmdir(dir.c_str());
  return 0;
}
