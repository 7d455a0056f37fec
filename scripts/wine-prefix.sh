#!/usr/bin/env bash
# wine-prefix.sh start|stop DIR
# start: creates the Wine prefix of DIR when it is missing (Managed=N, so a
#        hidden window does not stall on Xvfb) and keeps one wineserver alive.
# stop:  stops that wineserver; the registry is saved to the prefix then.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1
. "$here/wine-env.sh" "$2"
. "$here/wine-fonts.sh"

case "$cmd" in
  start)
    if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1 || true
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.tessel-ready"
      echo "created Wine prefix $WINEPREFIX"
    fi
    wine_fonts "$WINEPREFIX"
    # Not in the background: wineserver returns once its socket is up, so the
    # first Wine process below finds this persistent server instead of
    # starting a passing one of its own (which would end during the run and
    # leave a test connecting to it waiting for ever).
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit 0 >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: wine-prefix.sh start|stop DIR" >&2; exit 2 ;;
esac
