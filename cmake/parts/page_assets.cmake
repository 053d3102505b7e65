# Packs every file of the page (cmake/PageBuild.cmake), brotli-compressed, into a generated C++
# table compiled into korven_core.

add_executable(korven-pack-assets ${CMAKE_SOURCE_DIR}/tools/pack_assets.cpp)
target_compile_options(korven-pack-assets PRIVATE ${KORVEN_WARNINGS})
target_link_libraries(korven-pack-assets PRIVATE PkgConfig::BROTLI)

include(PageBuild)

set(_asset_table ${KORVEN_GENERATED_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${_asset_table}
  COMMAND korven-pack-assets ${_asset_table} ${_page_dir}
  DEPENDS korven-pack-assets ${_page_stamp}
  COMMENT "Packing the page into the asset table"
  VERBATIM)
target_sources(korven_core PRIVATE ${_asset_table})
