# SPDX-License-Identifier: MIT
# Warnings on for everything this project compiles. CI adds -Werror through
# CXXFLAGS so that a newer compiler's new warning never breaks a user's build.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion
                      -Wsign-conversion)
endif()
