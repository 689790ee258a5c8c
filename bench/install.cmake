# Digest, extraction and copy against openssl and unzip; peak memory of whole installs.
vantrel_add_bench(bench_install ${CMAKE_CURRENT_LIST_DIR}/bench_install.cpp)
