#!/usr/bin/env bash
# Gathers the Windows programs and everything they load into BUILD_DIR/dist/
# and packs it into BUILD_DIR/tramelo-VERSION-win64.zip:
#
#   tramelo.exe tramelo-cli.exe tramelo-exchange.exe (stripped)
#   every DLL they and the Qt plugins import, found in the Qt and library
#   folders of scripts/windows-deps.sh; the system's own DLLs stay out
#   platforms/ styles/ imageformats/   Qt's plugins
#   translations/qtbase_ru.qm          Qt's Russian texts (standard buttons)
#   qt.conf                            tells Qt the plugins lie beside the programs
#   help/                              the user's guide ("Справка → Помощь")
#
# Fails when a program or plugin imports a DLL that is neither shipped nor
# one of the system's (the DLLs Wine provides in place of the system's, and
# the API sets api-ms-win-* the system's loader resolves).
#
#   scripts/windows-dist.sh BUILD_DIR VERSION
set -euo pipefail

build_dir="$(cd "$1" && pwd)"
version="$2"
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${TRAMELO_WINDOWS_PREFIX:-$HOME/.cache/tramelo/windows}"
triple=x86_64-w64-mingw32
dist="$build_dir/dist"
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
search=("$prefix/qt6-mingw/bin" "$prefix/win64-deps/bin")
qt_translations=/usr/share/qt6/translations

say() { echo "windows-dist: $*"; }
[ -d "$system_dlls" ] || { say "no list of the system's DLLs ($system_dlls): run scripts/install-deps.sh"; exit 1; }

rm -rf "$dist"
mkdir -p "$dist"/{platforms,styles,imageformats,translations}
for program in tramelo tramelo-cli tramelo-exchange; do
  cp "$build_dir/bin/$program.exe" "$dist/"
done
cp "$prefix/qt6-mingw/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$prefix/qt6-mingw/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$prefix/qt6-mingw/plugins/imageformats/"{qgif,qico,qjpeg}.dll "$dist/imageformats/"
cp "$repo/packaging/windows/qt.conf" "$dist/"
cp "$qt_translations/qtbase_ru.qm" "$dist/translations/"
# The user's guide as the build copies it beside the programs.
[ -s "$build_dir/bin/help/index.html" ] || { say "no user's guide in $build_dir/bin/help"; exit 1; }
cp -r "$build_dir/bin/help" "$dist/"

imports() {
  "$triple-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

# Every import of every file in dist, shipped or the system's, until nothing new.
missing=()
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$dist" -name '*.exe' -print0 -o -name '*.dll' -print0)
declare -A seen=()
while [ "${#queue[@]}" -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=""
    for dir in "${search[@]}"; do
      candidate="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)"
      if [ -n "$candidate" ]; then
        found="$candidate"
        break
      fi
    done
    if [ -n "$found" ]; then
      cp "$found" "$dist/"
      queue+=("$dist/$(basename "$found")")
    elif [[ "$key" == api-ms-win-* || "$key" == ext-ms-* ]]; then
      : # API sets, which the system's loader resolves itself
    elif [ -z "$(find "$system_dlls" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
      missing+=("$dll (imported by $(basename "$file"))")
    fi
  done < <(imports "$file")
done
if [ "${#missing[@]}" -gt 0 ]; then
  say "DLLs neither shipped nor the system's:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi

# Symbols and debug sections out: about half the size.
find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec "$triple-strip" --strip-unneeded {} +

zip="$build_dir/tramelo-$version-win64.zip"
top="Tramelo-$version"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
ln -s "$dist" "$stage/$top"
rm -f "$zip"
(cd "$stage" && zip -q -r -9 "$zip" "$top")
say "$(find "$dist" -type f | wc -l) files, $(du -sh "$dist" | cut -f1) in $dist; $(du -h "$zip" | cut -f1) zipped: $zip"
