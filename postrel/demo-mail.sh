#!/usr/bin/env bash
# demo-mail.sh [WINDOWS_BUILD [NATIVE_BUILD]]
# The mail library end to end under Wine, in a prefix of its own: the emulated
# Outlook is registered there for Outlook's class, a folder stands in for the
# drive M:, and maildemo.exe calls Postrel.dll's exports as Tessel does. The
# drive's files are then read back with tesselctl (when the native build is
# there). Messages the library would show are printed instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: the drive letter's link in the prefix must not depend on the
# folder the script was started from.
build=$(cd "${1:-$root/build/windows}" && pwd)
native=$(cd "${2:-$root/build/native}" 2>/dev/null && pwd || echo "${2:-$root/build/native}")
demo=$build/mail-demo
. "$root/scripts/wine-env.sh" "$demo/wine"

if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.tessel-ready"
fi
rm -rf "$demo/drive" "$demo/messages.txt"
mkdir -p "$demo/drive"
ln -sfn "$demo/drive" "$WINEPREFIX/dosdevices/m:"

"$root/components/outlookemu/register-outlookemu.sh" register "$build/components/outlookemu/OutlookEmu.dll"
trap '"$root/components/outlookemu/register-outlookemu.sh" unregister; wineserver -k >/dev/null 2>&1 || true' EXIT
export TESSEL_OUTLOOK_PROFILE=$(winepath -w "$demo/profile.emustore")
export POSTREL_MESSAGE_LOG=$(winepath -w "$demo/messages.txt")
rm -f "$demo/profile.emustore"
wine "$build/postrel/maildemo.exe" --sample-profile "$TESSEL_OUTLOOK_PROFILE"
status=0
wine "$build/postrel/maildemo.exe" M || status=$?
[ -f "$demo/messages.txt" ] && sed 's/^/message: /' "$demo/messages.txt"

echo "drive M: now holds:"
(cd "$demo/drive" && find "Outlook Data" -type f -printf '  %p  %s bytes\n' | sort)
if [ -x "$native/cli/tesselctl" ]; then
  "$native/cli/tesselctl" mail index "$demo/drive/Outlook Data/"*/~ReriZEZ.upi
fi
echo "the drive's store (as the emulated Outlook keeps it):"
sed -n 's/^F \([0-9]*\) [0-9]* [0-9]* \(.*\)/  folder \2/p; s/^I [0-9]* [^ ]* [^ ]* \(.*\)/    item \1/p' \
  "$demo/drive/Outlook Data/"*/~ReriZEZ.pst.emustore
exit $status
