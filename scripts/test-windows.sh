#!/usr/bin/env bash
# The Windows build's tests under Wine (`make test-windows`):
#
#  1. every test program that needs no display (the core library's tests:
#     codec, transport, datasets, editor and views models, signature, login,
#     discovery, update, notices, the CLI), each talking to the Linux build's
#     tramelo-exchange on loopback, which tests/wine/ExchangeLauncher.cpp
#     starts on their behalf;
#  2. one smoke test of the windowed program from BUILD_DIR/dist: tramelo.exe
#     on Xvfb connects to the local exchange as the demo trader and writes a
#     screenshot (scripts/windows-smoke-drive.sh).
#
# Each run uses a fresh Wine prefix in a temporary folder and ends only the
# Wine server and processes it started.
#
#   scripts/test-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -uo pipefail

linux_build="$(cd "$1" && pwd)"
win_build="$(cd "$2" && pwd)"
repo="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${TRAMELO_WINDOWS_PREFIX:-$HOME/.cache/tramelo/windows}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

say() { echo "test-windows: $*"; }
for f in "$wine" "$linux_build/bin/tramelo-exchange" "$linux_build/bin/tramelo-exchange-launcher" \
  "$win_build/dist/tramelo.exe"; do
  [ -e "$f" ] || { say "$f is missing (make build, make windows, scripts/install-deps.sh)"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tramelo-test-windows.XXXXXX")"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Loopback never goes through a proxy the environment names (the Linux
# exchange and launcher; Wine's own programs do not read these).
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

launcher_pid=""
exchange_pid=""
cleanup() {
  for pid in $launcher_pid $exchange_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

winpath() {
  local p="${1//\//\\}"
  echo "Z:$p"
}

start=$SECONDS
"$wine" wineboot -i >/dev/null 2>&1
say "fresh Wine prefix in $((SECONDS - start)) s"

# The tests' DLLs: Qt's, the libraries' and the MinGW runtime, from the
# folders of scripts/windows-deps.sh.
export WINEPATH="$(winpath "$prefix/qt6-mingw/bin");$(winpath "$prefix/win64-deps/bin")"
# Wine passes no QT_ variables on: WINEQT_ ones become them.
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu

# The exchange launcher, for every ExchangeProcess of the tests.
"$linux_build/bin/tramelo-exchange-launcher" "$linux_build/bin/tramelo-exchange" >"$work/launcher.log" 2>&1 &
launcher_pid=$!
launcher_port=""
for _ in $(seq 1 100); do
  launcher_port="$(sed -n 's#^listening on http://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$work/launcher.log")"
  [ -n "$launcher_port" ] && break
  sleep 0.1
done
[ -n "$launcher_port" ] || { say "the exchange launcher did not start"; cat "$work/launcher.log"; exit 1; }
export TRAMELO_EXCHANGE_LAUNCHER="http://127.0.0.1:$launcher_port"

failed=()
run_tests() {
  local name="$1" exe="$win_build/bin/$1.exe" log="$work/$1.log" t=$SECONDS rc
  if [ ! -e "$exe" ]; then
    say "$name: not built"
    failed+=("$name (not built)")
    return
  fi
  (cd "$win_build/bin" && timeout 1200 "$wine" "$exe" --gtest_color=no >"$log" 2>&1)
  rc=$?
  local summary
  summary="$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | grep -v '^\[  FAILED  \] [A-Za-z0-9_/.]*[.,]' | tr '\n' ' ')"
  say "$name: exit $rc in $((SECONDS - t)) s; $summary"
  grep -E '^\[  SKIPPED \] [A-Za-z]' "$log" | sed 's/^/    /'
  if [ "$rc" -ne 0 ]; then
    failed+=("$name")
    grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u | sed 's/^/    /'
    cp "$log" "$win_build/$name.wine.log"
    say "    log: $win_build/$name.wine.log"
  fi
}

start=$SECONDS
# TRAMELO_WINDOWS_TESTS names other test programs (empty: the smoke test only).
tests="${TRAMELO_WINDOWS_TESTS-test_platform test_store test_remote test_editor test_views test_signature \
test_login test_discovery test_update test_notices test_app test_tools test_exchange}"
for t in $tests; do
  run_tests "$t"
done
say "test programs: $((SECONDS - start)) s"

# ---------------------------------------------------------------- smoke test

smoke() {
  local app="$work/app" shot="$win_build/screenshots/windows-main.png" t=$SECONDS
  cp -r "$win_build/dist" "$app"
  "$linux_build/bin/tramelo-exchange" --listen 127.0.0.1:0 --db "$work/exchange.db" >"$work/exchange.log" \
    2>"$work/exchange.err" &
  exchange_pid=$!
  local port=""
  for _ in $(seq 1 200); do
    port="$(sed -n 's#^listening on http://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$work/exchange.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { say "smoke: the exchange did not start"; cat "$work/exchange.err"; return 1; }
  # Path discovery asks the local exchange; no proxy.
  printf '[Rovian]\r\nRovianURLType=2\r\nRovianURL=http://127.0.0.1:%s/scripts/RovianSrv.dll\r\nAllowSetProxy=0\r\n' \
    "$port" >"$app/Tramelo.ini"
  # The login the user made last time: the password way, user demo.
  "$wine" reg add 'HKCU\Software\tramelo\tramelo\Login' /v Way /t REG_SZ /d password /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\tramelo\tramelo\Login' /v UserName /t REG_SZ /d demo /f >/dev/null 2>&1
  # Those started a Wine server with no display; one still running when the
  # client starts would give it no window driver. Let it end first.
  "$wineserver" -w
  mkdir -p "$(dirname "$shot")"
  rm -f "$shot"
  # The windowed program renders through Wine on the X server.
  (unset WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
   xvfb-run -a -s "-screen 0 1366x768x24" bash "$repo/scripts/windows-smoke-drive.sh" "$wine" \
     "$app/tramelo.exe" "$shot" "$work/smoke.log")
  local rc=$?
  kill "$exchange_pid" 2>/dev/null && wait "$exchange_pid" 2>/dev/null
  exchange_pid=""
  if [ "$rc" -ne 0 ] || [ ! -s "$shot" ]; then
    say "smoke: tramelo.exe did not connect and write its screenshot ($((SECONDS - t)) s)"
    cat "$work/smoke.log"
    return 1
  fi
  say "smoke: tramelo.exe connected as demo/demo; screenshot $shot ($((SECONDS - t)) s)"
}

smoke || failed+=("smoke test of tramelo.exe")

if [ "${#failed[@]}" -gt 0 ]; then
  say "FAILED: ${failed[*]}"
  exit 1
fi
say "all passed"
