# SPDX-License-Identifier: MIT
# What a host loads: a library that defines exactly one dynamic symbol, needs
# nothing but the C library, and imports only the calls of one append.
#   cmake -DLIBRARY=<file> -DSYMBOL=<name> -DNM=<nm> -DREADELF=<readelf>
#         -P check_library.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var LIBRARY SYMBOL NM READELF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_library: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols
                        ${LIBRARY}
                OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(STRIP "${defined}" defined)
if(NOT defined STREQUAL SYMBOL)
  message(FATAL_ERROR
    "${LIBRARY} must define exactly ${SYMBOL}; it defines:\n${defined}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "\\[libc\\.so\\.[0-9]+\\]")
    message(FATAL_ERROR "${LIBRARY} needs more than the C library: ${entry}")
  endif()
endforeach()

# Strong imports only: the weak ones are the toolchain's start-up hooks.
# Anything from the heap (malloc, operator new) or the C++ runtime shows here.
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
string(REGEX MATCHALL "[ \t]U [^\n]+" imports "${undefined}")
set(allowed open open64 write close __errno_location __stack_chk_fail
            __assert_fail)
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "^[ \t]U ([^@ ]+).*" "\\1" name "${entry}")
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${LIBRARY} imports ${name}, beyond one append")
  endif()
endforeach()
message(STATUS "${LIBRARY}: exports ${SYMBOL}, imports only: ${imports}")
