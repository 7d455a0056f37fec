#!/usr/bin/env bash
# register-outlookemu.sh register|unregister DLL
# Registers the emulated Outlook (OutlookEmu.dll) as the in-process server of
# Outlook's Application class in the Wine prefix of the environment
# ($WINEPREFIX). For test and demo prefixes only: never run it against a
# prefix or machine where a real Outlook may be wanted.
# The profile's default store is kept in the file named by
# TESSEL_OUTLOOK_PROFILE (a Windows path) when that is set for the program.
# "register" also creates the Office 2003 key that Tessel's start-up probes to
# decide that Outlook is configured, so the demo program offers mail.
set -euo pipefail
key='HKCR\CLSID\{0006F03A-0000-0000-C000-000000000046}'
case "${1:-}" in
  register)
    dll=$(winepath -w "$2")
    wine reg add "$key\\InprocServer32" /ve /d "$dll" /f >/dev/null
    wine reg add "$key\\InprocServer32" /v ThreadingModel /d Apartment /f >/dev/null
    wine reg add 'HKCU\Software\Microsoft\Office\11.0' /f >/dev/null
    ;;
  unregister)
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    ;;
  *) echo "usage: register-outlookemu.sh register|unregister DLL" >&2; exit 2 ;;
esac
