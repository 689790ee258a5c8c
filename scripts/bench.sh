#!/usr/bin/env bash
# Builds the "bench" preset and runs every benchmark it produces (build/bench/bench/bench_*),
# each against the local demo server (scripts/demo-server.sh), which is stopped afterwards
# unless it was already running. Benchmarks print their figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench

state="$(scripts/demo-server.sh start)"
if [[ "$state" == started ]]; then
  trap 'scripts/demo-server.sh stop' EXIT
fi

VANTREL_BENCH_SERVER="$(scripts/demo-server.sh url)"
export VANTREL_BENCH_SERVER
export VANTREL_BENCH_CA="$PWD/build/demo/ca.pem"
export VANTREL_BENCH_WWW="$PWD/build/demo/www"
export VANTREL_BENCH_SCRATCH="$PWD/build/bench/scratch"
mkdir -p "$VANTREL_BENCH_SCRATCH"

status=0
while IFS= read -r bench; do
  echo "== $(basename "$bench")"
  "$bench" || status=1
done < <(find build/bench/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
exit "$status"
