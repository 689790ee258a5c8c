#!/usr/bin/env bash
# Builds the "bench" preset and runs every benchmark it produces (build/bench/bench/bench_*),
# each against the local demo server (scripts/demo-server.sh), which is stopped afterwards
# unless it was already running, each under an X server of its own (xvfb-run). Benchmarks print
# their paired ratios with PASS or MISS against their goals; the run ends with a table of every
# figure and fails when a benchmark failed or a goal was missed.
#   scripts/bench.sh [NAME...]   only the benchmarks named (e.g. bench_repair)
#   VANTREL_BENCH_SCALE=10       file counts and sizes divided by 10: checks that they work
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
export VANTREL_BENCH_TABLE="$VANTREL_BENCH_SCRATCH/figures.tsv"
mkdir -p "$VANTREL_BENCH_SCRATCH"
: >"$VANTREL_BENCH_TABLE"

status=0
failed=()
while IFS= read -r bench; do
  name="$(basename "$bench")"
  if (($#)) && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  echo "== $name"
  # An X server of its own for the start-up benchmark; the others need none and ignore it.
  xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" || { status=1; failed+=("$name"); }
done < <(find build/bench/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)

echo
echo "== every figure ($(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
awk -F'\t' '
  { rows[NR] = $0; for (i = 1; i <= 4; ++i) if (length($i) > width[i]) width[i] = length($i) }
  END {
    for (r = 1; r <= NR; ++r) {
      split(rows[r], field, "\t")
      printf "%-*s  %-*s  %-*s  %s\n", width[1], field[1], width[2], field[2], width[3], field[3], field[4]
    }
  }' "$VANTREL_BENCH_TABLE"
misses="$(awk -F'\t' '$4 == "MISS"' "$VANTREL_BENCH_TABLE" | wc -l)"
if ((misses)); then
  echo "$misses goal(s) missed"
  status=1
fi
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
fi
exit "$status"
