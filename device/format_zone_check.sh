#!/usr/bin/env bash
# Formats zones of emulated drives through the drive object (tesselctl
# --drive ... format), exports each zone as the controller shows it, and lets
# the independent checkers judge the file system: fsck.fat -n on the
# partition, minfo on the partitioned image.
# usage: format_zone_check.sh TESSELCTL WORKDIR
set -euo pipefail
ctl=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

check() {  # check NAME IMAGE HIDDEN LABEL
  local name=$1 image=$2 hidden=$3 label=$4
  dd if="$image" of="$work/$name.part" bs=512 skip="$hidden" status=none
  fsck.fat -n "$work/$name.part" > "$work/$name.fsck" 2>&1 ||
    { echo "FAIL $name: fsck.fat -n"; cat "$work/$name.fsck"; exit 1; }
  minfo -i "$image@@$((hidden * 512))" :: > "$work/$name.minfo" 2>&1 ||
    { echo "FAIL $name: minfo"; cat "$work/$name.minfo"; exit 1; }
  grep -q "disk label=\"$label" "$work/$name.minfo" ||
    { echo "FAIL $name: label $label not seen"; cat "$work/$name.minfo"; exit 1; }
  echo "ok $name"
}

hidden_of() { sed -n 's/.*partition at zone sector \([0-9]*\).*/\1/p' "$1"; }

# The private zone of every family, written at its drive address (FormatAt).
for family in "A" "A --variant M" "A --variant W" "B" "B --secure" "C" "D"; do
  name=$(echo "$family" | tr -d ' -' | tr 'A-Z' 'a-z')
  dir="$work/$name"
  # shellcheck disable=SC2086
  "$ctl" emu create "$dir" --family $family --size 48M --private 20M > /dev/null
  "$ctl" --drive "emu:$dir" info > "$work/$name.info"
  read -r start public < <(sed -n 's/^unit 0 zones: *start \([0-9]*\), public \([0-9]*\) sectors.*/\1 \2/p' \
    "$work/$name.info")
  "$ctl" --drive "emu:$dir" format --at $((start + public)) --label PRIVZONE > "$work/$name.fmt"
  "$ctl" emu export "$dir" --lun 0 --zone private "$work/$name.img"
  check "$name-private" "$work/$name.img" "$(hidden_of "$work/$name.fmt")" PRIVZONE
done

# The visible zone (FormatVisible, WRITE(10) in 16-sector chunks).
dir="$work/visible"
"$ctl" emu create "$dir" --family B --size 64M > /dev/null
"$ctl" --drive "emu:$dir" format --visible --label PUBLIC > "$work/visible.fmt"
"$ctl" emu export "$dir" --lun 0 --zone public "$work/visible.img"
check visible-public "$work/visible.img" "$(hidden_of "$work/visible.fmt")" PUBLIC
