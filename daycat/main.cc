// daycat: reads day files and shows their records as a table, CSV, JSON
// Lines or a summary, or checks them for damage.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats.h"
#include "output.h"
#include "record_reader.h"

namespace {

constexpr int kClean = 0;
constexpr int kDamaged = 1;  // --check found unrecognised bytes
constexpr int kTrouble = 2;  // usage error, or a file could not be read

// Blocks large enough that reads cost little, small enough to stay in the
// cache between the read that fills them and the scan; the undecided tail
// of each block is carried into the next.
constexpr std::size_t kBlockSize = 1 << 17;
constexpr std::size_t kWindowSize = std::size_t{16} << 20;

// Says what could not be read, after everything shown before it, so that
// the message stands where the failure happened.
void ReportReadError(daycat::Output& out, daycat::Output& err,
                     const std::string& name, const char* reason) {
  out.Flush();
  err.Flush();
  std::fprintf(stderr, "daycat: %s: %s\n", name.c_str(), reason);
}

// A mapped page that can no longer be read, because the file shrank while
// it was being read or the device failed, raises SIGBUS. During a mapped scan
// that ends the scan of the file with an error, not the process.
sigjmp_buf bus_error_exit;
volatile std::sig_atomic_t in_mapped_scan = 0;

extern "C" void OnBusError(int signal_number) {
  if (in_mapped_scan) siglongjmp(bus_error_exit, 1);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Kept out of line: a function that calls sigsetjmp is compiled without
// most optimisations, and the scan is the hot loop.
template <typename Sink>
[[gnu::noinline]] std::size_t ScanBlock(const std::uint8_t* bytes,
                                        std::size_t size,
                                        dayfile::RecordScanner& scanner,
                                        Sink& sink) {
  return scanner.Scan(bytes, size, /*at_end=*/false, sink);
}

// Scans one mapped window into `used`; false if a bus error cut it short.
template <typename Sink>
bool ScanWindow(const std::uint8_t* bytes, std::size_t size,
                dayfile::RecordScanner& scanner, Sink& sink,
                std::size_t& used) {
  if (sigsetjmp(bus_error_exit, 1) != 0) {
    in_mapped_scan = 0;
    return false;
  }
  in_mapped_scan = 1;
  used = ScanBlock(bytes, size, scanner, sink);
  in_mapped_scan = 0;
  return true;
}

// A regular file is scanned where it lies in the page cache, one mapped
// window at a time, which spares copying it out; memory stays bounded by the
// window. Only for formats that ignore records: no entry is being shown when
// a bus error cuts a scan short. Leaves the file offset at the first byte not
// yet decided, for the block reader to go on from; only the size seen at
// open is mapped, so bytes appended meanwhile are read, not mapped. False if
// the file could not be read whole.
template <typename Sink>
bool ScanMapped(int fd, std::uint64_t size, dayfile::RecordScanner& scanner,
                Sink& sink) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::uint64_t done = 0;
  while (size - done > dayfile::RecordScanner::kMaxPending) {
    const std::uint64_t start = done - done % page;
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(kWindowSize, size - start));
    void* const window = mmap(nullptr, length, PROT_READ,
                              MAP_PRIVATE | MAP_POPULATE, fd,
                              static_cast<off_t>(start));
    if (window == MAP_FAILED) break;  // the block reader takes over
    const auto* bytes = static_cast<const std::uint8_t*>(window);
    const std::size_t skip = static_cast<std::size_t>(done - start);
    std::size_t used = 0;
    const bool whole =
        ScanWindow(bytes + skip, length - skip, scanner, sink, used);
    munmap(window, length);
    if (!whole) return false;
    done += used;
  }
  lseek(fd, static_cast<off_t>(done), SEEK_SET);
  return true;
}

// Streams one file through the format, entries through `sink`. False if it
// could not be read whole; what was read before the failure has been shown.
template <typename Sink>
bool CatFile(const std::string& name, std::vector<std::uint8_t>& buffer,
             daycat::Format& format, daycat::Output& out, daycat::Output& err,
             Sink sink) {
  const bool is_stdin = name == "-";
  const int fd = is_stdin ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ReportReadError(out, err, name, std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // Said before anything is shown for it.
    ReportReadError(out, err, name, std::strerror(EISDIR));
    if (!is_stdin) close(fd);
    return false;
  }
  format.BeginFile(name);
  dayfile::RecordScanner scanner;
  if (!is_stdin && S_ISREG(st.st_mode) && !format.wants_records() &&
      !ScanMapped(fd, static_cast<std::uint64_t>(st.st_size), scanner, sink)) {
    ReportReadError(out, err, name,
                    "could not be read whole: it shrank while being read, or "
                    "the device failed");
    format.EndFile();
    close(fd);
    return false;
  }
  // Pipes, and whatever the mapping left (an undecided tail, bytes appended
  // since the file was opened), are read in blocks.
  std::size_t pending = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer.data() + pending, buffer.size() - pending);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportReadError(out, err, name, std::strerror(errno));
      ok = false;
    }
    if (n <= 0) {
      scanner.Scan(buffer.data(), pending, /*at_end=*/true, sink);
      break;
    }
    const std::size_t size = pending + static_cast<std::size_t>(n);
    const std::size_t used = scanner.Scan(buffer.data(), size, false, sink);
    pending = size - used;
    std::memmove(buffer.data(), buffer.data() + used, pending);
  }
  format.EndFile();
  if (!is_stdin) close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe (daycat ... | head) ends the run quietly, whatever
  // disposition the parent left us.
  std::signal(SIGPIPE, SIG_DFL);
  struct sigaction on_bus_error = {};
  on_bus_error.sa_handler = OnBusError;
  sigemptyset(&on_bus_error.sa_mask);
  sigaction(SIGBUS, &on_bus_error, nullptr);

  CLI::App app{"Reads day files and shows their mark and closing records.\n"
               "With no FILE, or when FILE is -, reads standard input.",
               "daycat"};
  app.set_version_flag("--version", "daycat " DAYCAT_VERSION);
  bool csv = false, json = false, summary = false, check = false;
  auto* modes = app.add_option_group("Modes", "at most one; default: a table");
  modes->add_flag("--csv", csv, "CSV (RFC 4180) with a header line");
  modes->add_flag("--json", json, "JSON Lines, one object per entry");
  modes->add_flag("--summary", summary, "counts and times per file");
  modes->add_flag("--check", check,
                  "print nothing for whole files; report unrecognised bytes "
                  "on standard error and exit 1");
  modes->require_option(0, 1);
  std::vector<std::string> files;
  app.add_option("FILE", files, "day files to read");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kTrouble;
  }
  if (files.empty()) files.push_back("-");

  const daycat::Mode mode = csv       ? daycat::Mode::kCsv
                            : json    ? daycat::Mode::kJson
                            : summary ? daycat::Mode::kSummary
                            : check   ? daycat::Mode::kCheck
                                      : daycat::Mode::kTable;
  int status = kClean;
  {
    daycat::Output out(STDOUT_FILENO, "standard output");
    daycat::Output err(STDERR_FILENO, "standard error");
    const std::unique_ptr<daycat::Format> format =
        daycat::MakeFormat(mode, out, err);
    std::vector<std::uint8_t> buffer(kBlockSize +
                                     dayfile::RecordScanner::kMaxPending);
    bool all_read = true;
    auto every_entry = [&format](const dayfile::Entry& entry) {
      format->Add(entry);
    };
    // Known at compile time to skip records, so the scan of a whole file
    // does no per-record work beyond framing.
    auto damage_only = [&format](const dayfile::Entry& entry) {
      if (entry.kind == dayfile::Entry::Kind::kUnrecognised) format->Add(entry);
    };
    for (const std::string& name : files) {
      const bool read =
          format->wants_records()
              ? CatFile(name, buffer, *format, out, err, every_entry)
              : CatFile(name, buffer, *format, out, err, damage_only);
      if (!read) all_read = false;
    }
    if (!all_read) {
      status = kTrouble;
    } else if (format->found_damage()) {
      status = kDamaged;
    }
  }
  return status;
}
