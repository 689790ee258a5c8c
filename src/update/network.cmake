target_sources(vantrel_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/https_client.cpp)
target_sources(vantrel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_check.cpp)
