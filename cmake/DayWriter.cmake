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

# dayfile_version_resource(<target> <description> <file name> <VFT_DLL|VFT_APP>)
# A VERSIONINFO resource from the project's one version.
function(dayfile_version_resource target description file_name file_type)
  set(RC_DESCRIPTION "${description}")
  set(RC_FILE_NAME "${file_name}")
  set(RC_FILE_TYPE "${file_type}")
  set(RC_NAME "${target}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()

# The import libraries Windows toolchains link against, made from the DLL's
# exports as hosts see them (one Microsoft-decorated name): NAME.lib for
# Microsoft-style linkers, libNAME.dll.a for MinGW. Neither gets the leading
# underscore that x86 gives C names: a C++ decorated name has none.
function(dayfile_import_libraries name def_file)
  file(STRINGS ${def_file} export_line REGEX "^[ \t]+[^ ;]+ =")
  string(REGEX REPLACE "^[ \t]+([^ ]+) =.*" "\\1" symbol "${export_line}")
  set(exports ${CMAKE_BINARY_DIR}/import/${name}.def)
  file(WRITE ${exports} "LIBRARY ${name}.dll\nEXPORTS\n    ${symbol}\n")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine i386:x86-64)
    set(gnu_flags -m i386:x86-64)
  else()
    set(machine i386)
    set(gnu_flags -m i386 --no-leading-underscore)
  endif()
  find_program(DAYFILE_GNU_DLLTOOL ${DAYFILE_MINGW_TRIPLE}-dlltool REQUIRED)
  set(outputs ${CMAKE_BINARY_DIR}/import/lib${name}.dll.a)
  set(commands COMMAND ${DAYFILE_GNU_DLLTOOL} ${gnu_flags} -d ${exports}
                       -l ${CMAKE_BINARY_DIR}/import/lib${name}.dll.a)
  find_program(DAYFILE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(DAYFILE_LLVM_DLLTOOL)
    list(APPEND outputs ${CMAKE_BINARY_DIR}/import/${name}.lib)
    list(APPEND commands COMMAND ${DAYFILE_LLVM_DLLTOOL} -m ${machine}
                         -d ${exports} -l ${CMAKE_BINARY_DIR}/import/${name}.lib)
  else()
    message(STATUS "${name}.lib for Microsoft-style linkers needs llvm-dlltool (llvm): skipped")
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${def_file}
                     COMMENT "Import libraries of ${name}.dll")
  add_custom_target(${name}_import_libraries ALL DEPENDS ${outputs})
  install(FILES ${outputs} ${exports} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# add_day_writer(<name> SOURCES <files> HEADER <public header>
#                VERSION_SCRIPT <file> DEF_FILE <file> DESCRIPTION <text>)
# A shared library exporting exactly the one decorated name of its function:
# the version script names it for ELF platforms, the module-definition file
# maps the Microsoft-decorated name onto it for Windows.
function(add_day_writer name)
  cmake_parse_arguments(ARG "" "HEADER;VERSION_SCRIPT;DEF_FILE;DESCRIPTION"
                        "SOURCES" ${ARGN})
  if(WIN32)
    add_library(${name} SHARED ${ARG_SOURCES} ${ARG_DEF_FILE})
    string(TOUPPER ${name} upper)
    target_compile_definitions(${name} PRIVATE ${upper}_BUILDING)
    dayfile_version_resource(${name} "${ARG_DESCRIPTION}" ${name}.dll VFT_DLL)
    dayfile_import_libraries(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DEF_FILE})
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
  target_link_libraries(${name} PRIVATE day_writer)
  set_target_properties(${name} PROPERTIES PUBLIC_HEADER ${ARG_HEADER})
  add_library(Daymark::${name} ALIAS ${name})
  if(WIN32)
    # The import libraries installed are the ones made above.
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    return()
  endif()
  # Daymark::NAME for find_package(Daymark) (cmake/Packaging.cmake).
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${name})
  install(TARGETS ${name} EXPORT DaymarkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
      COMPONENT development)
  # pkg-config: NAME.pc, found relative to where it lies, so that an install
  # under any prefix works (or the prefix written out, for a distribution's
  # packages: DAYFILE_RELOCATABLE_PC=OFF).
  set(PC_NAME ${name})
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE "${pc_dir}")
    file(RELATIVE_PATH PC_TO_PREFIX "${pc_dir}" "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH PC_TO_PREFIX "/${pc_dir}" "/")
  endif()
  string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
  if(DAYFILE_RELOCATABLE_PC)
    set(PC_PREFIX "\${pcfiledir}/${PC_TO_PREFIX}")
  else()
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  endif()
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
