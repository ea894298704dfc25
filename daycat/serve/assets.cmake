# SPDX-License-Identifier: MIT
# daycat_assets: the page of daycat serve and Debian's chart library
# (libjs-dygraphs), turned into byte arrays at build time.
set(page ${CMAKE_CURRENT_LIST_DIR}/page)
find_path(DAYCAT_DYGRAPHS_DIR dygraph.min.js
          PATHS /usr/share/javascript/dygraphs
          NO_CMAKE_FIND_ROOT_PATH
          DOC "Folder of the dygraphs chart library daycat serve's page embeds")
if(DAYCAT_DYGRAPHS_DIR)
  set(chart_js ${DAYCAT_DYGRAPHS_DIR}/dygraph.min.js)
  set(chart_css ${DAYCAT_DYGRAPHS_DIR}/dygraph.min.css)
else()
  message(STATUS "daycat serve's charts need the dygraphs library "
                 "(libjs-dygraphs): the page says it is missing")
  set(chart_js ${page}/no_chart.js)
  set(chart_css ${page}/no_chart.css)
endif()
# The test compares what is built in with these.
set(DAYCAT_CHART_JS ${chart_js} PARENT_SCOPE)
set(DAYCAT_CHART_CSS ${chart_css} PARENT_SCOPE)
set(asset_list
    "/|html|${page}/index.html"
    "/app.js|js|${page}/app.js"
    "/app.css|css|${page}/app.css"
    "/dygraph.js|js|${chart_js}"
    "/dygraph.css|css|${chart_css}")
set(asset_files "")
foreach(asset ${asset_list})
  string(REGEX REPLACE "^.*[|]" "" file "${asset}")
  list(APPEND asset_files ${file})
endforeach()
set(assets_source ${CMAKE_CURRENT_BINARY_DIR}/serve_assets_data.cc)
add_custom_command(
  OUTPUT ${assets_source}
  COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${assets_source}" "-DASSETS=${asset_list}"
          -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  DEPENDS ${asset_files} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  COMMENT "Building daycat serve's page into the binary"
  VERBATIM)
add_library(daycat_assets STATIC ${CMAKE_CURRENT_LIST_DIR}/assets.cc ${assets_source})
target_include_directories(daycat_assets PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(daycat_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
