# Sourced: the environment of a Wine prefix that belongs to one folder.
#   . scripts/wine-env.sh DIR
# HOME is set inside DIR before anything starts Wine, so the prefix's Desktop
# and Documents never link into the user's real home.
_wdir=$(mkdir -p "$1" && cd "$1" && pwd)
export HOME="$_wdir/home"
export WINEPREFIX="$_wdir/prefix"
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
unset _wdir
