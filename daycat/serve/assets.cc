// SPDX-License-Identifier: MIT
#include "daycat/serve/assets.h"

namespace daycat {

// Made at build time from the page's files (cmake/EmbedFiles.cmake).
extern const Asset kAssets[];
extern const std::size_t kAssetCount;

const Asset* FindAsset(const std::string& path) {
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    if (path == kAssets[i].path) return &kAssets[i];
  }
  return nullptr;
}

}  // namespace daycat
