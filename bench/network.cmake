# Download benchmark.
