// SPDX-License-Identifier: MIT
// Each test runs in a fresh working directory of its own, since the writers
// always write into the current working directory.
#ifndef TESTS_SCRATCH_DIR_H_
#define TESTS_SCRATCH_DIR_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// Whole content of a file, or "<missing>" when it cannot be read.
inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// Names in a directory, sorted.
inline std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    home_ = fs::current_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && scratch_.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() /
                                 ("dayfile-test." + std::to_string(random()));
      if (fs::create_directory(candidate, error)) scratch_ = candidate;
    }
    ASSERT_FALSE(scratch_.empty()) << "cannot make a scratch folder";
    fs::current_path(scratch_, error);
    ASSERT_FALSE(error) << error.message();
  }

  void TearDown() override {
    std::error_code error;
    if (!home_.empty()) fs::current_path(home_, error);
    if (!scratch_.empty()) fs::remove_all(scratch_, error);
  }

  std::string scratch() const { return scratch_.string(); }

 private:
  fs::path home_;
  fs::path scratch_;
};

}  // namespace testing_support

#endif  // TESTS_SCRATCH_DIR_H_
