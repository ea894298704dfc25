# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# What a Windows host loads: a DLL whose export table holds exactly one name,
# the Microsoft-decorated name of its function, and that imports only from
# the system's own DLLs (no libgcc, libstdc++ or winpthread).
#   cmake -DLIBRARY=<dll> -DSYMBOL=<name> -DOBJDUMP=<objdump>
#         -P check_dll.cmake
foreach(var LIBRARY SYMBOL OBJDUMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_dll: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()

# Export names are listed as "[   0] name" under the name pointer table.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)"
       table "${headers}")
string(REGEX MATCHALL "\\][ \t]+[^\n]+" rows "${CMAKE_MATCH_1}")
set(names)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\\][ \t]+" "" name "${row}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL SYMBOL)
  message(FATAL_ERROR "${LIBRARY} must export exactly ${SYMBOL}; it exports: ${names}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${entry}")
  string(TOUPPER "${dll}" dll_upper)
  if(NOT dll_upper MATCHES "^(KERNEL32|MSVCRT)\\.DLL$")
    message(FATAL_ERROR "${LIBRARY} imports from ${dll}, not a system DLL")
  endif()
endforeach()
message(STATUS "${LIBRARY}: exports ${SYMBOL}; imports ${imports}")
