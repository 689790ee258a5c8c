# The HTTPS test server alone (cpp-httplib with its OpenSSL support, a CA generated per server):
# the tests' support links it, and the benchmarks build it when the tests are not built.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(vantrel_https_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/https_test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp)
target_link_libraries(vantrel_https_test_server PUBLIC Qt6::Core PkgConfig::HTTPLIB OpenSSL::SSL)
target_compile_definitions(vantrel_https_test_server PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
target_include_directories(vantrel_https_test_server PUBLIC ${PROJECT_SOURCE_DIR}/tests)
if(WIN32)
  target_compile_definitions(vantrel_https_test_server PUBLIC NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
vantrel_warnings(vantrel_https_test_server)
