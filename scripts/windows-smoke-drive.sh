#!/usr/bin/env bash
# Runs inside xvfb-run for scripts/test-windows.sh: starts tramelo.exe under
# Wine, connects it as the demo trader the way a user would from the
# keyboard (menu "Файл", "Подключить БД"; the login dialog opens on the
# remembered password way with the user name filled in; the password, Enter;
# the notice board closed with Escape), then has the client save a
# screenshot of its main window (Ctrl+C through its console: SIGINT under
# Wine) and exit.
#
#   scripts/windows-smoke-drive.sh WINE CLIENT_EXE SCREENSHOT LOG   (Unix paths)
# Exit status 0 when the client connected and wrote the screenshot.
set -uo pipefail

wine="$1"
client="$2"
shot="$3"
log="$4"

# The same files as Wine's drive Z: names them.
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }

"$wine" "$(windows_path "$client")" --screenshot-on-signal "$(windows_path "$shot")" >"$log" 2>&1 &
client_pid=$!

finish() {
  kill -INT "$client_pid" 2>/dev/null || true
  for _ in $(seq 1 150); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null
}

# The newest window whose title matches, waiting up to the given seconds.
find_window() {
  local pattern="$1" seconds="${2:-30}" found=""
  for _ in $(seq 1 $((seconds * 5))); do
    found="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -n 1)"
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}

fail() {
  echo "smoke: $*" >&2
  finish
  exit 1
}

main_window="$(find_window '^Tramelo$' 120)"
[ -n "$main_window" ] || fail "the main window did not appear"
xdotool windowsize --sync "$main_window" 100% 100% 2>/dev/null || true
sleep 2
xdotool windowactivate --sync "$main_window" 2>/dev/null || xdotool windowfocus --sync "$main_window" 2>/dev/null || true
sleep 0.5
# Alt on its own opens the menu bar at "Файл"; Down opens it at its first
# item, "Подключить БД".
xdotool key --delay 400 alt Down Return

login="$(find_window '^Удаленный загрузчик заявок$' 90)"
[ -n "$login" ] || fail "the login dialog did not appear"
sleep 2
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus --sync "$login" 2>/dev/null || true
sleep 0.5
xdotool type --delay 60 demo
xdotool key Return

notices="$(find_window '^Доска объявлений биржи$' 60)"
[ -n "$notices" ] || fail "the notice board did not appear after the login"
sleep 2
xdotool windowactivate --sync "$notices" 2>/dev/null || true
xdotool key Escape
sleep 3
echo "smoke: connected as demo/demo"
finish
[ -s "$shot" ] || { echo "smoke: the client wrote no screenshot" >&2; exit 1; }
exit 0
