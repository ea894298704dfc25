// daycat: reads day files and shows their records as a table, CSV, JSON
// Lines or a summary, or checks them for damage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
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

// Large blocks keep the number of reads, not the scanning, from setting the
// pace; the undecided tail of each block is carried into the next.
constexpr std::size_t kBlockSize = 1 << 20;

void ReportReadError(const std::string& name, int error) {
  std::fprintf(stderr, "daycat: %s: %s\n", name.c_str(), std::strerror(error));
}

// Streams one file through the format. False if it could not be read whole;
// what was read before the failure has been shown.
bool CatFile(const std::string& name, std::vector<std::uint8_t>& buffer,
             daycat::Format& format) {
  const bool is_stdin = name == "-";
  const int fd = is_stdin ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ReportReadError(name, errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ReportReadError(name, EISDIR);  // before anything is shown for it
    if (!is_stdin) close(fd);
    return false;
  }
  if (!is_stdin) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  format.BeginFile(name);
  dayfile::RecordScanner scanner;
  auto sink = [&format](const dayfile::Entry& entry) { format.Add(entry); };
  std::size_t pending = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer.data() + pending, buffer.size() - pending);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportReadError(name, errno);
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
    for (const std::string& name : files) {
      if (!CatFile(name, buffer, *format)) {
        // Keep the order of what was shown and what failed.
        out.Flush();
        err.Flush();
        all_read = false;
      }
    }
    if (!all_read) {
      status = kTrouble;
    } else if (format->found_damage()) {
      status = kDamaged;
    }
  }
  return status;
}
