#!/usr/bin/env bash
# A script's --help prints its leading comment block and nothing else: each
# line printed is one of those comment lines with its "# " taken off.
# usage: script-help.sh SCRIPT...
set -uo pipefail
failures=0
for script in "$@"; do
  out=$("$script" --help) || { echo "FAIL: $script --help exits $?"; failures=$((failures + 1)); continue; }
  [ -n "$out" ] || { echo "FAIL: $script --help prints nothing"; failures=$((failures + 1)); }
  comments=$(awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$script")
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$comments" ||
      { echo "FAIL: $script --help prints a line that is no comment: $line"; failures=$((failures + 1)); }
  done <<<"$out"
done
[ "$failures" = 0 ]
