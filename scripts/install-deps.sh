#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when
# everything is present it prints nothing and touches nothing.
#
# usage: install-deps.sh [fuzz]   (fuzz: also what make fuzz needs, clang's
# libFuzzer and sanitizer runtimes, which the tests do not)
set -euo pipefail

packages=(
  g++ cmake make pkg-config libssl-dev zlib1g-dev googletest
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 fonts-wine xvfb xauth pulseaudio pulseaudio-utils socat
  libhamlib-utils direwolf multimon-ng sox imagemagick
  python3 python3-pil groff img2pdf poppler-utils icoutils unzip
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
