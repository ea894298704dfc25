// SPDX-License-Identifier: MIT
// The page daycat serve answers with is the page's files byte for byte, by
// exact path only.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "daycat/serve/assets.h"

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServeAssets, EachIsItsFileWithItsType) {
  const struct {
    const char* path;
    std::string file;
    const char* type;
  } cases[] = {
      {"/", PAGE_DIR "/index.html", "text/html; charset=utf-8"},
      {"/app.js", PAGE_DIR "/app.js", "text/javascript; charset=utf-8"},
      {"/app.css", PAGE_DIR "/app.css", "text/css; charset=utf-8"},
      {"/dygraph.js", CHART_JS, "text/javascript; charset=utf-8"},
      {"/dygraph.css", CHART_CSS, "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const daycat::Asset* asset = daycat::FindAsset(c.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->path, c.path);
    EXPECT_STREQ(asset->type, c.type);
    const std::string want = FileBytes(c.file);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(asset->data), asset->size),
        want);
  }
}

TEST(ServeAssets, OnlyTheExactPath) {
  for (const char* path :
       {"", "app.js", "/app.js/", "/APP.JS", "/./app.js", "/../app.js",
        "/app.js?x=1", "/index.html", "//", "/app.js%00", "/api/info"}) {
    EXPECT_EQ(daycat::FindAsset(path), nullptr) << path;
  }
  // A path holding a NUL is not the asset its first bytes name.
  EXPECT_EQ(daycat::FindAsset(std::string("/app.js\0x", 9)), nullptr);
}

}  // namespace
