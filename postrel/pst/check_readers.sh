#!/usr/bin/env bash
# check_readers.sh READER FILE WORKDIR: opens the personal folder file FILE
# with one of the public readers and checks what it reports. READER is
# pffinfo, pypff, readpst or pffexport. The file is copied under another name
# first, so that anything named after the store really comes from inside it.
set -euo pipefail
reader=$1 file=$2 work=$3
store="~ReriZEZ"
rm -rf "$work" && mkdir -p "$work"
cp "$file" "$work/copy.pst"
cd "$work"
fail() { echo "check_readers $reader: $*" >&2; exit 1; }

case $reader in
  pffinfo)
    out=$(pffinfo copy.pst) || fail "pffinfo exited $?"
    echo "$out"
    grep -Eq 'File size:[[:space:]]+32768 bytes' <<<"$out" || fail "size not reported as 32768"
    grep -Eq 'File type:[[:space:]]+32-bit' <<<"$out" || fail "not reported as a 32-bit file"
    ;;
  pypff)
    out=$(/usr/bin/python3 - copy.pst <<'PY'
import pypff, sys
f = pypff.file()
f.open(sys.argv[1])
print(f.message_store.name)
def walk(folder, depth):
    for i in range(folder.number_of_sub_folders):
        sub = folder.get_sub_folder(i)
        print("  " * depth + sub.name, sub.number_of_sub_messages)
        walk(sub, depth + 1)
walk(f.root_folder, 0)
PY
) || fail "pypff could not read the file"
    echo "$out"
    expected="$store
SPAM Search Folder 2 0
Top of Personal Folders 0
  Deleted Items 0
Search Root 0"
    [ "$out" = "$expected" ] || fail "store name or folder tree differs; expected:
$expected"
    ;;
  readpst)
    mkdir out
    readpst -r -o out copy.pst || fail "readpst exited $?"
    [ -d "out/$store" ] || fail "no folder $store made"
    [ -z "$(ls -A "out/$store")" ] || fail "folder $store is not empty"
    [ "$(ls -A out)" = "$store" ] || fail "unexpected output: $(ls -A out)"
    ;;
  pffexport)
    out=$(pffexport -q -t export copy.pst 2>&1) || fail "pffexport exited $?"
    echo "$out"
    if grep -q 'Unable to' <<<"$out"; then fail "pffexport reported an error"; fi
    [ -d "export.export/Top of Personal Folders/Deleted Items" ] || fail "Deleted Items not exported"
    ;;
  *)
    fail "unknown reader"
    ;;
esac
echo "check_readers $reader: ok"
