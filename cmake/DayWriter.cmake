# SPDX-License-Identifier: MIT
# The options every day-file writer and the code linked into it are built
# with. They run inside someone else's process, so: no exceptions or RTTI
# (nothing but the C library is needed at run time), hidden symbols, and
# position-independent code so the static day-file library links into a
# shared one.
function(dayfile_code_options target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# add_day_writer(<name> SOURCES <files> HEADER <public header>
#                VERSION_SCRIPT <file> DEF_FILE <file>)
# A shared library exporting exactly the one decorated name of its function:
# the version script names it for ELF platforms, the module-definition file
# maps the Microsoft-decorated name onto it for Windows.
function(add_day_writer name)
  cmake_parse_arguments(ARG "" "HEADER;VERSION_SCRIPT;DEF_FILE" "SOURCES"
                        ${ARGN})
  if(WIN32)
    add_library(${name} SHARED ${ARG_SOURCES} ${ARG_DEF_FILE})
    # daymark.dll, not libdaymark.dll: the name Windows hosts load.
    # -static-libgcc: import nothing but the system's DLLs.
    set_target_properties(${name} PROPERTIES PREFIX "")
    # -s in Release: the CRT start-up code would otherwise bring its symbols.
    target_link_options(${name} PRIVATE -static-libgcc -Wl,--as-needed
                        $<$<CONFIG:Release>:-s>)
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    # libNAME.so.1.0.0, soname libNAME.so.1, development link libNAME.so.
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    set(script ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
    # --as-needed: libstdc++ and libgcc_s are linked by the C++ driver but
    # used by nothing, so they must not become run-time dependencies.
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${script} -Wl,--as-needed -Wl,-z,relro -Wl,-z,now)
    # -z defs: an unresolved symbol is a build error, not a load-time
    # surprise. Sanitizer runtimes come with the host executable, so not there.
    if(NOT DAYFILE_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
  endif()
  dayfile_code_options(${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PRIVATE dayfile)
  set_target_properties(${name} PROPERTIES PUBLIC_HEADER ${ARG_HEADER})
  # Daymark::NAME for find_package(Daymark) (cmake/Packaging.cmake).
  add_library(Daymark::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${name})
  install(TARGETS ${name} EXPORT DaymarkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
      COMPONENT development)
  # pkg-config: NAME.pc, found relative to where it lies, so that an install
  # under any prefix works.
  set(PC_NAME ${name})
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE "${pc_dir}")
    file(RELATIVE_PATH PC_TO_PREFIX "${pc_dir}" "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH PC_TO_PREFIX "/${pc_dir}" "/")
  endif()
  string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/writer.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
