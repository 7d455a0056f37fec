#!/usr/bin/env bash
# Long fuzzing of the autorun.inf reader and the launcher's command-line
# builder with libFuzzer under AddressSanitizer and UBSan (clang from Debian).
#
# usage: scripts/fuzz-autorun.sh [SECONDS]      (default 300)
# The fuzzer binary and the corpus stay in build/fuzz-autorun/; a crash
# leaves its input there as crash-*.
set -euo pipefail
seconds=${1:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz-autorun
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" \
  "$root/boottools/AutorunInf_fuzz.cpp" "$root/boottools/AutorunJob.cpp" "$root/base/Clock.cpp" \
  -o "$out/autorun_fuzz"
printf '[autorun]\r\nopen=setup.exe\r\nicon=setup.ico\r\n' >"$out/seeds/plain.inf"
printf '[AutoRun]\nOPEN = tools\\app.exe -x\n' >"$out/seeds/spaces.inf"
printf '"E:\\show.pps"FireFoxHTML"C:\\Fox\\fox.exe" -url "%%1"' >"$out/seeds/launch"
cd "$out"
./autorun_fuzz -max_total_time="$seconds" -max_len=4096 corpus seeds
