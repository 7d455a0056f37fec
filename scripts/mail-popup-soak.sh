#!/usr/bin/env bash
# mail-popup-soak.sh [RUNS [ITEMS [BURNERS]]]
# The copy dialog's wait popup, RUNS times (50) under load: mail_popup_soak.exe
# opens CMailCopyDlg over the real Postrel.dll with the emulated Outlook
# registered in a prefix of its own, its PC store holding ITEMS mails (10000)
# in 50 folders, while BURNERS busy loops (4) run at the lowest priority
# beside it. Each run checks from inside the copy that the popup is on the
# screen before the library starts, that its stepping bar moved while the
# copy ran (every fifth run holds the library call 2.5 s longer, as a slow
# Outlook would), and that the popup is gone afterwards. Not part of the test
# command (docs/mailui.md has the figures). Needs the Windows build; starts
# an Xvfb of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-50}
items=${2:-10000}
burners=${3:-4}
build=$root/build/windows
work=$build/mail-soak
exe=$build/mailui/mail_popup_soak.exe
[ -f "$exe" ] || { echo "mail-popup-soak: build the windows preset first ($exe)" >&2; exit 2; }
. "$root/scripts/wine-env.sh" "$work/wine"
. "$root/scripts/xvfb.sh"
start_xvfb 150 190

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$root/components/outlookemu/register-outlookemu.sh" unregister || true
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.tessel-ready"
fi
rm -rf "$work/drive"
mkdir -p "$work/drive"
ln -sfn "$work/drive" "$WINEPREFIX/dosdevices/s:"
# The program and its library side by side, as Tessel has them.
cp "$exe" "$build/postrel/Postrel.dll" "$work/"

"$root/components/outlookemu/register-outlookemu.sh" register "$build/components/outlookemu/OutlookEmu.dll"
TESSEL_OUTLOOK_PROFILE=$(winepath -w "$work/profile.emustore")
export TESSEL_OUTLOOK_PROFILE
POSTREL_MESSAGE_LOG=$(winepath -w "$work/messages.txt")
export POSTREL_MESSAGE_LOG
rm -f "$work/messages.txt"
wine "$work/mail_popup_soak.exe" --profile "$TESSEL_OUTLOOK_PROFILE" "$items"

for _ in $(seq "$burners"); do
  nice -n 19 sh -c 'while :; do :; done' &
  pids+=($!)
done
status=0
wine "$work/mail_popup_soak.exe" S "$runs" 2500 | tee "$work/result.txt" || status=$?
[ -f "$work/messages.txt" ] && sed 's/^/library message: /' "$work/messages.txt"
exit $status
