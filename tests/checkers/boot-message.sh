#!/usr/bin/env bash
# A PC booting from a formatted zone shows the partition-table program's
# message and then goes on to the next boot device (int 18h); a FAT32 volume
# booted by itself shows its boot program's note; with a zeroed
# partition-table sector the check must fail (negative control).
#
# usage: boot-message.sh TESSELCTL
set -euo pipefail
[ $# -eq 1 ] || { sed -n 7p "$0" | sed 's/^# //' >&2; exit 2; }
tesselctl=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
message="Pen Drive Without Operating System.Remove Pen Drive And Reboot. "
fail=0

for size in 64M 4G; do
  img=$work/zone-$size.img
  "$tesselctl" format "$img" --size "$size" >/dev/null
  if "$here/qemu-boot.sh" "$img" "$message"; then
    # The BIOS moves on once the program hands back with int 18h.
    if ! "$here/qemu-boot.sh" "$img" "${message}Booting from" >/dev/null 2>&1; then
      echo "FAIL $size: the message is not followed by the next boot device" >&2; fail=1
    fi
  else
    fail=1
  fi
done

# The FAT32 boot sector's own program, run by booting the volume by itself
# (the partition-table program never chains to it).
img=$work/zone-4G.img
hidden=$(od -An -tu4 -j $((0x1BE + 8)) -N4 "$img" | tr -d ' ')
dd if="$img" of="$work/volume.img" bs=512 skip="$hidden" count=64 status=none
truncate -s 64M "$work/volume.img"
"$here/qemu-boot.sh" "$work/volume.img" "This volume is not bootable." || fail=1

img=$work/zeroed.img
"$tesselctl" format "$img" --size 64M >/dev/null
dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc status=none
if "$here/qemu-boot.sh" "$img" "$message" >/dev/null 2>&1; then
  echo "FAIL the check passed on a zeroed partition-table sector" >&2; fail=1
else
  echo "ok   a zeroed partition-table sector does not show the message"
fi
exit $fail
