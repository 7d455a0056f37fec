# Sourced: start_xvfb FIRST LAST starts an Xvfb on the first free display
# number in FIRST..LAST, exports DISPLAY and sets xvfb_pid (the caller stops
# it). Waits until the display's socket is there.
start_xvfb() {
  local n started=0
  for n in $(seq "$1" "$2"); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    started=1
    break
  done
  if [ $started -eq 0 ]; then
    echo "xvfb: every display from :$1 to :$2 is taken" >&2
    return 1
  fi
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && return 0
    sleep 0.1
  done
  echo "xvfb: no display came up" >&2
  return 1
}
