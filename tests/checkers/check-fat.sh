#!/usr/bin/env bash
# Independent check of a FAT file system we wrote: fsck.fat must accept it
# without a single warning, and mtools must read the label and the geometry
# we meant.
#
# usage: check-fat.sh IMAGE [--volume | --offset SECTOR] [--label LABEL]
#                     [--fat 12|16|32] [--cluster-sectors N]
#
#   IMAGE       a disk image with a partition table (the file system is the
#               first partition), or with --volume a bare volume, or with
#               --offset the volume starting at that sector
#   --label     the volume label mdir must show (trailing spaces ignored)
#   --fat       the FAT type fsck.fat must determine from the cluster count
#   --cluster-sectors  sectors per cluster minfo must show
# Exit 0 when every check passes; 1 with the reasons on stderr otherwise;
# 2 on bad usage.
set -euo pipefail

usage() { sed -n '6,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
image=$1; shift
mode=table offset=0 label="" fat="" spc=""
while [ $# -gt 0 ]; do
  case $1 in
    --volume) mode=volume ;;
    --offset) mode=offset; offset=${2:?}; shift ;;
    --label) label=${2?}; shift ;;
    --fat) fat=${2:?}; shift ;;
    --cluster-sectors) spc=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ -f "$image" ] || { echo "check-fat: no image $image" >&2; exit 2; }

fail=0
bad() { echo "check-fat: $image: $*" >&2; fail=1; }

u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

image_bytes=$(stat -c %s "$image")
if [ $mode = table ]; then
  [ "$(od -An -tx1 -j510 -N2 "$image" | tr -d ' ')" = 55aa ] || bad "no 55 AA at the end of the partition table"
  offset=$(u32 "$image" $((0x1BE + 8)))
  length=$(u32 "$image" $((0x1BE + 12)))
  [ "$offset" -gt 0 ] && [ "$length" -gt 0 ] || { bad "partition entry 1 is empty"; exit 1; }
  [ $(( (offset + length) * 512 )) -le "$image_bytes" ] || bad "partition 1 ends beyond the image"
  for e in 1 2 3; do
    [ "$(od -An -tx1 -j $((0x1BE + 16 * e)) -N16 "$image" | tr -d ' \n')" = 00000000000000000000000000000000 ] ||
      bad "partition entry $((e + 1)) is not empty"
  done
else
  length=$(( image_bytes / 512 - offset ))
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
volume=$work/volume.img
# fsck.fat reads a volume from its first byte: copy the partition out, only
# the parts of the image that hold data (a 32 GiB image is mostly holes).
python3 - "$image" "$volume" $((offset * 512)) $((length * 512)) <<'PY'
import os, sys
src_path, dst_path, start, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
src = os.open(src_path, os.O_RDONLY)
dst = os.open(dst_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
os.ftruncate(dst, size)
end = min(start + size, os.fstat(src).st_size)
pos = start
while pos < end:
    try:
        data = os.lseek(src, pos, os.SEEK_DATA)
    except OSError:
        break
    if data >= end:
        break
    hole = min(os.lseek(src, data, os.SEEK_HOLE), end)
    while data < hole:
        chunk = os.pread(src, min(hole - data, 1 << 20), data)
        os.pwrite(dst, chunk, data - start)
        data += len(chunk)
    pos = hole
PY

# fsck.fat: exit 0 and nothing but its usual report.
if ! fsck.fat -n -v "$volume" >"$work/fsck.txt" 2>&1; then
  bad "fsck.fat failed:"; sed 's/^/  /' "$work/fsck.txt" >&2
fi
grep -vE '^(fsck\.fat [0-9.]+ \(|Checking we can access the last sector|Boot sector contents:|System ID "|Media byte 0x|Checking for unused clusters\.|Checking free cluster summary\.|Reclaiming unconnected clusters\.|'\
' *[0-9]+ (bytes per logical sector|bytes per cluster|reserved sectors?|root directory entries|hidden sectors|sectors total)$|'\
'First FAT starts at byte|Root directory (starts at byte|start at cluster)|Data area starts at byte| *[0-9]+ FATs, (12|16|32) bit entries$|'\
' *[0-9]+ bytes per FAT \(= [0-9]+ sectors\)$| *[0-9]+ data clusters \([0-9]+ bytes\)$|[0-9]+ sectors/track, [0-9]+ heads$|'\
'.*: [0-9]+ files?, [0-9]+/[0-9]+ clusters$)' "$work/fsck.txt" >"$work/unexpected.txt" || true
if [ -s "$work/unexpected.txt" ]; then
  bad "fsck.fat reported:"; sed 's/^/  /' "$work/unexpected.txt" >&2
fi
if [ -n "$fat" ]; then
  got=$(sed -nE 's/^ *[0-9]+ FATs, ([0-9]+) bit entries$/\1/p' "$work/fsck.txt")
  [ "$got" = "$fat" ] || bad "fsck.fat sees FAT${got:-?}, expected FAT$fat"
fi

# mtools on the original image at the partition's offset.
if ! minfo -i "$image@@$((offset * 512))" :: >"$work/minfo.txt" 2>&1; then
  bad "minfo failed:"; sed 's/^/  /' "$work/minfo.txt" >&2
fi
if ! mdir -i "$image@@$((offset * 512))" :: >"$work/mdir.txt" 2>&1; then
  bad "mdir failed:"; sed 's/^/  /' "$work/mdir.txt" >&2
fi
if [ -n "$spc" ]; then
  got=$(sed -nE 's/^cluster size: ([0-9]+) sectors$/\1/p' "$work/minfo.txt")
  [ "$got" = "$spc" ] || bad "minfo: ${got:-?} sectors per cluster, expected $spc"
fi
if [ $mode = table ]; then
  got=$(sed -nE 's/^hidden sectors: ([0-9]+)$/\1/p' "$work/minfo.txt")
  [ "$got" = "$offset" ] || bad "minfo: ${got:-?} hidden sectors, the partition starts at $offset"
  small=$(sed -nE 's/^small size: ([0-9]+) sectors$/\1/p' "$work/minfo.txt")
  big=$(sed -nE 's/^big size: ([0-9]+) sectors$/\1/p' "$work/minfo.txt")
  got=$small; [ "${small:-0}" != 0 ] || got=$big
  [ "$got" = "$length" ] || bad "minfo: volume of ${got:-?} sectors, the partition has $length"
fi
if [ -n "$label" ]; then
  want=$(printf '%s' "$label" | sed 's/ *$//')
  got=$(sed -nE 's/^ Volume in drive : is (.*)$/\1/p' "$work/mdir.txt" | sed 's/ *$//')
  [ "$got" = "$want" ] || bad "mdir: label '${got}', expected '$want'"
  got=$(sed -nE 's/^disk label="(.*)"$/\1/p' "$work/minfo.txt" | sed 's/ *$//')
  [ "$got" = "$want" ] || bad "minfo: boot sector label '${got}', expected '$want'"
fi

[ $fail -eq 0 ] && echo "check-fat: $image: ok (fsck.fat clean, mtools read it)"
exit $fail
