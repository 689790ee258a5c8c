# Download benchmark: the launcher's archive download against `curl -o`, same file, same server.
vantrel_add_bench(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp)
