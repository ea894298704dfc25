# SPDX-License-Identifier: MIT
# A cross-build for Windows uses the build machine's CLI11 and fmt, both
# header-only: their headers are searched after the cross compiler's own
# (-idirafter), so no header of the build machine's C library is ever taken.
set(CLI11_FOUND FALSE)
set(fmt_FOUND FALSE)
foreach(dir /usr/include)
  if(EXISTS ${dir}/CLI/CLI.hpp AND EXISTS ${dir}/fmt/format.h)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    target_compile_options(CLI11::CLI11 INTERFACE -idirafter ${dir})
    add_library(fmt::fmt-header-only INTERFACE IMPORTED)
    target_compile_options(fmt::fmt-header-only INTERFACE -idirafter ${dir})
    target_compile_definitions(fmt::fmt-header-only INTERFACE FMT_HEADER_ONLY=1)
    set(CLI11_FOUND TRUE)
    set(fmt_FOUND TRUE)
  endif()
endforeach()
