#!/usr/bin/env bash
# Installs every Debian package that the builds, the tests, the checkers and the
# demo need. Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # native build
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libgcrypt20-dev libgpg-error-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Windows build: MinGW-w64 with the posix thread model, windres, static libraries
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  # running and looking at the Windows binaries
  wine wine64 xvfb xauth x11-utils imagemagick xdotool fonts-wine
  fonts-dejavu-core fonts-noto-cjk fonts-liberation
  locales
  # independent checkers
  dosfstools mtools qemu-system-x86 7zip pff-tools pst-utils python3-pypff python3
  strace
  # peers of the file tools' benchmarks, and libFuzzer for scripts/fuzz-zip.sh
  rsync clang
  nasm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages are installed"
else
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales the screenshots of the translated dialogs run under.
if command -v locale-gen >/dev/null && [ -f /etc/locale.gen ]; then
  need=0
  for l in en_US de_DE fr_FR es_ES it_IT pt_BR ja_JP ko_KR zh_CN zh_TW ru_RU; do
    locale -a 2>/dev/null | grep -qi "^${l}.utf-\?8$" || need=1
  done
  if [ $need -eq 1 ]; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    for l in en_US de_DE fr_FR es_ES it_IT pt_BR ja_JP ko_KR zh_CN zh_TW ru_RU; do
      $SUDO sed -i "s/^# *\(${l}.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    done
    $SUDO locale-gen >/dev/null
    echo "setup: generated locales"
  fi
fi
