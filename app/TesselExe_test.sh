#!/usr/bin/env bash
# Tessel.exe as a whole, under Wine: started from a folder standing for the
# drive, the first instance copies itself into the home folder and starts the
# home copy with " -p"; only that restarted copy goes on to the Start-menu
# shortcut. The language dialog is suppressed beforehand so that the run
# needs nobody at the screen.
#   TesselExe_test.sh TESSEL_EXE WORK_DIR
set -euo pipefail
exe=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
# The home copy goes on to run the panel, the program's main loop: it is
# ended when the test ends, pass or fail.
end_program() { wine taskkill /F /IM Tessel.exe >/dev/null 2>&1 || true; }
trap end_program EXIT

rm -rf "$work" && mkdir -p "$work/drive"
cp "$exe" "$work/drive/Tessel.exe"
# The program imports the mail library: it starts only with it beside it.
cp "$(dirname "$exe")/Postrel.dll" "$work/drive/"
user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
home="$user_dir/AppData/Roaming/Tessel"
link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tesselkit.lnk"
rm -rf "$home" "$link"
wine reg delete 'HKCU\Software\Vorlane' /f >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Vorlane\Tessel' /v DoNotSelLang /t REG_BINARY /d 01 /f >/dev/null

# The drive folder's Windows name through the prefix's Z: drive (the host's
# root); winepath sometimes answers nothing while the machine is busy.
drive_win="Z:$(cd "$work/drive" && pwd | tr / '\\')"
(cd "$work/drive" && wine "$drive_win\\Tessel.exe") || fail "the first instance failed ($?)"

# The hand-over does not wait for the child: wait for its shortcut.
for _ in $(seq 100); do [ -f "$link" ] && break; sleep 0.2; done
[ -f "$link" ] || fail "no Start-menu shortcut: the home copy did not run with -p"
cmp -s "$exe" "$home/Tessel.exe" || fail "home folder has no copy of the program"
cmp -s "$exe" "$home/tmp/Tessel.exe" || fail "tmp has no copy of the program"
grep -aq "Tessel.exe" "$link" || fail "shortcut does not name Tessel.exe"
echo "ok: copied, handed over with -p, shortcut written"
