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
#                VERSION_SCRIPT <file>)
# A shared library exporting exactly the symbols its version script names.
function(add_day_writer name)
  cmake_parse_arguments(ARG "" "HEADER;VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  dayfile_code_options(${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PRIVATE dayfile)
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
  # --as-needed: libstdc++ and libgcc_s are linked by the C++ driver but used
  # by nothing, so they must not become run-time dependencies.
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${script} -Wl,--as-needed -Wl,-z,relro -Wl,-z,now)
  # -z defs: an unresolved symbol is a build error, not a load-time surprise.
  # Sanitizer runtimes come with the host executable, so not there.
  if(NOT DAYFILE_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
  set_target_properties(${name} PROPERTIES
    LINK_DEPENDS ${script}
    PUBLIC_HEADER ${ARG_HEADER})
  install(TARGETS ${name}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()
