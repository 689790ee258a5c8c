target_sources(vantrel_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/https_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp)
target_sources(vantrel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/launcher_update_check.cpp)
