#!/usr/bin/env bash
# Formats images of a table of zone sizes with `tesselctl format` and hands
# each to check-fat.sh: every FAT type, the cluster-size steps and both type
# borders, the smallest and the largest size accepted. Sizes that cannot be
# formatted must be refused with nothing written. Finally a damaged image
# must fail the checker, so a silent checker cannot pass the table.
#
# usage: format-sizes.sh TESSELCTL
set -euo pipefail
[ $# -eq 1 ] || { sed -n 8p "$0" | sed 's/^# //' >&2; exit 2; }
tesselctl=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# sectors  FAT  sectors/cluster  label       why
table="
43         12   4   LUN0         smallest zone: metadata and one cluster
1399       12   4   LUN0         the plain FAT-size iteration swings here
2048       12   4   LUN0         1 MiB
16336      12   4   LUN0         largest size the estimate already calls FAT12
16337      12   4   LUN0         estimate says FAT16, the final count is FAT12
16401      12   4   LUN0         FAT12 whose count would reach 4085: wider gap
16409      16   4   LUN1         smallest FAT16: 4085 clusters
18432      12   8   LUN0         9 MiB: 8 sectors per cluster
20480      12   8   LUN0         10 MiB
32673      12   8   LUN0         estimate says FAT16, the final count is FAT12
32745      12   8   LUN0         FAT12 whose count would reach 4085: wider gap
32753      16   8   LUN1         smallest FAT16 with 8 sectors per cluster
36933      16   8   LUN0         FAT16 where the iteration swings
65536      16   8   EmptyVolume  32 MiB: partition below 65536 sectors (type 04)
131071     16   8   LUN0         a size off the alignment
131072     16   8   LUN0         64 MiB
524288     16  32   LUN1         256 MiB
2097152    16  32   LUN0         1 GiB: the estimate gives no type, FAT16 fits
2099199    16  32   LUN0         FAT16 whose count would reach 65525: wider gap
4193536    16  64   LUN0         largest size the estimate calls FAT16
4193537    16  64   LUN0         the estimate gives no type, FAT16 fits
4194337    16  64   LUN0         FAT16 whose count would reach 65525: wider gap
4196351    16  64   LUN0         largest FAT16 (just below 2049 MiB)
4196352    32   8   LUN0         2049 MiB: smallest FAT32
4197399    32   8   LUN0         FAT32 where the iteration swings
8388607    32   8   LUN0         largest 8-sector cluster FAT32
8388608    32  16   LUN0         4 GiB
36045183   32  16   LUN0         FAT32 where the iteration swings
67108864   32  16   LUN1         32 GiB
67110911   32  16   LUN0         largest zone accepted
"
while read -r sectors fat spc label why; do
  [ -n "$sectors" ] || continue
  img=$work/zone-$sectors.img
  if ! out=$("$tesselctl" format "$img" --sectors "$sectors" --label "$label" 2>&1); then
    echo "FAIL $sectors ($why): tesselctl format failed: $out" >&2; fail=1; continue
  fi
  if "$here/check-fat.sh" "$img" --label "$label" --fat "$fat" --cluster-sectors "$spc" >/dev/null; then
    echo "ok   $sectors sectors: FAT$fat, $spc sectors/cluster ($why)"
  else
    echo "FAIL $sectors sectors ($why)" >&2; fail=1
  fi
  rm -f "$img"
done <<<"$table"

# No label: the checkers accept the volume as one without a label.
for sectors in 20480 131072 8388608; do
  img=$work/nolabel-$sectors.img
  if "$tesselctl" format "$img" --sectors "$sectors" --label "" >/dev/null &&
     "$here/check-fat.sh" "$img" >/dev/null; then
    echo "ok   $sectors sectors without a label"
  else
    echo "FAIL $sectors sectors without a label" >&2; fail=1
  fi
  rm -f "$img"
done

# Refused sizes: a clear message, exit 1, no file left behind; an existing
# image of a refused size keeps every byte.
for sectors in 0 42 67110912 4294967295; do
  img=$work/refused-$sectors.img
  if "$tesselctl" format "$img" --sectors "$sectors" 2>"$work/err.txt"; then
    echo "FAIL $sectors sectors: accepted" >&2; fail=1
  elif [ -e "$img" ]; then
    echo "FAIL $sectors sectors: refused but $img was created" >&2; fail=1
  elif ! grep -q "cannot format" "$work/err.txt"; then
    echo "FAIL $sectors sectors: no clear message: $(cat "$work/err.txt")" >&2; fail=1
  else
    echo "ok   $sectors sectors refused"
  fi
done
img=$work/small.img
head -c $((40 * 512)) /dev/urandom >"$img"
sum=$(md5sum <"$img")
if "$tesselctl" format "$img" 2>/dev/null || [ "$(md5sum <"$img")" != "$sum" ]; then
  echo "FAIL an existing image too small to format was changed or accepted" >&2; fail=1
else
  echo "ok   existing image of 40 sectors refused and left as it was"
fi

# An existing image keeps its size and everything past the metadata; a
# different size given for it is refused with the file unchanged.
img=$work/existing.img
head -c $((64 << 20)) /dev/zero | tr '\0' '\345' >"$img"
tail_sum=$(tail -c $((1 << 20)) "$img" | md5sum)
if "$tesselctl" format "$img" --label KEEP >/dev/null &&
   [ "$(stat -c %s "$img")" = $((64 << 20)) ] &&
   [ "$(tail -c $((1 << 20)) "$img" | md5sum)" = "$tail_sum" ] &&
   "$here/check-fat.sh" "$img" --label KEEP --fat 16 >/dev/null; then
  echo "ok   existing 64 MiB image formatted in place, size and later data kept"
else
  echo "FAIL formatting an existing image" >&2; fail=1
fi
sum=$(md5sum <"$img")
if "$tesselctl" format "$img" --size 32M 2>/dev/null || [ "$(md5sum <"$img")" != "$sum" ]; then
  echo "FAIL an existing image accepted a different size or changed" >&2; fail=1
else
  echo "ok   a size other than the existing image's is refused"
fi

# Bad usage: exit 2, nothing created.
while IFS= read -r args; do
  [ -n "$args" ] || continue
  set +e; eval "\"\$tesselctl\" format $args" >/dev/null 2>&1; rc=$?; set -e
  if [ $rc -ne 2 ] || [ -e "$work/u.img" ]; then
    echo "FAIL 'format $args' gave exit $rc" >&2; fail=1; rm -f "$work/u.img"
  else
    echo "ok   usage error: format $args"
  fi
done <<USAGE
"$work/u.img"
--size 64M
"$work/u.img" --size 64X
"$work/u.img" --size 1000
"$work/u.img" --size 64M --sectors 131072
"$work/u.img" --sectors 64M
"$work/u.img" --size 64M --label TWELVECHARSX
"$work/u.img" --size 64M --bogus
"$work/u.img" --size 64M --label 'A*B'
"$work/u.img" --size 64M --label ' LEAD'
"$work/u.img" --size 64M --label $'\xe4'
"$work/u.img" "$work/v.img" --size 64M
USAGE

# Negative control: wrong free-cluster count in the FAT32 information sector.
img=$work/damaged.img
"$tesselctl" format "$img" --sectors 8388608 >/dev/null
printf '\001' | dd of="$img" bs=1 seek=$(( (24 + 1) * 512 + 488 )) conv=notrunc status=none
if "$here/check-fat.sh" "$img" >/dev/null 2>&1; then
  echo "FAIL the checker accepted a damaged information sector" >&2; fail=1
else
  echo "ok   damaged image rejected by the checker"
fi
exit $fail
