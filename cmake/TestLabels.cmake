# SPDX-License-Identifier: MIT
# The labels that choose which tests a run takes (ctest -L <label>); what
# each means is in docs/testing.md. A test may carry several.
#   pure     needs nothing beyond the build: the package build runs these
#   writers  writes day files through the libraries, loaded as a host does
#   threads  runs beside other threads or processes: ThreadSanitizer runs these
#   python   the Python package's tests
#   tools    needs a program beyond the build (groff, valgrind, lnav, ...)
#   slow     takes long
#   wine     built for Windows and run under Wine: every test of such a build
#
# A label also names a target, tests_<label>, that builds what its tests
# run, so a run of one label need not build everything.

# dayfile_label(<labels> TESTS <test>... [NEEDS <target>...])
# Adds <labels> (a list) to tests registered with add_test; NEEDS are the
# targets they run.
function(dayfile_label labels)
  cmake_parse_arguments(ARG "" "" "TESTS;NEEDS" ${ARGN})
  dayfile_labels_of(labels ${labels})
  set_property(TEST ${ARG_TESTS} APPEND PROPERTY LABELS ${labels})
  dayfile_label_needs("${labels}" ${ARG_NEEDS})
endfunction()

# dayfile_labels_of(<variable> <labels>...): the labels a test of this
# build carries for <labels>.
function(dayfile_labels_of variable)
  set(labels ${ARGN})
  if(WIN32)
    list(APPEND labels wine)
  endif()
  list(REMOVE_DUPLICATES labels)
  set(${variable} ${labels} PARENT_SCOPE)
endfunction()

# dayfile_label_needs(<labels> <target>...): tests_<label> builds <target>.
function(dayfile_label_needs labels)
  foreach(label IN LISTS labels)
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    foreach(target ${ARGN})
      if(TARGET ${target})
        add_dependencies(tests_${label} ${target})
      endif()
    endforeach()
  endforeach()
endfunction()
