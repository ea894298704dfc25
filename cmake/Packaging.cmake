# SPDX-License-Identifier: MIT
# What downstream builds find, and the release packages.
include(CMakePackageConfigHelpers)

# find_package(Daymark 1): Daymark::daymark and Daymark::dayseal.
if(NOT WIN32)
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Daymark)
install(EXPORT DaymarkTargets NAMESPACE Daymark::
        DESTINATION ${cmake_dir} COMPONENT development)
configure_package_config_file(cmake/DaymarkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/DaymarkConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/DaymarkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/DaymarkConfig.cmake
              ${CMAKE_BINARY_DIR}/DaymarkConfigVersion.cmake
        DESTINATION ${cmake_dir} COMPONENT development)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Release packages with CPack: a .zip per Windows architecture (both DLLs,
# import libraries, headers, README, licence). Debian packages are made the
# Debian way, from debian/.
set(CPACK_PACKAGE_NAME daymark)
set(CPACK_PACKAGE_VENDOR "Daymark maintainers")
set(CPACK_PACKAGE_CONTACT "Daymark maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Day-file record writers (Daymark, Dayseal) and the daycat reader")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
