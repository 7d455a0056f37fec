#!/usr/bin/env bash
# Long fuzzing of the container reader with libFuzzer under AddressSanitizer
# and UBSan (clang from Debian). Seeds: containers of our own writer and zips
# of 7zz with AES-256 and the traditional encryption.
#
# usage: scripts/fuzz-zip.sh [SECONDS]      (default 300)
# The fuzzer binary and the corpus stay in build/fuzz-zip/; a crash leaves
# its input there as crash-*.
set -euo pipefail
seconds=${1:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz-zip
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" \
  "$root/filetools/ZipReader_fuzz.cpp" "$root/filetools/ZipContainer.cpp" "$root/filetools/ZipCipher.cpp" \
  -lgcrypt -lgpg-error -lz -o "$out/zip_fuzz"
cd "$out/seeds"
printf 'short' > s.txt
seq 1 2000 > t.txt
if [ -x "$root/build/native/cli/tesselctl" ]; then
  for f in s.txt t.txt; do
    rm -f "$f.~sk"
    printf 'p\n' | "$root/build/native/cli/tesselctl" encrypt "$f" --hint hint --password-stdin >/dev/null
  done
fi
for mem in AES256 ZipCrypto; do
  rm -f "$mem.zip"
  7zz a -tzip -mem=$mem -pp "$mem.zip" t.txt >/dev/null
done
cd "$out"
./zip_fuzz -max_total_time="$seconds" -max_len=65536 corpus seeds
