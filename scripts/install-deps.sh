#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Only missing packages are installed, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev libxkbcommon-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libsqlite3-dev
  libcpp-httplib-dev libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth xdotool time sqlite3 curl desktop-file-utils dpkg-dev
  # the zone database: make test runs the suite in several time zones
  tzdata
  # clang 14 with its sanitizer and libFuzzer runtimes; llvm-symbolizer gives
  # sanitizer reports their file and line.
  clang libclang-rt-14-dev llvm
  # The Windows build: the posix-thread MinGW-w64 cross compilers, Wine to run
  # its tests (wine64 is the 64-bit loader in /usr/lib/wine/), NSIS for the
  # installer, zip and xz for the packed folders.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis zip xz-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
