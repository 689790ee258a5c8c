#!/usr/bin/env bash
# Checks the sources without building them: every tracked *.cpp and *.h is formatted as
# .clang-format says (clang-format-14), and scripts/*.sh and .ci/run pass shellcheck.
# Prints what deviates and the command that fixes it; exits non-zero when anything deviates.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
status=0

sources=0
unformatted=()
while IFS= read -r -d '' file; do
  ((++sources))
  clang-format-14 --dry-run -Werror "$file" 2>/dev/null || unformatted+=("$file")
done < <(git ls-files -z '*.cpp' '*.h')
if ((${#unformatted[@]})); then
  echo "format: ${#unformatted[@]} of $sources C++ files deviate from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  echo "  fix: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 -i"
  status=1
else
  echo "format: ok ($sources C++ files)"
fi

scripts=(scripts/*.sh .ci/run)
if shellcheck -f gcc "${scripts[@]}"; then
  echo "shellcheck: ok (${#scripts[@]} scripts)"
else
  echo "  fix: edit the lines above; 'shellcheck scripts/*.sh .ci/run' explains each finding"
  status=1
fi
exit "$status"
