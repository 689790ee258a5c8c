#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset "fuzz", clang with ASan and UBSan) and runs each for
# SECONDS (default 30) on a copy of its seeds: scripts/fuzz.sh [SECONDS]. A crash, a sanitizer
# report or a harness's own check stops it with the failing input in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/findings
for harness in version_record documents archive discord_frames manifest launcher_signature publish_inputs \
  http_answers; do
  corpus="build/fuzz/corpus/$harness"
  mkdir -p "$corpus"
  cp -n fuzz/seeds/"$harness"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$harness, ${seconds} s"
  log="build/fuzz/$harness.log"
  status=0
  build/fuzz/fuzz/fuzz_"$harness" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
    -artifact_prefix=build/fuzz/findings/"$harness"- -print_final_stats=1 "$corpus" \
    >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 40 "$log"
    exit "$status"
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
done
