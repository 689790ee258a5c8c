#!/usr/bin/env bash
# Builds the "bench" preset and runs every benchmark it produces (build/bench/bench/bench_*),
# each against the local demo server (scripts/demo-server.sh), which is stopped afterwards
# unless it was already running, each under an X server of its own (xvfb-run). Benchmarks print
# their paired ratios with PASS or MISS against their goals.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
# The start-up benchmark measures the launcher as it ships: the packaged portable folder.
scripts/package.sh build/bench/launcher >/dev/null
export VANTREL_BENCH_LAUNCHER="$PWD/build/bench/launcher/VantrelLauncher"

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
  # An X server of its own for the start-up benchmark; the others need none and ignore it.
  xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" || status=1
done < <(find build/bench/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
exit "$status"
