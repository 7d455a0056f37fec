#!/usr/bin/env bash
# tesselctl mail index / template: what a user sees.
set -euo pipefail
ctl=$1
template=${2:-}   # the generated template the build embeds, when there is one
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

header='UPI\x00\x00\x01\x00\xde\x95\xab\x12'
one='\x00\x00\x00\x00\x00\x00\xf0\x3f'   # 1.0
two='\x00\x00\x00\x00\x00\x00\x00\x40'   # 2.0
printf "${header}pcA\0usb1\0${one}${two}pcB\0usb1\0${two}${one}pcC\0us" >"$work/good.upi"
out=$("$ctl" mail index "$work/good.upi") || fail "index of a good file failed"
grep -q '^version 65536, 2 records$' <<<"$out" || fail "header line: $out"
grep -q '^pc pcA  1.0000000000  drive usb1  2.0000000000  (shadowed)$' <<<"$out" || fail "first record: $out"
grep -q '^pc pcB  2.0000000000  drive usb1  1.0000000000$' <<<"$out" || fail "second record: $out"

printf 'UPX\x00\x00\x01\x00\xde\x95\xab\x12' >"$work/bad.upi"
mkdir "$work/folder.upi"
for f in "$work/bad.upi" "$work/missing.upi" "$work/folder.upi"; do
  rc=0
  err=$("$ctl" mail index "$f" 2>&1) || rc=$?
  [ "$rc" = 1 ] || fail "index $f: exit $rc, wanted 1: $err"
  grep -q 'Open Personal Folder Index file failed.' <<<"$err" || fail "message: $err"
done

if [ -n "$template" ]; then
  "$ctl" mail template "$work/t.pst" >/dev/null || fail "mail template failed"
  cmp -s "$work/t.pst" "$template" || fail "written template differs from the generated one"
  [ "$(stat -c %s "$work/t.pst")" = 32768 ] || fail "template size"
  if "$ctl" mail template "$work/no/such/folder/t.pst" 2>/dev/null; then fail "unwritable target accepted"; fi
fi
echo "mail cli: ok"
