# SPDX-License-Identifier: MIT
# A cross-build for Windows uses the build machine's fmt, header-only: its
# headers are searched after the cross compiler's own (-idirafter), so no
# header of the build machine's C library is ever taken.
set(fmt_FOUND FALSE)
foreach(dir /usr/include)
  if(EXISTS ${dir}/fmt/format.h)
    add_library(fmt::fmt-header-only INTERFACE IMPORTED)
    target_compile_options(fmt::fmt-header-only INTERFACE -idirafter ${dir})
    target_compile_definitions(fmt::fmt-header-only INTERFACE FMT_HEADER_ONLY=1)
    set(fmt_FOUND TRUE)
  endif()
endforeach()

# Boost.Beast and Boost.Asio, header-only, from a folder that holds only a
# link to the build machine's boost/: nothing else of /usr/include is seen.
if(EXISTS /usr/include/boost/beast.hpp)
  set(host_boost ${CMAKE_BINARY_DIR}/host-boost)
  file(MAKE_DIRECTORY ${host_boost})
  if(NOT EXISTS ${host_boost}/boost)
    file(CREATE_LINK /usr/include/boost ${host_boost}/boost SYMBOLIC)
  endif()
  add_library(daycat_boost INTERFACE IMPORTED)
  target_include_directories(daycat_boost SYSTEM INTERFACE ${host_boost})
  target_link_libraries(daycat_boost INTERFACE ws2_32 mswsock)
endif()
