# SPDX-License-Identifier: MIT
# Finds the Python interpreter that has numpy, for the Python module and its
# tests: on Debian /usr/bin/python3, even when a python3 earlier on PATH (a
# pyenv or virtualenv shim) lacks it. Python3_EXECUTABLE, when given, wins.
# Sets DAYFILE_PYTHON (empty when none has numpy) and finds Python3 with it.
if(NOT Python3_EXECUTABLE)
  find_program(path_python3 NAMES python3 NO_CACHE)
  foreach(candidate /usr/bin/python3 ${path_python3})
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import numpy"
                      RESULT_VARIABLE has_numpy OUTPUT_QUIET ERROR_QUIET)
      if(has_numpy EQUAL 0)
        set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH
            "The Python interpreter with numpy")
        break()
      endif()
    endif()
  endforeach()
endif()
if(Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter Development.Module)
endif()
set(DAYFILE_PYTHON "")
if(Python3_Interpreter_FOUND AND Python3_Development.Module_FOUND)
  execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import numpy"
                  RESULT_VARIABLE has_numpy OUTPUT_QUIET ERROR_QUIET)
  if(has_numpy EQUAL 0)
    set(DAYFILE_PYTHON "${Python3_EXECUTABLE}")
  endif()
endif()
