#!/usr/bin/env bash
# tesselctl emu: every subcommand once on a real folder, the failures with
# their exit codes (1 failed, 2 bad usage) and a message on stderr.
set -u
T=$1
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
fails=0
expect() {  # expect CODE DESCRIPTION COMMAND...
  local want=$1 what=$2
  shift 2
  "$@" >"$D/out" 2>"$D/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, wanted $want"; cat "$D/out" "$D/err"; fails=$((fails + 1))
  elif [ "$want" != 0 ] && [ ! -s "$D/err" ]; then
    echo "FAIL: $what: no message on stderr"; fails=$((fails + 1))
  fi
}
has() {  # has TEXT: the last output holds TEXT
  grep -qF -- "$1" "$D/out" || { echo "FAIL: output lacks '$1'"; cat "$D/out"; fails=$((fails + 1)); }
}

expect 0 "create secure B" "$T" emu create "$D/b" --family B --secure --size 16M --private 4M \
  --luns 2 --cd 1M --serial TSK0000000000000000000007 --letters KLM
expect 0 "show" "$T" emu show "$D/b"
has "family B variant -, hardware encryption"; has "serial         TSK0000000000000000000007"
has "unit 1          letter L:"; has "cd unit        letter M:"; has "key registers  cleared"
expect 0 "export public" "$T" emu export "$D/b" --lun 1 --zone public "$D/pub.img"
[ "$(stat -c %s "$D/pub.img")" = $(((16 * 1024 - 1024) / 2 * 1024 - 4 * 1024 * 1024)) ] ||
  { echo "FAIL: public image size $(stat -c %s "$D/pub.img")"; fails=$((fails + 1)); }
expect 0 "arm a fault" "$T" emu fault "$D/b" fail op=2A count=2
expect 0 "list faults" "$T" emu fault "$D/b" --list
has "fail op=2A count=2"
# Several processes at once on one folder: no update is lost.
"$T" emu fault "$D/b" --clear
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do "$T" emu fault "$D/b" lock after=$i & done
wait
[ "$("$T" emu fault "$D/b" --list | wc -l)" = 12 ] ||
  { echo "FAIL: concurrent fault rules lost: $("$T" emu fault "$D/b" --list)"; fails=$((fails + 1)); }
expect 0 "unplug" "$T" emu unplug "$D/b"
expect 0 "show unplugged" "$T" emu show "$D/b"
has "power          unplugged"
expect 0 "plug" "$T" emu plug "$D/b"
expect 0 "os" "$T" emu os "$D/b" 98
expect 0 "create unequal units" "$T" emu create "$D/u" --family A --variant M --luns 2 --unit0 3M --size 8M
expect 0 "show unequal units" "$T" emu show "$D/u"
has "record 0       flags 00 start 0 public 6144"; has "record 1       flags 00 start 6144 public 10240"
expect 0 "create mirrored A-M" "$T" emu create "$D/m" --family A --variant M --mirrored
expect 0 "show mirrored" "$T" emu show "$D/m"
has "mirrored in flash slots"

expect 1 "folder taken" "$T" emu create "$D/b"
expect 1 "secure family C" "$T" emu create "$D/c" --family C --secure
expect 1 "no drive" "$T" emu show "$D/none"
expect 1 "no such unit" "$T" emu export "$D/m" --lun 1 --zone public "$D/x.img"
expect 1 "no private zone" "$T" emu export "$D/m" --lun 0 --zone private "$D/x.img"
expect 1 "unknown system" "$T" emu os "$D/b" os2
expect 1 "not a prefix" "$T" emu wine-map "$D/b" "$D" --no-registry
expect 1 "one letter twice" "$T" emu create "$D/e" --luns 2 --letters KK
expect 0 "letters filled in around a given one" "$T" emu create "$D/h" --family B --luns 2 --cd 1M --letters H
expect 0 "show filled-in letters" "$T" emu show "$D/h"
has "unit 0          letter H:"; has "unit 1          letter G:"; has "cd unit        letter F:"
expect 1 "unit 0 on one unit" "$T" emu create "$D/e" --unit0 1M
expect 2 "bad family" "$T" emu create "$D/e" --family E
expect 2 "bad size" "$T" emu create "$D/e" --size 12Q
expect 2 "size past 64 bits" "$T" emu create "$D/e" --size 17179869200G
expect 2 "bad zone" "$T" emu export "$D/b" --lun 0 --zone hidden "$D/x.img"
expect 2 "bad fault" "$T" emu fault "$D/b" explode
expect 2 "no subcommand" "$T" emu
expect 2 "unknown subcommand" "$T" emu dance "$D/b"

# Files on the visible zone: cp in both directions, ls, and what is refused.
expect 0 "create a formatted drive" "$T" emu create "$D/f" --size 8M
mkdir -p "$D/tree/inner" && echo one >"$D/tree/inner/First file.txt"
expect 0 "cp a tree onto the drive" "$T" emu cp "$D/f" "$D/tree" drive:/
expect 0 "ls" "$T" emu ls "$D/f"
has "tree/inner/First file.txt"
expect 0 "ls a folder" "$T" emu ls "$D/f" tree/inner
has "First file.txt"
expect 0 "cp a file off the drive" "$T" emu cp "$D/f" "drive:tree/inner/first FILE.txt" "$D/back.txt"
[ "$(cat "$D/back.txt")" = one ] || { echo "FAIL: cp back gave '$(cat "$D/back.txt")'"; fails=$((fails + 1)); }
expect 2 "cp between two host paths" "$T" emu cp "$D/f" "$D/tree" "$D/x"
expect 1 "cp a missing drive file" "$T" emu cp "$D/f" drive:/nothing "$D/x"
expect 1 "cp into a missing drive folder" "$T" emu cp "$D/f" "$D/back.txt" drive:/no/such/place
expect 1 "ls a missing path" "$T" emu ls "$D/f" no/such
head -c $((9 * 1024 * 1024)) /dev/zero >"$D/big.bin"
expect 1 "cp more than the zone holds" "$T" emu cp "$D/f" "$D/big.bin" drive:/
expect 1 "zone without a private zone" "$T" emu zone "$D/f" private
expect 2 "zone of no name" "$T" emu zone "$D/f" secret
expect 0 "unplug" "$T" emu unplug "$D/f"
expect 1 "ls unplugged" "$T" emu ls "$D/f"
expect 0 "create unformatted" "$T" emu create "$D/unformatted" --size 8M --unformatted
expect 1 "ls an unformatted zone" "$T" emu ls "$D/unformatted"

# Damaged folder files: each named in its own words, and the folder left as it was.
says() {  # says TEXT: the last error output holds TEXT
  grep -qF -- "$1" "$D/err" || { echo "FAIL: message lacks '$1'"; cat "$D/err"; fails=$((fails + 1)); }
}
unchanged() {  # unchanged FILE: FILE is as saved in FILE.saved
  cmp -s "$1" "$1.saved" || { echo "FAIL: $1 was rewritten"; fails=$((fails + 1)); }
}
"$T" emu create "$D/d" --family C --size 8M --unplugged >/dev/null
cp "$D/d/drive.state" "$D/good.state"
for cut in empty half; do
  if [ $cut = empty ]; then : >"$D/d/drive.state"; else head -c 200 "$D/good.state" >"$D/d/drive.state"; fi
  cp "$D/d/drive.state" "$D/d/drive.state.saved"
  expect 1 "plug with a $cut drive.state" "$T" emu plug "$D/d"
  says "drive.state"; says "damaged"; unchanged "$D/d/drive.state"
  expect 1 "--drive with a $cut drive.state" "$T" --drive "emu:$D/d" info
  says "drive.state"; says "damaged"; unchanged "$D/d/drive.state"
done
cp "$D/good.state" "$D/d/drive.state"
echo "explode" >"$D/d/faults.state"
expect 1 "damaged faults.state" "$T" --drive "emu:$D/d" info
says "faults.state"
expect 0 "--clear replaces a damaged faults.state" "$T" emu fault "$D/d" --clear
expect 0 "plug after the clear" "$T" emu plug "$D/d"
mv "$D/d/flash.img" "$D/flash.saved"
expect 1 "--drive without flash.img" "$T" --drive "emu:$D/d" info
says "flash.img is missing"
expect 1 "show without flash.img" "$T" emu show "$D/d"
says "flash.img is missing"
"$T" emu unplug "$D/d" >/dev/null
head -c 4096 "$D/flash.saved" >"$D/d/flash.img"
cp "$D/d/drive.state" "$D/d/drive.state.saved"
expect 1 "plug with a truncated flash.img" "$T" emu plug "$D/d"
says "flash.img"; says "truncated"; unchanged "$D/d/drive.state"
mkdir "$D/cwd"
cd "$D/cwd"
expect 1 "create with an empty folder name" "$T" emu create ""
says "folder name"
[ -z "$(ls -A)" ] || { echo "FAIL: create \"\" wrote into the current folder"; ls -A; fails=$((fails + 1)); }
cd - >/dev/null
expect 1 "create with size 0" "$T" emu create "$D/z" --size 0
says "size"

[ "$fails" = 0 ] && echo "emu cli: all passed"
exit $((fails > 0))
