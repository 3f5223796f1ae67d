#!/usr/bin/env bash
# Runs the client against the local exchange.
#
#   bash scripts/demo.sh [BUILD_DIR]
#
# Starts tramelo-exchange on a free loopback port (its database under
# BUILD_DIR/demo/), points the client's path discovery at it through
# BUILD_DIR/bin/Tramelo.ini and starts the client; the exchange stops when the
# client exits. Without a display the client runs under xvfb-run, connects as
# the demo trader (driven by scripts/demo-drive.sh), saves a screenshot of its
# main window to BUILD_DIR/screenshots/main.png and exits.
set -euo pipefail

build_dir="${1:-build}"
if [ ! -d "$build_dir" ]; then
  echo "demo: no build directory '$build_dir'; run 'make build' first" >&2
  exit 1
fi
build_dir="$(cd "$build_dir" && pwd)"
bin_dir="$build_dir/bin"
exchange="$bin_dir/tramelo-exchange"
client="$bin_dir/tramelo"
for program in "$exchange" "$client"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; run 'make build' first" >&2
    exit 1
  fi
done

demo_dir="$build_dir/demo"
mkdir -p "$demo_dir"
exchange_log="$demo_dir/exchange.log"
exchange_err="$demo_dir/exchange.err"

# Loopback traffic never goes through a proxy the environment may name.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

exchange_pid=""
stop_exchange() {
  if [ -n "$exchange_pid" ] && kill -0 "$exchange_pid" 2>/dev/null; then
    kill "$exchange_pid" 2>/dev/null || true
    wait "$exchange_pid" 2>/dev/null || true
  fi
}
trap stop_exchange EXIT
trap 'exit 130' INT TERM

: >"$exchange_log"
# The client finds the crypto service at the fixed loopback port 49018 and
# the ID-card reader at 8084; the exchange serves them there (demo and broker
# keys, password 1234; a card of the demo trader) unless a port is taken, say
# by another demo.
crypto_args=()
if (exec 3<>/dev/tcp/127.0.0.1/49018) 2>/dev/null; then
  echo "demo: port 49018 is in use; the signature way lists no containers" >&2
else
  crypto_args+=(--crypto-listen 127.0.0.1:49018)
fi
if (exec 3<>/dev/tcp/127.0.0.1/8084) 2>/dev/null; then
  echo "demo: port 8084 is in use; the ID-card way finds no reader" >&2
else
  crypto_args+=(--idcard-listen 127.0.0.1:8084)
fi
# A key-store container "demo" of the demo trader (password 1234), issued by
# this run's test CA that the exchange trusts; written afresh at every start.
keystore_dir="$demo_dir/keystore"
rm -rf "$keystore_dir"
crypto_args+=(--keystore-out "$keystore_dir")
export TRAMELO_KEYSTORE="$keystore_dir"
"$exchange" --listen 127.0.0.1:0 --db "$demo_dir/exchange.db" "${crypto_args[@]}" >"$exchange_log" 2>"$exchange_err" &
exchange_pid=$!

# The exchange prints "listening on http://HOST:PORT" once it accepts connections.
port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's#^listening on http://127\.0\.0\.1:\([0-9][0-9]*\)$#\1#p' "$exchange_log" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$exchange_pid" 2>/dev/null; then
    echo "demo: tramelo-exchange stopped:" >&2
    cat "$exchange_err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: tramelo-exchange did not report its port" >&2
  cat "$exchange_err" >&2
  exit 1
fi
echo "exchange: http://127.0.0.1:$port (database $demo_dir/exchange.db)"

# Path discovery asks the local exchange; no proxy.
cat >"$bin_dir/Tramelo.ini" <<EOF
[Rovian]
RovianURLType=2
RovianURL=http://127.0.0.1:$port/scripts/RovianSrv.dll
AllowSetProxy=0
EOF
echo "settings: $bin_dir/Tramelo.ini"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "client: $client (log in as demo/demo or broker/broker, with a crypto-service key or the key-store container demo, password 1234, or with the ID card)"
  "$client"
else
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "demo: no display and no xvfb-run; run 'make deps'" >&2
    exit 1
  fi
  shot="$build_dir/screenshots/main.png"
  mkdir -p "$(dirname "$shot")"
  rm -f "$shot"
  if command -v xdotool >/dev/null 2>&1; then
    # Connects as the demo trader, chooses a session and shows its first page of bids, then takes the screenshot.
    xvfb-run -a -s "-screen 0 1366x768x24" bash "${DEMO_DRIVE:-$(dirname "$0")/demo-drive.sh}" "$client" "$shot" || true
  fi
  if [ ! -s "$shot" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$client" --screenshot "$shot"
  fi
  if [ ! -s "$shot" ]; then
    echo "demo: the client wrote no screenshot" >&2
    exit 1
  fi
  echo "screenshot: $shot"
fi
