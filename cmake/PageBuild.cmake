# Builds the page in ui/ for this build's flavour into ${_page_dir}; ${_page_stamp} is the file a
# packing step depends on. The page is rebuilt whenever its sources, ui/package-lock.json or the
# build settings change. KORVEN_PAGE_DIR embeds an already built page instead (for example a
# test page). Used by the Linux build (cmake/parts/page_assets.cmake) and the Windows one.
set(KORVEN_PAGE_DIR "" CACHE PATH "Embed this built page instead of building ui/")

if(KORVEN_PAGE_DIR)
  set(_page_dir ${KORVEN_PAGE_DIR})
  file(GLOB_RECURSE _page_stamp CONFIGURE_DEPENDS ${KORVEN_PAGE_DIR}/*)
else()
  # Each flavour builds its own copy of the page: the page carries the flavour's settings.
  set(_page_dir ${CMAKE_BINARY_DIR}/dist)
  set(_page_stamp ${_page_dir}/index.html)
  find_program(KORVEN_NPM npm REQUIRED)
  # Page sources: everything in ui/ except dependencies, tests and their output.
  file(GLOB _ui_entries RELATIVE ${CMAKE_SOURCE_DIR}/ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
  set(_ui_sources "")
  foreach(entry IN LISTS _ui_entries)
    if(entry MATCHES "^(node_modules|tests|test-results|playwright-report|dist|coverage)$" OR entry MATCHES "^\\.")
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/ui/${entry})
      file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/${entry}/*)
      list(FILTER _files EXCLUDE REGEX "\\.test\\.tsx?$")
      list(APPEND _ui_sources ${_files})
    else()
      list(APPEND _ui_sources ${CMAKE_SOURCE_DIR}/ui/${entry})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${_page_stamp}
    COMMAND ${CMAKE_COMMAND} -E env KORVEN_FLAVOUR=${KORVEN_FLAVOUR}
            ${KORVEN_NPM} run --silent build -- --outDir ${_page_dir} --emptyOutDir
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    DEPENDS ${_ui_sources} ${CMAKE_SOURCE_DIR}/settings/build-settings.json
    COMMENT "Building the page (${KORVEN_FLAVOUR})"
    VERBATIM)
endif()

