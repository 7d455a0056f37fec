#!/usr/bin/env bash
# Runs Tessel.exe under Wine the way a user meets it: started from the drive,
# in a Wine prefix of its own with a virtual desktop (so its windows and tray
# icon are visible), on the emulated drive when there is one. Headless runs
# get an Xvfb display of their own; screenshots of the desktop are saved
# while the program runs.
#
#   scripts/run-tessel.sh [--seconds N] [--every S] [--out DIR] [--fresh] [-- ARGS...]
#
#   --seconds N  how long to let the program run (default 12)
#   --every S    seconds between screenshots (default 2)
#   --out DIR    where the prefix, the drive folder and the screenshots go
#                (default build/run-tessel)
#   --fresh      start from a new prefix (first start on a PC)
#   ARGS         command-line switches for Tessel.exe (-k, -o, -p, -r)
#
# Environment: TESSEL_EMULATOR=DIR runs on the emulated drive whose state is
# in DIR (created with "tesselctl emu create" when missing); without it a
# plain folder mapped as a removable drive stands for the drive. DISPLAY is
# used when set, unless TESSEL_HEADLESS=1. TESSEL_EXE runs another build of
# the program instead of building build/windows/app/Tessel.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=12 every=2 out=build/run-tessel fresh=0 args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --) shift; args=("$@"); break ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "run-tessel.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

exe=${TESSEL_EXE:-build/windows/app/Tessel.exe}
if [ -z "${TESSEL_EXE:-}" ]; then
  if [ ! -f build/windows/build.ninja ]; then cmake --preset windows >/dev/null; fi
  cmake --build --preset windows -j4 --target Tessel >/dev/null
fi
[ -f "$exe" ] || { echo "run-tessel.sh: $exe was not built" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
shots="$out/screenshots"
rm -rf "$shots" && mkdir -p "$shots"
[ $fresh -eq 1 ] && rm -rf "$out/wine"
. scripts/wine-env.sh "$out/wine"
# The zone's size and free space at the emulated drive's letter (docs/emulator.md).
shim=build/native/emulator/libtessel_wine_volume.so
[ -f "$shim" ] && export LD_PRELOAD="$root/$shim"

# --- display --------------------------------------------------------------
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
. "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ] || [ "${TESSEL_HEADLESS:-0}" = 1 ]; then
  start_xvfb 141 199
fi
echo "run-tessel: display $DISPLAY, prefix $WINEPREFIX"

# --- prefix with a virtual desktop -------------------------------------------
if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768 /f \
    >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.tessel-ready"
  echo "run-tessel: created the prefix"
fi

. "$root/scripts/wine-fonts.sh"
wine_fonts "$WINEPREFIX"

# --- the drive ----------------------------------------------------------------
ctl=build/native/cli/tesselctl
letter=e
drive_dir=""
if [ -n "${TESSEL_EMULATOR:-}" ]; then
  [ -x "$ctl" ] || { cmake --preset native >/dev/null && cmake --build --preset native -j 6 --target tesselctl >/dev/null; }
  mkdir -p "$(dirname "$TESSEL_EMULATOR")"
  TESSEL_EMULATOR=$(cd "$(dirname "$TESSEL_EMULATOR")" && pwd)/$(basename "$TESSEL_EMULATOR")
  export TESSEL_EMULATOR
  [ -d "$TESSEL_EMULATOR" ] || "$ctl" emu create "$TESSEL_EMULATOR" || true
  "$ctl" emu plug "$TESSEL_EMULATOR" >/dev/null 2>&1 || true
  if "$ctl" emu wine-map "$TESSEL_EMULATOR" "$WINEPREFIX" >/dev/null 2>&1; then
    # The emulator mapped its units' letters; the first removable one is ours.
    for l in d e f g h i j k l m n o p q r s t u v w x y z; do
      if [ -L "$WINEPREFIX/dosdevices/$l:" ] &&
         readlink "$WINEPREFIX/dosdevices/$l:" | grep -q "$TESSEL_EMULATOR"; then
        letter=$l; drive_dir=$(readlink -f "$WINEPREFIX/dosdevices/$l:"); break
      fi
    done
  fi
  [ -n "$drive_dir" ] && echo "run-tessel: emulated drive at ${letter^^}: ($TESSEL_EMULATOR)"
fi
if [ -z "$drive_dir" ]; then
  drive_dir="$out/drive"
  mkdir -p "$drive_dir"
  ln -sfn "$drive_dir" "$WINEPREFIX/dosdevices/$letter:"
  wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /t REG_SZ /d floppy /f >/dev/null 2>&1
  echo "TESSEL" >"$drive_dir/.windows-label"
  echo "run-tessel: a plain folder stands for the drive at ${letter^^}: (no emulated drive)"
fi
# What the drive ships: the program and the libraries that were built.
cp -f "$exe" "$drive_dir/Tessel.exe"
for lib in build/windows/postrel/Postrel.dll build/windows/components/*/RodoVezEvod.dll \
           build/windows/components/*/XceedZip.dll; do
  [ -f "$lib" ] && cp -f "$lib" "$drive_dir/"
done
wineserver -k >/dev/null 2>&1 || true  # drive type changes take effect in a new server

# --- run ----------------------------------------------------------------------
echo "run-tessel: starting ${letter^^}:\\Tessel.exe ${args[*]:-}"
( cd "$drive_dir" && wine "${letter^^}:\\Tessel.exe" "${args[@]}" ) >"$out/wine.log" 2>&1 &
start=$(date +%s)
n=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
  sleep "$every"
  n=$((n + 1))
  import -display "$DISPLAY" -window root "$(printf '%s/shot-%02d.png' "$shots" "$n")" 2>/dev/null || true
done

# --- what it left behind --------------------------------------------------------
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*AppData/Roaming' | head -1)
echo "run-tessel: home folder ${appdata:-?}/Tessel:"
ls -la "${appdata:-/nonexistent}/Tessel" 2>/dev/null | sed 's/^/  /' || echo "  (none)"
echo "run-tessel: settings key:"
wine reg query 'HKCU\Software\Vorlane\Tessel' 2>/dev/null | tr -d '\r' | sed -n '3,$p' | sed 's/^/  /' || true
echo "run-tessel: $n screenshots in $shots"
