// SPDX-License-Identifier: MIT
// daycat from the outside: day files written by the real libraries, read
// back in each mode, with exact output, messages and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "daycat_runner.h"
#include "expected_records.h"
#include "library_loader.h"
#include "scratch_dir.h"

namespace {

using testing_support::ClosingBytes;
using testing_support::k1970;
using testing_support::MarkBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

using testing_support::Daycat;
using testing_support::DaycatRun;
using testing_support::Spawn;

constexpr char kCsvHeader[] =
    "file,offset,record,length,number,time_ms,time,kind,"
    "value1,value2,value3,value4,value5\r\n";

// What daycat prints of the files these tests write is committed under
// tests/fixtures/written/, compared byte for byte; with
// DAYCAT_WRITE_EXPECTED set, what it prints now is written there instead.
void ExpectGolden(const std::string& name, const std::string& got) {
  const std::string path = std::string(FIXTURES_DIR) + "/written/" + name;
  if (std::getenv("DAYCAT_WRITE_EXPECTED") != nullptr) WriteFile(path, got);
  EXPECT_EQ(got, ReadFile(path)) << "differs from " << path;
}

class DaycatTest : public testing_support::ScratchDirTest {
 protected:
  // Records with times before 1970, at 1970, far in the future and one that
  // could not be stored, written by the libraries themselves.
  void WriteDay() {
    const auto mark = testing_support::LoadDaymark();
    const auto seal = testing_support::LoadDayseal();
    mark(2026, 1, 5, k1970 - 0.25, 1, 1, 0, 0, 0, 10, -20, 30, -40);
    mark(2026, 1, 5, k1970, 2, 0, 0, 0, 1, 0, 0, 0, 0);
    seal(2026, 1, 5, k1970 + 253402300800.0, 1, 2, 3, 4, -5);
    mark(2026, 1, 5, std::nan(""), 3, 1, 1, 0, 0, 0, 0, 0, 0);
  }
};

TEST_F(DaycatTest, EveryModeShowsWhatTheLibrariesWrote) {
  WriteDay();
  const DaycatRun csv = Daycat({"--csv", "260105.txt"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.err, "");
  ExpectGolden("day.csv", csv.out);

  const DaycatRun json = Daycat({"--json", "260105.txt"});
  EXPECT_EQ(json.status, 0);
  ExpectGolden("day.json", json.out);

  const DaycatRun summary = Daycat({"--summary", "260105.txt"});
  EXPECT_EQ(summary.status, 0);
  ExpectGolden("day.summary", summary.out);

  const DaycatRun check = Daycat({"--check", "260105.txt"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out + check.err, "");

  const DaycatRun table = Daycat({"260105.txt"});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("1969-12-31T23:59:59.750  A"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("(no time)"), std::string::npos) << table.out;

  // Standard input, by default and as "-".
  EXPECT_EQ(Daycat({"--csv"}, "260105.txt").out,
            Daycat({"--csv", "-"}, "260105.txt").out);
  EXPECT_EQ(
      Daycat({"--csv", "-"}, "260105.txt").out.substr(sizeof kCsvHeader - 1, 2),
      "-,");
}

TEST_F(DaycatTest, DamageIsReportedAndReadingGoesOn) {
  const std::string mark = MarkBytes(7, 1500, 'T', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(5, 6, 7, 8, 9, 2000);
  WriteFile("damaged.txt", "hello" + mark + mark.substr(0, 20) + closing +
                               closing.substr(0, 30));
  const DaycatRun csv = Daycat({"--csv", "damaged.txt"});
  EXPECT_EQ(csv.status, 0);
  ExpectGolden("damaged.csv", csv.out);

  const DaycatRun check = Daycat({"--check", "damaged.txt"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  ExpectGolden("damaged.check", check.err);

  const DaycatRun summary = Daycat({"--summary", "damaged.txt"});
  EXPECT_NE(summary.out.find("unrecognised bytes: 25\n"
                             "  incomplete bytes:   30\n"),
            std::string::npos)
      << summary.out;
}

TEST_F(DaycatTest, UnreadableFilesAreNamedAndTheOthersStillRead) {
  WriteDay();
  const DaycatRun run = Daycat({"--check", "missing.txt", "260105.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "daycat: missing.txt: No such file or directory\n");
  const DaycatRun csv = Daycat({"--csv", "missing.txt", "260105.txt"});
  EXPECT_EQ(csv.status, 2);
  EXPECT_NE(csv.out.find("260105.txt,110,mark"), std::string::npos);

  // Messages keep their order with the damage reported before them.
  WriteFile("damaged.txt", "junk" + MarkBytes(1, 0, 'A', 0, 0, 0, 0));
  const DaycatRun ordered = Daycat({"--check", "damaged.txt", "missing.txt"});
  EXPECT_EQ(ordered.status, 2);
  EXPECT_EQ(ordered.err,
            "damaged.txt: offset 0: 4 unrecognised bytes\n"
            "daycat: missing.txt: No such file or directory\n");

  // Usage errors.
  EXPECT_EQ(Daycat({"--csv", "--json"}).status, 2);
  EXPECT_EQ(Daycat({"--no-such-flag"}).status, 2);
  const DaycatRun help = Daycat({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--summary"), std::string::npos);
}

TEST_F(DaycatTest, CsvQuotesFileNamesThatNeedIt) {
  WriteFile("a,b.txt", MarkBytes(1, 0, 'A', 0, 0, 0, 0));
  WriteFile("say \"hi\".txt", MarkBytes(1, 0, 'A', 0, 0, 0, 0));
  const DaycatRun csv = Daycat({"--csv", "a,b.txt", "say \"hi\".txt"});
  EXPECT_EQ(csv.out, std::string(kCsvHeader) +
                         "\"a,b.txt\",0,mark,35,1,0,1970-01-01T00:00:00.000,"
                         "A,0,0,0,0,\r\n"
                         "\"say \"\"hi\"\".txt\",0,mark,35,1,0,"
                         "1970-01-01T00:00:00.000,A,0,0,0,0,\r\n");
  const DaycatRun json = Daycat({"--json", "say \"hi\".txt"});
  EXPECT_EQ(json.out.substr(0, 24), "{\"file\":\"say \\\"hi\\\".txt\"");
}

TEST_F(DaycatTest, AClosedPipeEndsTheRunQuietly) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += MarkBytes(i, i, 'A', i, i, i, i);
  WriteFile("big.txt", big);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The parent may have ignored SIGPIPE; daycat must not depend on it.
    signal(SIGPIPE, SIG_IGN);
    dup2(pipe_fds[1], 1);
    const int err = open("daycat.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(pipe_fds[0]);
    execl(DAYCAT_PATH, DAYCAT_PATH, "--csv", "big.txt", nullptr);
    _exit(127);
  }
  close(pipe_fds[1]);
  char head[100];
  ASSERT_GT(read(pipe_fds[0], head, sizeof head), 0);
  close(pipe_fds[0]);  // like `head` leaving
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << status;
  EXPECT_EQ(ReadFile("daycat.err"), "");
}

TEST_F(DaycatTest, AFileThatShrinksWhileCheckedIsAnErrorNotACrash) {
  // Cut the file short at moments spread over a whole check; however the
  // race falls, daycat ends by itself with a status and says why.
  const std::string record = MarkBytes(1, 0, 'A', 0, 0, 0, 0);
  std::string block;
  for (int i = 0; i < 30000; ++i) block += record;  // about 1 MiB
  auto check_cut_after = [&](std::chrono::microseconds delay, bool cut) {
    {
      std::ofstream out("big.txt", std::ios::binary | std::ios::trunc);
      for (int i = 0; i < 32; ++i) out << block;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open("daycat.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      execl(DAYCAT_PATH, DAYCAT_PATH, "--check", "big.txt", nullptr);
      _exit(127);
    }
    if (cut) {
      std::this_thread::sleep_for(delay);
      EXPECT_EQ(truncate("big.txt", 4096 + 17), 0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      EXPECT_NE(ReadFile("daycat.err").find("big.txt: could not be read whole"),
                std::string::npos);
    }
    return std::chrono::steady_clock::now() - start;
  };
  // Most of a run is starting up; the scan itself is its last few per cent,
  // so the cuts are spread finely around the end of an uncut run.
  const auto whole = check_cut_after({}, false);
  for (int step = 0; step <= 40; ++step) {
    check_cut_after(std::chrono::duration_cast<std::chrono::microseconds>(
                        whole * (20 + step) / 40),
                    true);
  }
}

TEST_F(DaycatTest, CsvAgreesWithAnIndependentPythonDecoder) {
#ifndef PYTHON3_PATH
  GTEST_SKIP() << "no python3 found at configure time";
#else
  // A large day file from the libraries, with damage sprinkled through it.
  const auto mark = testing_support::LoadDaymark();
  const auto seal = testing_support::LoadDayseal();
  std::string junk;
  for (int i = 0; i < 200000; ++i) {
    const double t = k1970 + (i - 100000) * 86400.37;  // centuries both ways
    if (i % 3 == 0) {
      seal(2026, 1, 5, t, i, -i, i * 7, ~i, i ^ 0x0a0d);
    } else {
      mark(2026, 1, 5, t, i, i % 5 == 1, i % 5 == 2, i % 5 == 3, i % 5 == 4, i,
           -i, 10, 13);
    }
    if (i % 9973 == 0) {
      junk = MarkBytes(i, 0, 'A', 0, 0, 0, 0)
                 .substr(0, static_cast<std::size_t>(i % 35));
      int fd = open("260105.txt", O_WRONLY | O_APPEND);
      ASSERT_EQ(write(fd, junk.data(), junk.size()),
                static_cast<ssize_t>(junk.size()));
      close(fd);
    }
  }
  // Then times closer than a second, so that records share their second
  // and cross seconds and 1970 both ways.
  for (int i = 0; i < 6000; ++i) {
    const double t = k1970 + (i % 2 ? 1 : -1) * (i / 2 - 1500) * 0.137;
    mark(2026, 1, 5, t, i, 1, 0, 0, 0, i, -i, 0, 1);
  }
  // The no-time value lies in the same second as the lowest times: a record
  // without a time right after one of them shows no time text at all.
  {
    constexpr std::int64_t kNoTime = INT64_MIN;
    std::string lowest;
    for (const std::int64_t t :
         {kNoTime + 191, kNoTime + 999, kNoTime + 1000}) {
      lowest += MarkBytes(1, t, 'A', 0, 0, 0, 0) +
                MarkBytes(2, kNoTime, 'B', 0, 0, 0, 0) +
                ClosingBytes(1, 2, 3, 4, 5, t) +
                ClosingBytes(1, 2, 3, 4, 5, kNoTime);
    }
    std::ofstream("260105.txt", std::ios::app | std::ios::binary) << lowest;
  }
  ASSERT_EQ(Spawn({DAYCAT_PATH, "--csv", "260105.txt"}, "/dev/null",
                  "daycat.csv", "daycat.err"),
            0);
  ASSERT_EQ(Spawn({PYTHON3_PATH, PEER_PATH, "260105.txt"}, "/dev/null",
                  "peer.csv", "peer.err"),
            0)
      << ReadFile("peer.err");
  const std::string ours = ReadFile("daycat.csv");
  const std::string theirs = ReadFile("peer.csv");
  EXPECT_GT(ours.size(), 200000u * 60);
  EXPECT_TRUE(ours == theirs) << "daycat and the Python decoder disagree";
#endif
}

TEST_F(DaycatTest, FileNamesCannotForgeLinesOrReachTheTerminal) {
  // Each file: damage, then a record.
  const std::string bytes = "junk" + MarkBytes(1, 0, 'A', 0, 0, 0, 0);
  const std::vector<std::string> names = {
      "x\n261222.txt: offset 0: 99 unrecognised bytes\ny",
      "e\x1b[31mred.txt",
      "del\x7f.txt",
      "\xff\xfe.txt",
      "c1\xc2\x9b.txt",
      "back\\slash.txt",
      "rlo\xe2\x80\xaetxt.exe",
      "ls\xe2\x80\xa8ps\xe2\x80\xa9"
      "fsi\xe2\x81\xa8"
      "alm\xd8\x9c.txt",
      "ok-\xc3\xa9t\xc3\xa9.txt"};
  for (const std::string& name : names) WriteFile(name, bytes);
  auto lines = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  auto no_control_bytes = [](const std::string& text) {
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\n') || u == 0x7f) return false;
    }
    return true;
  };
  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), names.begin(), names.end());
  const DaycatRun check = Daycat(args);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(lines(check.err), names.size()) << check.err;
  EXPECT_TRUE(no_control_bytes(check.err)) << check.err;
  EXPECT_NE(check.err.find("x\\n261222.txt: offset 0: 99 unrecognised bytes"
                           "\\ny: offset 0: 4 unrecognised bytes\n"),
            std::string::npos)
      << check.err;
  EXPECT_NE(check.err.find("\\xff\\xfe.txt: offset 0"), std::string::npos);
  EXPECT_NE(check.err.find("e\\x1b[31mred.txt"), std::string::npos);
  EXPECT_NE(check.err.find("c1\\xc2\\x9b.txt"), std::string::npos);
  EXPECT_NE(check.err.find("rlo\\xe2\\x80\\xaetxt.exe"), std::string::npos);
  EXPECT_NE(check.err.find("ls\\xe2\\x80\\xa8ps\\xe2\\x80\\xa9fsi\\xe2\\x81"
                           "\\xa8alm\\xd8\\x9c.txt"),
            std::string::npos)
      << check.err;
  EXPECT_NE(check.err.find("ok-\xc3\xa9t\xc3\xa9.txt"), std::string::npos);

  for (const char* mode : {"--summary", "--table"}) {
    std::vector<std::string> mode_args = {mode};
    if (std::string(mode) == "--table") mode_args.clear();
    mode_args.insert(mode_args.end(), names.begin(), names.end());
    const DaycatRun run = Daycat(mode_args);
    EXPECT_EQ(run.status, 0) << mode;
    EXPECT_TRUE(no_control_bytes(run.out)) << mode;
    const std::size_t per_file = std::string(mode) == "--summary" ? 7 : 4;
    // The table's files are apart by a blank line; the summary ends with
    // a total.
    EXPECT_EQ(lines(run.out),
              names.size() * per_file + (per_file == 4 ? names.size() - 1 : 7))
        << run.out;
  }

  // Messages too.
  const DaycatRun missing = Daycat({"gone\n\x1b.txt"});
  EXPECT_EQ(missing.err,
            "daycat: gone\\n\\x1b.txt: No such file or directory\n");
  const DaycatRun usage = Daycat({"--since", "x\ny"});
  EXPECT_EQ(lines(usage.err), 2u) << usage.err;

#ifdef PYTHON3_PATH
  // CSV and JSON parse back to the names (JSON: invalid UTF-8 as U+FFFD).
  std::vector<std::string> csv_args = {DAYCAT_PATH, "--csv"};
  csv_args.insert(csv_args.end(), names.begin(), names.end());
  ASSERT_EQ(Spawn(csv_args, "/dev/null", "out.csv", "err.txt"), 0);
  std::vector<std::string> json_args = {DAYCAT_PATH, "--json"};
  json_args.insert(json_args.end(), names.begin(), names.end());
  ASSERT_EQ(Spawn(json_args, "/dev/null", "out.json", "err.txt"), 0);
  std::string expected_names;
  for (const std::string& name : names) expected_names += name + '\0';
  WriteFile("names.bin", expected_names);
  WriteFile("parse.py", R"(
import csv, json, sys
names = [n for n in open("names.bin", "rb").read().split(b"\0") if n]
with open("out.csv", newline="", encoding="utf-8", errors="surrogateescape") as f:
    rows = list(csv.reader(f))
assert rows[0][0] == "file", rows[0]
got = [r[0].encode("utf-8", "surrogateescape") for r in rows[1:]]
assert got == [n for n in names for _ in (0, 1)], got
with open("out.json", "rb") as f:
    objects = [json.loads(line.decode("utf-8")) for line in f]
want = [n.decode("utf-8", "replace") for n in names for _ in (0, 1)]
assert [o["file"] for o in objects] == want, [o["file"] for o in objects]
print("ok")
)");
  ASSERT_EQ(Spawn({PYTHON3_PATH, "parse.py"}, "/dev/null", "py.out", "py.err"),
            0)
      << ReadFile("py.err");
  EXPECT_EQ(ReadFile("py.out"), "ok\n");
#endif
}

TEST_F(DaycatTest, StandardInputIsReadFromWhereItStandsInEveryMode) {
  // Four bytes of something else, then two records: with standard input
  // standing past the four bytes, every mode sees only the records, at
  // offsets counted from there.
  WriteFile("in.txt", "junk" + MarkBytes(1, 0, 'A', 0, 0, 0, 0) +
                          ClosingBytes(1, 2, 3, 4, 5, 1000));
  const DaycatRun csv = Daycat({"--csv", "--no-header"}, "in.txt", 4);
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.find("-,0,mark,35,"), 0u) << csv.out;
  EXPECT_NE(csv.out.find("\n-,35,closing,40,"), std::string::npos) << csv.out;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check"},
                                             {"--check", "-n", "1"}}) {
    const DaycatRun check = Daycat(args, "in.txt", 4);
    EXPECT_EQ(check.status, 0) << args.back() << ": " << check.err;
  }
  const DaycatRun summary = Daycat({"--summary"}, "in.txt", 4);
  EXPECT_NE(summary.out.find("unrecognised bytes: 0\n"), std::string::npos)
      << summary.out;
  const DaycatRun last =
      Daycat({"--csv", "--no-header", "-n", "1"}, "in.txt", 4);
  EXPECT_EQ(last.out.find("-,35,closing,40,"), 0u) << last.out;
}

TEST_F(DaycatTest, NoFileIsStandardInputOnlyWhenItCarriesData) {
  // A damaged folder, and standard input as cron, ssh and $(...) leave it
  // (/dev/null, a device) or as a pipe or a file gives it.
  WriteFile("260105.txt", MarkBytes(1, 0, 'A', 0, 0, 0, 0) + "junk");
  WriteFile("whole.txt", MarkBytes(1, 0, 'A', 0, 0, 0, 0));
  struct Case {
    std::vector<std::string> args;
    const char* input;
    int status;
    const char* damage;  // the message of what was read, if damaged
  };
  const Case cases[] = {
      {{"--check"}, "/dev/null", 1, "260105.txt: offset 35: 4 unrecognised"},
      {{"--check", "-"}, "/dev/null", 0, ""},
      {{"--check"}, "whole.txt", 0, ""},
      {{"--check"}, "260105.txt", 1, "-: offset 35: 4 unrecognised"},
  };
  for (const Case& c : cases) {
    const DaycatRun run = Daycat(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << c.input << ": " << run.err;
    EXPECT_NE(run.err.find(c.damage), std::string::npos) << run.err;
    if (*c.damage == '\0') {
      EXPECT_EQ(run.err, "");
    }
  }
  const std::string piped =
      std::string("cat whole.txt | ") + DAYCAT_PATH + " --csv --no-header";
  ASSERT_EQ(Spawn({"/bin/sh", "-c", piped}, "/dev/null", "out.csv", "err.txt"),
            0)
      << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("out.csv").find("-,0,mark,"), 0u) << ReadFile("out.csv");
}

TEST_F(DaycatTest, TheLastEntriesTakeNoMemoryForEachEntry) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs the address space";
#endif
  // 2,000,000 records, of which the last 1,500,000 are asked for: held in
  // memory they would take far more than the 64 MiB daycat may have here.
  {
    std::string records;
    for (int i = 0; i < 1000; ++i) records += MarkBytes(i, i, 'A', 0, 0, 0, 0);
    std::ofstream file("big.txt", std::ios::binary);
    for (int i = 0; i < 2000; ++i) file << records;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit = {64 << 20, 64 << 20};
    setrlimit(RLIMIT_AS, &limit);
    const int out = open("last.csv", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execl(DAYCAT_PATH, DAYCAT_PATH, "--csv", "--no-header", "-n", "1500000",
          "big.txt", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = ReadFile("last.csv");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1500000);
  EXPECT_EQ(out.find("big.txt,17500000,mark,35,0,"), 0u) << out.substr(0, 80);
}

TEST_F(DaycatTest, ErrorsComeInTheOrderOfTheCommandLine) {
  // A file and a folder that cannot be read (by nobody, where the tests run
  // as root): each is said where it was named.
  ASSERT_EQ(mkdir("folder", 0), 0);
  WriteFile("first.txt", "");
  ASSERT_EQ(chmod("first.txt", 0), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open("daycat.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    close(err);
    if (getuid() == 0 && setuid(65534) != 0) _exit(126);
    execl(DAYCAT_PATH, DAYCAT_PATH, "first.txt", "folder", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) {
    GTEST_SKIP() << "daycat cannot be run as nobody from here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(ReadFile("daycat.err"),
            "daycat: first.txt: Permission denied\n"
            "daycat: folder: Permission denied\n");
}

}  // namespace
