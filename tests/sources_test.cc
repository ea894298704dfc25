// SPDX-License-Identifier: MIT
// What named inputs stand for: files, folders, patterns and standard input
// become day files in order, each with its host.
#include "reader/sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/input.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

// One source as "path host", or "path !message" for an error said in place.
std::vector<std::string> Shown(const std::vector<day::Source>& sources) {
  std::vector<std::string> shown;
  for (const day::Source& source : sources) {
    shown.push_back(
        source.path + " " +
        (source.status.ok() ? source.host : "!" + source.status.message()));
  }
  return shown;
}

class SourcesTest : public testing_support::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    for (const char* dir : {"srv/host1", "srv/host2", "srv/quiet",
                            "srv/.hidden", "srv/host3.d"}) {
      fs::create_directories(dir);
    }
    for (const char* file :
         {"srv/host1/261201.txt", "srv/host1/261202.txt", "srv/host1/notes.md",
          "srv/host2/261201.txt", "srv/quiet/notes.md",
          "srv/.hidden/261201.txt", "srv/host3.d/261130.txt", "srv/loose.txt",
          "261203.txt", "odd[1].txt"}) {
      WriteFile(file, "");
    }
    here_ = fs::current_path().filename().string();
  }
  std::string here_;
};

TEST_F(SourcesTest, InputsBecomeDayFilesInOrderWithTheirHosts) {
  const std::string none = "!no day files";
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> expected;  // "HERE" is the scratch folder's name
  };
  const Case cases[] = {
      // A folder: its day files in name order, other names left out.
      {{"srv/host1"},
       {"srv/host1/261201.txt host1", "srv/host1/261202.txt host1"}},
      {{"srv/host1/"},
       {"srv/host1/261201.txt host1", "srv/host1/261202.txt host1"}},
      {{"srv/quiet"}, {"srv/quiet " + none}},
      // A file is itself, whatever its name; so is a name not there.
      {{"srv/host1/notes.md"}, {"srv/host1/notes.md host1"}},
      {{"261203.txt"}, {"261203.txt HERE"}},
      {{"./261203.txt"}, {"./261203.txt HERE"}},
      {{"srv/host1/../host2/261201.txt"},
       {"srv/host1/../host2/261201.txt host2"}},
      {{"srv/host1/./261201.txt"}, {"srv/host1/./261201.txt host1"}},
      {{"missing.txt"}, {"missing.txt HERE"}},
      {{"-"}, {"- "}},
      // A name that is there is not a pattern.
      {{"odd[1].txt"}, {"odd[1].txt HERE"}},
      // Patterns, in any component; matched folders give their day files,
      // those holding none are passed over, hidden names need a ".".
      {{"srv/*/"},
       {"srv/host1/261201.txt host1", "srv/host1/261202.txt host1",
        "srv/host2/261201.txt host2", "srv/host3.d/261130.txt host3.d"}},
      {{"srv/*"},
       {"srv/host1/261201.txt host1", "srv/host1/261202.txt host1",
        "srv/host2/261201.txt host2", "srv/host3.d/261130.txt host3.d",
        "srv/loose.txt srv"}},
      {{"srv/host?/2612*.txt"},
       {"srv/host1/261201.txt host1", "srv/host1/261202.txt host1",
        "srv/host2/261201.txt host2"}},
      {{"srv/host[12]/261201.txt"},
       {"srv/host1/261201.txt host1", "srv/host2/261201.txt host2"}},
      {{"srv/host[!1]*/*.txt"},
       {"srv/host2/261201.txt host2", "srv/host3.d/261130.txt host3.d"}},
      {{"srv/.*/"}, {"srv/.hidden/261201.txt .hidden"}},
      {{"s?v/host1/*.md"}, {"srv/host1/notes.md host1"}},
      {{"*.txt"}, {"261203.txt HERE", "odd[1].txt HERE"}},
      // A pattern that gives nothing is said in its place.
      {{"srv/nothing*"}, {"srv/nothing* " + none}},
      {{"srv/quiet*"}, {"srv/quiet* " + none}},
      {{"srv/loose.txt*/"}, {"srv/loose.txt*/ " + none}},
      {{"srv/none/*.txt"}, {"srv/none/*.txt " + none}},
      // Inputs in the order given.
      {{"srv/host2", "srv/quiet", "261203.txt", "srv/h*2/"},
       {"srv/host2/261201.txt host2", "srv/quiet " + none, "261203.txt HERE",
        "srv/host2/261201.txt host2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.expected;
    for (std::string& line : expected) {
      const std::string::size_type at = line.find("HERE");
      if (at != std::string::npos) line.replace(at, 4, here_);
    }
    EXPECT_EQ(Shown(day::ExpandSources(c.inputs)), expected)
        << "inputs: " << testing::PrintToString(c.inputs);
  }
}

TEST_F(SourcesTest, AnErrorOfAMissingSourceIsENOENT) {
  const std::vector<day::Source> sources = day::ExpandSources({"srv/x*"});
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].status.code(), ENOENT);
}

TEST_F(SourcesTest, AFolderAPatternCannotListIsSaidInItsPlace) {
  // A link to itself is matched by name, and cannot be listed.
  fs::create_directory_symlink("loop", "srv/loop");
  const std::string loops = "!" + day::ErrnoStatus(ELOOP).message();
  EXPECT_EQ(Shown(day::ExpandSources({"srv/loo?/*.txt", "srv/host2"})),
            (std::vector<std::string>{"srv/loop " + loops,
                                      "srv/host2/261201.txt host2"}));
}

TEST_F(SourcesTest, AFolderNamedOrMatchedThatCannotBeReadIsSaidInItsPlace) {
  fs::create_directories("srv/locked");
  WriteFile("srv/locked/261201.txt", "");
  ASSERT_EQ(chmod("srv/locked", 0), 0);
  std::vector<std::string> names;
  if (day::ListNames("srv/locked", names).ok()) {
    chmod("srv/locked", 0755);
    GTEST_SKIP() << "folders can be listed without leave here (root)";
  }
  const std::string denied = "!" + day::ErrnoStatus(EACCES).message();
  EXPECT_EQ(Shown(day::ExpandSources({"srv/locked", "srv/lock*/"})),
            (std::vector<std::string>{"srv/locked " + denied,
                                      "srv/locked " + denied}));
  chmod("srv/locked", 0755);
}

TEST(PatternTest, MatchesWholeNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "abc", true},
      {"*", "", true},
      {"*", ".abc", false},
      {".*", ".abc", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"?", "\xC3\xA9", true},  // one character
      {"??", "\xC3\xA9", false},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[", "[", true},  // no set: itself
      {"a[b", "a[b", true},
      {"*.txt", "261201.txt", true},
      {"*.txt", "261201.txt.bak", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*a*a", "aaaa", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"x", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day::MatchesPattern(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
  EXPECT_TRUE(day::HoldsPattern("a[b]"));
  EXPECT_TRUE(day::HoldsPattern("a?"));
  EXPECT_FALSE(day::HoldsPattern("a[b"));
  EXPECT_FALSE(day::HoldsPattern("abc"));
}

}  // namespace
