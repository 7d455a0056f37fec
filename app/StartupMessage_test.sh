#!/usr/bin/env bash
# Tessel.exe started from a folder standing for the drive, with a helper
# process that owns a "PCLockClass" window as a running panel does, reads the
# text of the message box the program shows and answers it. The text must be
# string NUMBER of the system language's table, in that language's code page.
#   StartupMessage_test.sh TESSEL_EXE HELPER_EXE STRINGS_DIR WORK_DIR NUMBER [SWITCHES...]
# NUMBER 208 with no switches: "Program is already running" (a second start
# while a panel runs). NUMBER 214 with -o and no drive: "Logout from the
# Private Zone fail".
set -euo pipefail
exe=$1 helper=$2 strings=$3 work=$4 number=$5
shift 5
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/drive"
cp "$exe" "$work/drive/Tessel.exe"
# The program imports the mail library: it starts only with it beside it.
cp "$(dirname "$exe")/Postrel.dll" "$work/drive/"
# Windows names of the two paths through the prefix's Z: drive (the host's
# root), which every Wine prefix has; winepath sometimes answers nothing
# while the machine is busy.
win_path() { printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'; }
out_win=$(win_path "$work/said.txt")
drive_win=$(win_path "$work/drive")

case "${LANG:-en_US}" in
  de_*) offset=4500 cp=CP1252 ;;
  ru_*) offset=5000 cp=CP1251 ;;
  *) offset=0 cp=CP1252 ;;
esac
id=$((2000 + offset + number))
table=$(grep -l "^  $id," "$strings"/*.rc | head -1)
[ -n "$table" ] || fail "no string $id in $strings"
sed -n "s/^  $id, \"\(.*\)\"$/\1/p" "$table" | head -1 | tr -d '\n' | iconv -f UTF-8 -t "$cp" >"$work/expected.txt"

wine "$helper" "$out_win" >"$work/helper.log" 2>&1 &
helper_pid=$!
for _ in $(seq 100); do grep -q ready "$work/helper.log" 2>/dev/null && break; sleep 0.1; done
(cd "$work/drive" && timeout 60 wine "$drive_win\\Tessel.exe" "$@") || fail "Tessel.exe did not end ($?)"
wait $helper_pid || fail "no message box was shown"
cmp -s "$work/expected.txt" "$work/said.txt" ||
  fail "said '$(iconv -f "$cp" -t UTF-8 <"$work/said.txt")', expected '$(iconv -f "$cp" -t UTF-8 <"$work/expected.txt")'"
echo "ok: '$(iconv -f "$cp" -t UTF-8 <"$work/said.txt")'"
