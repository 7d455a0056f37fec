#!/usr/bin/env bash
# The encrypted containers against an independent zip tool (7zz): what
# tesselctl writes, 7zz tests, lists and extracts to the same bytes, with one
# member, AES-256 and the hint as comment, and refuses under a wrong
# password; what 7zz writes (AES-256 and the traditional encryption, one
# file), tesselctl decrypts.
#
# usage: zip-interop.sh TESSELCTL
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: zip-interop.sh TESSELCTL" >&2; exit 2; }
ctl=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "zip-interop: $*" >&2; exit 1; }
randpw() { head -c 12 /dev/urandom | base64 | tr -d '\n' | tr '/+' ' -'; }

: > empty.dat
head -c $((100 << 20)) /dev/urandom > big.bin
seq 1 200000 | sed 's/$/ lines of text/' > "text file.txt"
cp "text file.txt" "Größe ünd Übersicht.txt"
hints=("" "a hint with spaces" "Paßwort-Hinweis: die Katze" "ヒント: 猫の名前")
i=0
for f in empty.dat big.bin "text file.txt" "Größe ünd Übersicht.txt"; do
  pw=$(randpw)
  hint=${hints[$i]}
  i=$((i + 1))
  cp "$f" "$f.orig"
  printf '%s\n' "$pw" | "$ctl" encrypt "$f" --hint "$hint" --password-stdin >/dev/null
  c="$f.~sk"
  [ -f "$c" ] || fail "$f: no container"
  7zz t -p"$pw" "$c" >/dev/null || fail "$f: 7zz t refuses the container"
  7zz e -so -p"$pw" "$c" 2>/dev/null | cmp -s - "$f.orig" || fail "$f: 7zz extracts other bytes"
  listing=$(7zz l -slt "$c")
  [ "$(grep -c '^Path = ' <<<"$listing")" -eq 2 ] || fail "$f: not exactly one member"
  grep -qx "Path = $f" <<<"$listing" || fail "$f: member name differs"
  grep -qx 'Method = AES-256 Deflate' <<<"$listing" || fail "$f: not AES-256 Deflate"
  if [ -n "$hint" ]; then
    grep -qxF "Comment = $hint" <<<"$listing" || fail "$f: the hint is not the archive comment"
  fi
  if 7zz t -p"wrong$pw" "$c" >/dev/null 2>&1; then fail "$f: a wrong password passes"; fi
  # And back through our own reader, over the source (moved to .bak).
  printf '%s\n' "$pw" | "$ctl" decrypt "$c" --password-stdin >/dev/null
  cmp -s "$f" "$f.orig" || fail "$f: decrypt gives other bytes"
  cmp -s "$f.bak" "$f.orig" || fail "$f: the existing file was not kept as .bak"
  [ ! -e "$c" ] || fail "$f: the container stays after a successful decrypt"
  rm -f "$f.bak"
done

# Containers 7zz makes, with one file each.
for mem in AES256 ZipCrypto; do
  mkdir "$mem"
  (cd "$mem"
   cp "../text file.txt.orig" "doc.txt"
   pw=$(randpw)
   7zz a -tzip -mem=$mem -p"$pw" doc.txt.~sk doc.txt >/dev/null
   rm doc.txt
   printf '%s\n' "$pw" | "$ctl" decrypt doc.txt.~sk --password-stdin >/dev/null || fail "$mem: not opened"
   cmp -s doc.txt "../text file.txt.orig" || fail "$mem: other bytes"
   # A wrong password fails and leaves the container.
   mv doc.txt again.txt
   7zz a -tzip -mem=$mem -p"$pw" again.txt.~sk again.txt >/dev/null
   rm again.txt
   if printf 'nope\n' | "$ctl" decrypt again.txt.~sk --password-stdin >/dev/null 2>&1; then
     fail "$mem: a wrong password passes"
   fi
   [ -f again.txt.~sk ] && [ ! -e again.txt ] || fail "$mem: a failed decrypt changed the folder")
done
echo "zip-interop: all checks passed"
