target_sources(vantrel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_install.cpp)
