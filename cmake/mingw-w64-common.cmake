# SPDX-License-Identifier: MIT
# Shared by the MinGW-w64 toolchain files; they set DAYFILE_MINGW_TRIPLE.
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model
# lacks. The DLLs use no threads, so they import nothing for it.
set(CMAKE_C_COMPILER ${DAYFILE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAYFILE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DAYFILE_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DAYFILE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows programs built here run under Wine (one wine for both widths).
find_program(DAYFILE_WINE wine)
if(DAYFILE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DAYFILE_WINE})
endif()
