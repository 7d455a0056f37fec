#!/usr/bin/env bash
# Tessel.exe started from the drive while a panel runs (a "PCLockClass"
# window exists): it says "Program is already running" in the system
# language, with the message box, and ends once the box is answered.
#   AlreadyRunning_test.sh TESSEL_EXE HELPER_EXE STRINGS_DIR WORK_DIR
set -euo pipefail
exe=$1 helper=$2 strings=$3 work=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/drive"
cp "$exe" "$work/drive/Tessel.exe"
out_win=$(winepath -w "$work/said.txt" | tr -d '\r')
drive_win=$(winepath -w "$work/drive" | tr -d '\r')

# Expected text: string 208 of the system language's table, in its code page.
case "${LANG:-en_US}" in
  de_*) id=6708 cp=CP1252 ;;
  ru_*) id=7208 cp=CP1251 ;;
  *) id=2208 cp=CP1252 ;;
esac
table=$(grep -l "^  $id," "$strings"/*.rc | head -1)
sed -n "s/^  $id, \"\(.*\)\"$/\1/p" "$table" | head -1 | tr -d '\n' | iconv -f UTF-8 -t "$cp" >"$work/expected.txt"

wine "$helper" "$out_win" >"$work/helper.log" 2>&1 &
helper_pid=$!
for _ in $(seq 100); do grep -q ready "$work/helper.log" 2>/dev/null && break; sleep 0.1; done
(cd "$work/drive" && timeout 60 wine "$drive_win\\Tessel.exe") || fail "Tessel.exe did not end ($?)"
wait $helper_pid || fail "no message box was shown"
cmp -s "$work/expected.txt" "$work/said.txt" ||
  fail "said '$(iconv -f "$cp" -t UTF-8 <"$work/said.txt")', expected '$(iconv -f "$cp" -t UTF-8 <"$work/expected.txt")'"
echo "ok: '$(iconv -f "$cp" -t UTF-8 <"$work/said.txt")'"
