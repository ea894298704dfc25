# SPDX-License-Identifier: MIT
# Runs a host under the emulator in a fresh folder and compares the day file
# it leaves with the reference one, byte for byte.
#   cmake -DEMULATOR=wine -DHOST=x.exe -DDIR=run -DREFERENCE=ref.txt -P same_files.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${EMULATOR} ${HOST} WORKING_DIRECTORY ${DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HOST} failed: ${rc}")
endif()
file(READ ${DIR}/261222.txt ours HEX)
file(READ ${REFERENCE} theirs HEX)
if(NOT ours STREQUAL theirs)
  message(FATAL_ERROR "${HOST} wrote\n${ours}\nnot\n${theirs}")
endif()
message(STATUS "${HOST}: the same bytes as ${REFERENCE}")
