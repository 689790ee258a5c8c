# Download loop, digest, archive extraction and copy (no widgets); the install pipeline.
target_sources(vantrel_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/download_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_download.cpp)
target_sources(vantrel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/launcher_install.cpp)
