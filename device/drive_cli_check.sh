#!/usr/bin/env bash
# tesselctl --drive: answers and failures. Each case runs the command and
# checks its exit code and a fragment of what it printed.
# usage: drive_cli_check.sh TESSELCTL WORKDIR
set -uo pipefail
ctl=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

expect() {  # expect CODE TEXT -- COMMAND...
  local code=$1 text=$2
  shift 3
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" != "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $* -> exit $rc (want $code), output:"
    echo "$out"
    echo "(wanted to see: $text)"
    failures=$((failures + 1))
  else
    echo "ok: $*"
  fi
}

d=$work/drive
"$ctl" emu create "$d" --family B --size 32M --private 8M --serial CLI-SERIAL-0000000000001 > /dev/null

expect 0 "serial:             CLI-SERIAL-0000000000001" -- "$ctl" --drive "emu:$d" info
expect 0 "USB vendor id:      3F1D" -- "$ctl" --drive "emu:$d" info
expect 0 "family B, variant none" -- "$ctl" --drive "emu:$d" info
expect 0 "private zone:       closed" -- "$ctl" --drive "emu:$d" info
# --verbose names each command block the drive object sends.
expect 0 "CA identify, in 512 bytes, lun 0: ok" -- "$ctl" --drive "emu:$d" --verbose info
expect 0 "D8 0D write protect on=1, lun 0: ok" -- "$ctl" --drive "emu:$d" -v wp on
expect 0 "D8 0D write protect on=0, lun 0: ok" -- "$ctl" --drive "emu:$d" -v wp off
expect 0 "write protection on" -- "$ctl" --drive "emu:$d" wp on
expect 0 "write protection:   on" -- "$ctl" --drive "emu:$d" info
expect 1 "writing the file system failed" -- "$ctl" --drive "emu:$d" format --visible
expect 0 "write protection off" -- "$ctl" --drive "emu:$d" wp off
expect 0 "formatted" -- "$ctl" --drive "emu:$d" format --visible --label DATA
# The same format again, now refused: sectors 0 and H already match what it
# would write, so only a whole read-back tells the refusal apart.
expect 0 "write protection on" -- "$ctl" --drive "emu:$d" wp on
cp --sparse=always "$d/flash.img" "$work/flash.before"
expect 1 "writing the file system failed" -- "$ctl" --drive "emu:$d" format --visible --label DATA
cmp -s "$d/flash.img" "$work/flash.before" || { echo "FAIL: a refused format changed the flash"; failures=$((failures + 1)); }
expect 0 "write protection off" -- "$ctl" --drive "emu:$d" wp off

expect 2 "--drive takes emu:DIR" -- "$ctl" --drive "$d" info
expect 2 "unknown drive command 'eject'" -- "$ctl" --drive "emu:$d" eject
expect 2 "one of --visible and --at" -- "$ctl" --drive "emu:$d" format
expect 2 "one of --visible and --at" -- "$ctl" --drive "emu:$d" format --visible --at 0
expect 2 "--at takes a sector number" -- "$ctl" --drive "emu:$d" format --at 12x
expect 2 "a label has 1 to 11 characters" -- "$ctl" --drive "emu:$d" format --visible --label TWELVECHARSX
expect 2 "a label holds no" -- "$ctl" --drive "emu:$d" format --visible --label "A*B"
expect 2 "wp takes on or off" -- "$ctl" --drive "emu:$d" wp maybe
expect 2 "--lun takes 0 or 1" -- "$ctl" --drive "emu:$d" --lun 2 info
expect 1 "is not the first sector of a zone" -- "$ctl" --drive "emu:$d" format --at 5
expect 1 "the drive has no unit 1" -- "$ctl" --drive "emu:$d" --lun 1 wp on
expect 0 "write protection:   off" -- "$ctl" --drive "emu:$d" info
expect 1 "holds no emulated drive" -- "$ctl" --drive "emu:$work/nothing" info

"$ctl" emu unplug "$d" > /dev/null
expect 1 "no drive of ours found" -- "$ctl" --drive "emu:$d" info

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
