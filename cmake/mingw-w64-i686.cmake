# SPDX-License-Identifier: MIT
# Cross-build for 32-bit Windows with MinGW-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DAYFILE_MINGW_TRIPLE i686-w64-mingw32)
# The stored time is defined in IEEE double arithmetic. The x87 unit would
# keep extended precision between steps, so use SSE2 as x86-64 does.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
