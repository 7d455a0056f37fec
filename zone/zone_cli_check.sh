#!/usr/bin/env bash
# tesselctl --drive ... zone: the private-zone flows from the terminal, with
# the zones checked by fsck.fat and mtools after each change.
# usage: zone_cli_check.sh TESSELCTL WORKDIR
set -uo pipefail
ctl=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

expect() {  # expect CODE TEXT STDIN -- COMMAND...
  local code=$1 text=$2 input=$3
  shift 4
  local out rc
  out=$(printf '%b' "$input" | "$@" 2>&1)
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

fsck_zone() {  # fsck_zone DRIVE UNIT ZONE LABEL
  local img=$work/zone.img
  if ! "$ctl" emu export "$1" --lun "$2" --zone "$3" --partition "$img" >/dev/null 2>&1 ||
     ! fsck.fat -n "$img" >/dev/null 2>&1 ||
     ! minfo -i "$img" :: 2>/dev/null | grep -qF "disk label=\"$4"; then
    echo "FAIL: unit $2 $3 zone of $1 is not a FAT volume labelled $4"
    failures=$((failures + 1))
  else
    echo "ok: unit $2 $3 zone labelled $4"
  fi
}

for family in "B --secure" "C"; do
  d=$work/drive-${family%% *}
  # shellcheck disable=SC2086
  "$ctl" emu create "$d" --family $family --size 64M --private 16M >/dev/null
  z=("$ctl" --drive "emu:$d" zone)
  expect 0 "private zone:       closed" "" -- "${z[@]}" status
  expect 0 "New password has been set successfully." "\nsecret\nsecret\n" -- \
    "${z[@]}" password --password-stdin --hint "hint of the zone"
  expect 1 "Incorrect Password" "wrong\n" -- "${z[@]}" login --password-stdin
  expect 0 "wrong passwords:    1" "" -- "${z[@]}" status
  expect 0 "hint of" "" -- "${z[@]}" hint
  expect 0 "Login to the Private Zone successfully" "secret\n" -- "${z[@]}" login --password-stdin
  expect 0 "wrong passwords:    0" "" -- "${z[@]}" status
  expect 0 "Logout from the Private Zone successfully" "" -- "${z[@]}" logout
  # Not a password from the command line: there is no such option.
  expect 2 "unknown zone option" "" -- "${z[@]}" login --password secret
  expect 1 "Private Zone is Too Large" "secret\n" -- "${z[@]}" resize --private 60M --password-stdin --yes
  expect 0 "public zone 10 MiB, private zone 54 MiB" "secret\n" -- \
    "${z[@]}" resize --public 5M --password-stdin --yes
  fsck_zone "$d" 0 public "TESSEL"  # the label of the new drive survived
  expect 0 "Login to the Private Zone successfully" "secret\n" -- "${z[@]}" login --password-stdin
  fsck_zone "$d" 0 private "TESSEL"
  expect 0 "Logout" "" -- "${z[@]}" logout
done

# Partition: two units, each its own FAT volume after the replug.
d=$work/drive-B
expect 0 "Partition the USB flash disk successful." "" -- "$ctl" --drive "emu:$d" zone partition --unit0 24M --yes
"$ctl" emu plug "$d" >/dev/null 2>&1
expect 0 "units:              2" "" -- "$ctl" --drive "emu:$d" info
fsck_zone "$d" 0 public "LUN0"
fsck_zone "$d" 1 public "LUN1"
expect 1 "only family B and variant M" "" -- "$ctl" --drive "emu:$work/drive-C" zone partition --unit0 24M --yes

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all zone command checks passed"
