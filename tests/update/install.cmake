# Tests of the download loop, digest, archive and install pipeline.
add_library(vantrel_zip_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/zip_fixture.cpp)
target_link_libraries(vantrel_zip_fixture PUBLIC vantrel_test_support)
target_include_directories(vantrel_zip_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
vantrel_warnings(vantrel_zip_fixture)

vantrel_add_test(tst_download_loop ${CMAKE_CURRENT_LIST_DIR}/tst_download_loop.cpp)
vantrel_add_test(tst_file_digest ${CMAKE_CURRENT_LIST_DIR}/tst_file_digest.cpp)
vantrel_add_test(tst_archive_extract ${CMAKE_CURRENT_LIST_DIR}/tst_archive_extract.cpp)
target_link_libraries(tst_archive_extract PRIVATE vantrel_zip_fixture)
vantrel_add_test(tst_copy_tree ${CMAKE_CURRENT_LIST_DIR}/tst_copy_tree.cpp)
target_link_libraries(tst_copy_tree PRIVATE vantrel_zip_fixture)
vantrel_add_test(tst_install_flow ${CMAKE_CURRENT_LIST_DIR}/tst_install_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/served_archive.cpp)
target_link_libraries(tst_install_flow PRIVATE vantrel_zip_fixture)
vantrel_add_test(tst_action_dispatch ${CMAKE_CURRENT_LIST_DIR}/tst_action_dispatch.cpp)
