#!/usr/bin/env bash
# DOS boot disks written by `tesselctl --drive emu:DIR dosboot` on emulated
# drives, judged by fsck.fat and mtools over a table of drive sizes, and
# booted in qemu with our test IO.SYS: the test IO.SYS reports that the boot
# program kept the DOS 7.1 contract; with the active flag cleared the master
# boot program says "Invalid partition table"; without IO.SYS the boot
# program says "Missing IO.SYS". Layouts that cannot hold are refused before
# anything is written.
#
# usage: dosboot-check.sh TESSELCTL
set -euo pipefail
[ $# -eq 1 ] || { sed -n 11p "$0" | sed 's/^# //' >&2; exit 2; }
tesselctl=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
dos=$work/dos
mkdir -p "$dos"
nasm -f bin -o "$dos/IO.SYS" "$here/../dosboot/TestIoSys.asm"
printf '[Options]\r\nBootGUI=0\r\n' >"$dos/MSDOS.SYS"
head -c 5000 /dev/urandom >"$dos/COMMAND.COM"
offset=$((63 * 512))

# make NAME SIZE --fat16|--fat32: a fresh drive laid out, exported as NAME.img.
make() {
  rm -rf "$work/$1.drv"
  "$tesselctl" emu create "$work/$1.drv" --size "$2" >/dev/null
  "$tesselctl" --drive "emu:$work/$1.drv" dosboot "$3" "$dos" >"$work/$1.log" 2>&1 || return 1
  # Everything dosboot writes lies in the first sectors (the 32 GiB layout
  # ends its metadata at 131,185); the rest stays a hole, as on the new drive.
  "$tesselctl" emu export "$work/$1.drv" --lun 0 --zone public --head 140000 "$work/$1.img" >/dev/null
}

# The files are in the root, read-only, hidden and system, and read back whole.
check_files() {
  local img=$1@@$offset name
  for name in IO.SYS MSDOS.SYS COMMAND.COM; do
    if [ "$(mattrib -i "$img" "::$name" | awk '{print $1}')" != SHR ]; then
      echo "FAIL $2: $name is not read-only, hidden and system: $(mattrib -i "$img" "::$name")" >&2
      return 1
    fi
    if ! mtype -i "$img" "::$name" | cmp -s - "$dos/$name"; then
      echo "FAIL $2: $name does not read back as copied" >&2
      return 1
    fi
  done
}

while read -r size type; do
  name=$size-${type#--}
  if ! make "$name" "$size" "$type"; then
    echo "FAIL $name: dosboot failed: $(cat "$work/$name.log")" >&2; fail=1; continue
  fi
  if "$here/check-fat.sh" "$work/$name.img" --fat "${type#--fat}" >/dev/null && check_files "$work/$name.img" "$name"; then
    echo "ok   $name: fsck.fat and mtools accept it, the system files are marked"
  else
    "$here/check-fat.sh" "$work/$name.img" --fat "${type#--fat}" || true; fail=1
  fi
  rm -rf "$work/$name.drv"
  case $name in 256M-fat16|4G-fat32|256M-fat32) ;; *) rm -f "$work/$name.img" ;; esac
done <<'SIZES'
16M --fat16
64M --fat16
256M --fat16
1G --fat16
2047M --fat16
65M --fat32
256M --fat32
4G --fat32
32G --fat32
SIZES

# Refused before anything is written: the marker in sector 0 stays.
for row in "2G --fat16" "4M --fat16" "64M --fat32"; do
  set -- $row
  rm -rf "$work/refused.drv"
  "$tesselctl" emu create "$work/refused.drv" --size "$1" >/dev/null
  "$tesselctl" --drive "emu:$work/refused.drv" format --visible >/dev/null
  "$tesselctl" emu export "$work/refused.drv" --lun 0 --zone public --head 2048 "$work/before.img" >/dev/null
  if "$tesselctl" --drive "emu:$work/refused.drv" dosboot "$2" "$dos" 2>"$work/refused.log" ||
     ! grep -q "DOS Boot Fail" "$work/refused.log"; then
    echo "FAIL $1 $2: not refused" >&2; fail=1; continue
  fi
  "$tesselctl" emu export "$work/refused.drv" --lun 0 --zone public --head 2048 "$work/after.img" >/dev/null
  if cmp -s "$work/before.img" "$work/after.img"; then
    echo "ok   $1 $2: refused with \"DOS Boot Fail\", nothing written"
  else
    echo "FAIL $1 $2: refused, but the drive changed" >&2; fail=1
  fi
done

# qemu: our boot chain starts the test IO.SYS in both layouts.
boot() {  # IMAGE TEXT WHAT
  if "$here/qemu-boot.sh" "$1" "$2" --timeout 10 >/dev/null 2>"$work/qemu.log"; then
    echo "ok   $3: the screen shows \"$2\""
  else
    echo "FAIL $3" >&2; cat "$work/qemu.log" >&2; fail=1
  fi
}
kept="Tessel test IO.SYS: contract kept"
boot "$work/256M-fat16.img" "$kept" "FAT16 boot"
boot "$work/4G-fat32.img" "$kept" "FAT32 boot"

cp --sparse=always "$work/256M-fat16.img" "$work/inactive.img"
printf '\x00' | dd of="$work/inactive.img" bs=1 seek=446 conv=notrunc status=none
boot "$work/inactive.img" "Invalid partition table" "active flag cleared"

for name in 256M-fat16 4G-fat32; do
  mattrib -i "$work/$name.img@@$offset" -r -s -h ::IO.SYS
  mdel -i "$work/$name.img@@$offset" ::IO.SYS
  boot "$work/$name.img" "Missing IO.SYS" "$name without IO.SYS"
done

# Negative control: a zeroed boot sector of the partition must not start it.
dd if=/dev/zero of="$work/256M-fat32.img" bs=512 seek=63 count=1 conv=notrunc status=none
if "$here/qemu-boot.sh" "$work/256M-fat32.img" "$kept" --timeout 5 >/dev/null 2>&1; then
  echo "FAIL the test IO.SYS started from a zeroed boot sector" >&2; fail=1
else
  echo "ok   a zeroed boot sector starts nothing"
fi
exit $fail
