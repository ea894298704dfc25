# Release packages: a .deb on Linux (both libraries, headers, daycat, README)
# and a .zip per Windows architecture (both DLLs, headers, README).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME daymark)
set(CPACK_PACKAGE_VENDOR "Daymark maintainers")
set(CPACK_PACKAGE_CONTACT "Daymark maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Day-file record writers (Daymark, Dayseal) and the daycat reader")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # The libraries need only libc; daycat's needs are read off the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
