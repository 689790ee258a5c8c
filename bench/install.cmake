# Digest, extraction, copy and memory benchmarks.
