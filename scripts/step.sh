#!/usr/bin/env bash
# Runs one long step quietly: prints "WHAT... [log: LOG_FILE]" on standard error, keeps the
# command's output in LOG_FILE, and when the command fails prints the log's last 40 lines and
# exits with its status.
# Usage: scripts/step.sh WHAT LOG_FILE COMMAND [ARGUMENT...]
set -euo pipefail

(($# >= 3)) || { sed -n '5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
what="$1"
log="$2"
shift 2

echo "$what... [log: $log]" >&2
mkdir -p "$(dirname "$log")"
status=0
"$@" >"$log" 2>&1 || status=$?
if ((status != 0)); then
  echo "Failed: $what. The end of $log:" >&2
  tail -n 40 "$log" >&2
  exit "$status"
fi
