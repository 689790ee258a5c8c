#!/usr/bin/env bash
# Checks the sources without building them: every tracked *.cpp and *.h is formatted as
# .clang-format says (clang-format-14), includes go one way between the folders
# (scripts/check-layers.sh), and scripts/*.sh and .ci/run pass shellcheck.
# Prints what deviates and the command that fixes it; exits non-zero when anything deviates.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only its two tools, not the whole build's packages.
tools=()
command -v clang-format-14 >/dev/null || tools+=(clang-format-14)
command -v shellcheck >/dev/null || tools+=(shellcheck)
if ((${#tools[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${tools[@]}"
fi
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

scripts/check-layers.sh || status=1

scripts=(scripts/*.sh .ci/run)
if shellcheck -f gcc "${scripts[@]}"; then
  echo "shellcheck: ok (${#scripts[@]} scripts)"
else
  echo "  fix: edit the lines above; 'shellcheck scripts/*.sh .ci/run' explains each finding"
  status=1
fi
exit "$status"
