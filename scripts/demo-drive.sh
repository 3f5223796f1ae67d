#!/usr/bin/env bash
# Runs inside xvfb-run for `make demo` without a display: starts the client,
# connects it as the demo trader the way a user would (the connect button, the
# password way of the login dialog, closing the notices), then has the client
# save a screenshot of its main window and exit.
#
#   bash scripts/demo-drive.sh CLIENT SCREENSHOT
set -uo pipefail

client="$1"
shot="$2"
"$client" --screenshot-on-signal "$shot" &
client_pid=$!

finish() {
  # The client saves the screenshot and exits on SIGUSR1.
  kill -USR1 "$client_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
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

main_window="$(find_window '^Tramelo$')"
if [ -z "$main_window" ]; then
  echo "demo: the main window did not appear" >&2
  finish
  exit 1
fi
# Without a window manager nothing maximises the window: size it to the screen.
xdotool windowsize --sync "$main_window" 100% 100% 2>/dev/null || true
sleep 1
# "Подключить БД", the first button of the tool bar.
xdotool mousemove --window "$main_window" 30 40 click 1

login="$(find_window '^Удаленный загрузчик заявок$' 60)"
if [ -z "$login" ]; then
  echo "demo: the login dialog did not appear; see the screenshot" >&2
  finish
  exit 1
fi
sleep 1
# The radio button of the password way, then user name and password.
xdotool mousemove --window "$login" 30 278 click 1
sleep 0.5
xdotool type --delay 40 demo
xdotool key Tab
xdotool type --delay 40 demo
xdotool key Return

notices="$(find_window '^Доска объявлений биржи$' 30)"
if [ -z "$notices" ]; then
  echo "demo: the notice board did not appear after the login; see the screenshot" >&2
  finish
  exit 1
fi
sleep 1
xdotool mousemove --window "$notices" 240 200 key Escape
sleep 2
echo "demo: connected as demo/demo"

# The session selector has the focus: open its list (its first session
# current), take the third.
xdotool windowfocus --sync "$main_window" 2>/dev/null || true
xdotool mousemove --window "$main_window" 600 600
xdotool key --delay 300 alt+Down Down Down Return
sleep 1
# The view's direction has the focus: "продажа", then the view "Все заявки".
xdotool key --delay 300 alt+Down Down Return Tab alt+Down Return
sleep 0.5
# Search (F5) shows the first page of the session's bids.
xdotool key F5
sleep 2
echo "demo: chose a session and showed its first page of bids"

# File one bid: the editing tab, the session's goods group, a lot from the
# demo's lot file (Ctrl+O), then "Отправить" on it, confirmed.
lots="$(cd "$(dirname "$0")" && pwd)/demo-lots.csv"
xdotool mousemove --window "$main_window" 247 159 click 1
sleep 1
xdotool mousemove --window "$main_window" 320 187 click 1
sleep 1
xdotool key Return
sleep 1
xdotool key ctrl+o
sleep 1.5
xdotool type --delay 20 "$lots"
xdotool key Return
sleep 2
# The lot's row, then the send button of the tool bar.
xdotool mousemove --window "$main_window" 120 242 click 1
sleep 0.5
xdotool mousemove --window "$main_window" 511 37 click 1
sleep 1
xdotool key Return
sleep 2
xdotool key Return
sleep 1
# Back on the filed bids, which are refreshed once after a send.
xdotool mousemove --window "$main_window" 65 159 click 1
sleep 2
finish
echo "demo: filed one bid and showed it among the session's bids"
