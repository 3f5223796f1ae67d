#!/usr/bin/env bash
# The libraries of the Windows build, made once per machine into a cache folder
# outside the checkout:
#
#   $TRAMELO_WINDOWS_PREFIX (default ~/.cache/tramelo/windows)
#     qt6-mingw/    qtbase 6.4.2: Core, Gui, Widgets, Test, platform plugins
#     win64-deps/   zlib, OpenSSL 3, libcurl, pugixml, GoogleTest, the
#                   single-file cpp-httplib, SQLite, the MinGW runtime DLLs
#
# A prebuilt qtbase and library set for this toolchain is used when present:
# $TRAMELO_WINDOWS_TOOLCHAINS, else shared/toolchains/ beside the checkout
# (the folder above the repository's top folder, of the main checkout when
# this is a worktree, or of the clone's origin). Without it everything is
# built from the distribution's own source packages (apt-get source), qtbase
# alone taking about 35 minutes on two cores. SQLite is always built from the
# distribution's source: no prebuilt set carries it.
#
# Source packages need deb-src entries. When the system has none, a private
# list under the cache folder names the distribution's deb-src archives; the
# system's apt configuration is left alone.
#
# Usage: scripts/windows-deps.sh [--check | --available]
#   --check      exit 0 when the cache is complete, 1 otherwise; builds nothing
#   --available  exit 0 when the cache is complete or a prebuilt set is found
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${TRAMELO_WINDOWS_PREFIX:-$HOME/.cache/tramelo/windows}"
jobs="${JOBS:-2}"
triple=x86_64-w64-mingw32
# Bumped when the cache's content changes, so that old caches are redone.
recipe=1
stamp="$prefix/.complete"

complete() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; }
if [ "${1:-}" = "--check" ]; then
  complete
  exit
fi
if [ "${1:-}" != "--available" ] && complete; then
  exit 0
fi

say() { echo "windows-deps: $*"; }
# Heavy work stays out of the way of everything else on the machine.
run() { nice -n 19 "$@"; }

# ---------------------------------------------------------------- prebuilt

find_toolchains() {
  local candidates=()
  if [ -n "${TRAMELO_WINDOWS_TOOLCHAINS:-}" ]; then
    candidates+=("$TRAMELO_WINDOWS_TOOLCHAINS")
  else
    candidates+=("$repo/../shared/toolchains")
    local common
    if common="$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)"; then
      candidates+=("$(dirname "$common")/../shared/toolchains")
    fi
    local origin
    if origin="$(git -C "$repo" config --get remote.origin.url 2>/dev/null)" && [ -d "$origin" ]; then
      candidates+=("$origin/../shared/toolchains")
    fi
  fi
  local c
  for c in "${candidates[@]}"; do
    if [ -f "$c/qt6.4.2-mingw64-posix.tar.xz" ] && [ -f "$c/win64-deps.tar.xz" ]; then
      (cd "$c" && pwd)
      return 0
    fi
  done
  return 1
}

# ---------------------------------------------------------------- sources

apt_opts=()
sources_ready=0

# deb-src entries for apt-get source: the system's, or a private list when the
# system has none. Runs in the main shell, once.
setup_sources() {
  [ "$sources_ready" -eq 1 ] && return 0
  sources_ready=1
  if apt-get source --print-uris sqlite3 >/dev/null 2>&1; then
    return 0
  fi
  local apt_dir="$work/apt"
  say "the system's apt sources have no deb-src entries: using a private list in $apt_dir"
  say "(to use the system's instead, add deb-src lines to /etc/apt/sources.list.d/ and run apt-get update)"
  . /etc/os-release
  local mirror="${TRAMELO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
  local security="${TRAMELO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] $mirror $VERSION_CODENAME main
deb-src [signed-by=$keyring] $mirror $VERSION_CODENAME-updates main
deb-src [signed-by=$keyring] $security $VERSION_CODENAME-security main
EOF
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  if [ "$(id -u)" -eq 0 ]; then apt_opts+=(-o APT::Sandbox::User=root); fi
  apt-get "${apt_opts[@]}" -qq update
}

# Fetches and unpacks a source package (Debian's patches applied) into a new
# folder and prints the unpacked tree's path.
fetch_source() {
  local package="$1" into="$2"
  mkdir -p "$into"
  (cd "$into" && apt-get "${apt_opts[@]}" -qq source "$package" >/dev/null 2>&1) ||
    { say "apt-get source $package failed" >&2; return 1; }
  find "$into" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

work=""
cleanup() { if [ -n "$work" ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

build_sqlite() {
  local deps="$1" src
  say "SQLite from the distribution's source"
  src="$(fetch_source sqlite3 "$work/sqlite-src")"
  mkdir -p "$work/sqlite-build"
  # The single-file amalgamation is generated with the host's compiler and
  # tclsh, then compiled into a DLL with the cross compiler.
  (cd "$work/sqlite-build" && run "$src/configure" --disable-tcl --disable-readline >/dev/null &&
    run make -s sqlite3.c >/dev/null)
  mkdir -p "$deps/bin" "$deps/lib" "$deps/include"
  (cd "$work/sqlite-build" &&
    run $triple-gcc-posix -O2 -shared -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA sqlite3.c \
      -o "$deps/bin/sqlite3.dll" -Wl,--out-implib,"$deps/lib/libsqlite3.dll.a" &&
    cp sqlite3.h sqlite3ext.h "$deps/include/")
}

cross_cmake() {
  local src="$1" build="$2" deps="$3"
  shift 3
  run cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/windows-toolchain.cmake" -DTRAMELO_WINDOWS_PREFIX="$prefix.new" \
    -DCMAKE_INSTALL_PREFIX="$deps" "$@" >/dev/null
  run cmake --build "$build" -j "$jobs" >/dev/null
  run cmake --install "$build" >/dev/null
}

build_libraries() {
  local deps="$1" src
  mkdir -p "$deps/bin" "$deps/lib" "$deps/include"

  say "zlib"
  src="$(fetch_source zlib "$work/zlib")"
  (cd "$src" && run make -s -f win32/Makefile.gcc PREFIX=$triple- CC=$triple-gcc-posix >/dev/null &&
    run make -s -f win32/Makefile.gcc install SHARED_MODE=1 BINARY_PATH="$deps/bin" \
      INCLUDE_PATH="$deps/include" LIBRARY_PATH="$deps/lib" >/dev/null)

  say "OpenSSL"
  src="$(fetch_source openssl "$work/openssl")"
  (cd "$src" && run ./Configure mingw64 shared no-tests --cross-compile-prefix=$triple- \
      CC=gcc-posix CXX=g++-posix --prefix="$deps" --libdir=lib >/dev/null &&
    run make -s -j "$jobs" >/dev/null && run make -s install_sw >/dev/null)

  say "libcurl (OpenSSL; certificates from the system's store at run time)"
  src="$(fetch_source curl "$work/curl")"
  cross_cmake "$src" "$work/curl-build" "$deps" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON

  say "pugixml"
  src="$(fetch_source pugixml "$work/pugixml")"
  cross_cmake "$src" "$work/pugixml-build" "$deps" -DBUILD_SHARED_LIBS=ON -DPUGIXML_BUILD_TESTS=OFF

  say "GoogleTest"
  src="$(fetch_source googletest "$work/googletest")"
  cross_cmake "$src" "$work/googletest-build" "$deps" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON

  say "cpp-httplib (the single-file header)"
  src="$(fetch_source cpp-httplib "$work/httplib")"
  cp "$src/httplib.h" "$deps/include/"

  say "MinGW runtime DLLs"
  local dll
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
    cp "$($triple-g++-posix -print-file-name=$dll)" "$deps/bin/"
  done
  cp /usr/$triple/lib/libwinpthread-1.dll "$deps/bin/"
}

build_qtbase() {
  local qt="$1" src
  say "qtbase from the distribution's source (about 35 minutes on two cores)"
  src="$(fetch_source qt6-base "$work/qtbase")"
  mkdir -p "$qt" "$work/qtbase-build"
  # The installed Qt remembers this file's path: it stays inside the install.
  cat >"$qt/mingw64-toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER /usr/bin/x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/x86_64-w64-mingw32-windres)
set(CMAKE_AR /usr/bin/x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/x86_64-w64-mingw32-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  (cd "$work/qtbase-build" &&
    run "$src/configure" -prefix "$qt" -release -shared -platform win32-g++ -qt-host-path /usr \
      -nomake tests -nomake examples -no-opengl -no-dbus -no-pkg-config \
      -no-feature-sql -no-feature-network -no-feature-printsupport -feature-testlib \
      -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/mingw64-toolchain.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null &&
    run cmake --build . -j "$jobs" >/dev/null && run cmake --install . >/dev/null)
}

# ---------------------------------------------------------------- main

if [ "${1:-}" = "--available" ]; then
  complete || find_toolchains >/dev/null
  exit
fi

for tool in $triple-g++-posix $triple-gcc-posix cmake ninja; do
  command -v "$tool" >/dev/null || { say "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done

mkdir -p "$(dirname "$prefix")"
rm -rf "$prefix.new"
mkdir -p "$prefix.new"
work="$(mktemp -d "${TMPDIR:-/tmp}/tramelo-windows-deps.XXXXXX")"
setup_sources

if toolchains="$(find_toolchains)"; then
  say "unpacking the prebuilt Qt and libraries from $toolchains"
  tar -xJf "$toolchains/qt6.4.2-mingw64-posix.tar.xz" -C "$prefix.new"
  tar -xJf "$toolchains/win64-deps.tar.xz" -C "$prefix.new"
else
  say "no prebuilt toolchain parts found (set TRAMELO_WINDOWS_TOOLCHAINS to name their folder):"
  say "building everything from the distribution's source packages"
  build_libraries "$prefix.new/win64-deps"
  build_qtbase "$prefix.new/qt6-mingw"
fi
build_sqlite "$prefix.new/win64-deps"

# Swap in the finished cache in one step; a failed run leaves the old one.
rm -rf "$prefix.old"
[ -d "$prefix" ] && mv "$prefix" "$prefix.old"
mv "$prefix.new" "$prefix"
rm -rf "$prefix.old"
echo "$recipe" >"$stamp"
say "done: $prefix"
