// SPDX-License-Identifier: MIT
// The page's files, embedded in daycat when it is built: looked up by the
// path a request names ("/", "/app.js"), never read from disk.
#ifndef DAYCAT_SERVE_ASSETS_H_
#define DAYCAT_SERVE_ASSETS_H_

#include <cstddef>
#include <string>

namespace daycat {

struct Asset {
  const char* path;  // "/", "/app.js", ...
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

// Null where no embedded file has that path.
const Asset* FindAsset(const std::string& path);

}  // namespace daycat

#endif  // DAYCAT_SERVE_ASSETS_H_
