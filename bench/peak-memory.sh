#!/usr/bin/env bash
# Peak resident memory of one `tramelo-cli loader GetNsiData2` call on a large
# lookup list (about 16 MB of reply, 400,000 items) served by the local
# exchange on loopback, printed next to the reply's size.
# Usage: bench/peak-memory.sh [BUILD_DIR]   (PAIRS=N changes the list's length)
set -euo pipefail

build_dir=${1:-build}
bin="$build_dir/bin"
pairs=${PAIRS:-200000}
dict=9001
gnu_time=/usr/bin/time
[ -x "$gnu_time" ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed" >&2; exit 1; }

work=$(mktemp -d)
exchange_pid=""
cleanup() {
  if [ -n "$exchange_pid" ]; then kill "$exchange_pid" 2>/dev/null || true; wait "$exchange_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_exchange() {
  port=$(free_port)
  "$bin/tramelo-exchange" --listen "127.0.0.1:$port" --db "$work/exchange.db" >"$work/exchange.log" 2>&1 &
  exchange_pid=$!
  for _ in $(seq 1 100); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
    sleep 0.1
  done
  echo "the exchange did not start" >&2; cat "$work/exchange.log" >&2; exit 1
}

stop_exchange() {
  kill "$exchange_pid"; wait "$exchange_pid" 2>/dev/null || true; exchange_pid=""
}

# The seed database first, then one long dictionary of our own.
start_exchange
stop_exchange
sqlite3 "$work/exchange.db" <<SQL
INSERT INTO nsi_dicts (id_dict_number, name, parent_dict) VALUES ($dict, 'bench', NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $pairs)
INSERT INTO nsi_items (id_dict_number, code, name, sort_order)
SELECT $dict, 700000 + i, 'Дизельное топливо ЕВРО-' || i, i FROM n;
SQL
start_exchange

args=(loader --url "http://127.0.0.1:$port" GetNsiData2 iBidType=11 iFuncType=1 iIdTypeMarket=1 iStartId=0
      "sParam=$dict" iGoodSize=0)

# The reply's size as the client reads it: the SOAP text after inflation.
request='<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><NS1:GetNsiData2 xmlns:NS1="urn:vosk_LoaderIntf-Ivosk_Loader"><iBidType xsi:type="xsd:int">11</iBidType><iFuncType xsi:type="xsd:int">1</iFuncType><iIdTypeMarket xsi:type="xsd:int">1</iIdTypeMarket><iStartId xsi:type="xsd:int">0</iStartId><sParam xsi:type="xsd:string">'$dict'</sParam><iGoodSize xsi:type="xsd:int">0</iGoodSize><DataArr xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="xsd:string[0]"/><sRezult xsi:type="xsd:string"></sRezult></NS1:GetNsiData2></SOAP-ENV:Body></SOAP-ENV:Envelope>'
server_seconds=$(curl -s -w '%{time_total}' -o "$work/reply.bin" -H 'Content-Type: text/xml; charset="utf-8"' \
  -H 'SOAPAction: "urn:vosk_LoaderIntf-Ivosk_Loader#GetNsiData2"' --data-binary "$request" \
  "http://127.0.0.1:$port/soap/Ivosk_Loader")
wire_bytes=$(stat -c %s "$work/reply.bin")
reply_bytes=$(python3 -c 'import sys, zlib
data = open(sys.argv[1], "rb").read()
print(len(data) if data[1:5] == b"?xml" else len(zlib.decompress(data)))' "$work/reply.bin")

"$gnu_time" -f '%M %e' -o "$work/time.txt" "$bin/tramelo-cli" "${args[@]}" >"$work/out.txt"
read -r peak_kb seconds < <(tail -n 1 "$work/time.txt")
items=$(($(wc -l <"$work/out.txt") - 1))
# The same program on a two-item list: what it takes before any reply.
"$gnu_time" -f '%M' -o "$work/time-small.txt" "$bin/tramelo-cli" loader --url "http://127.0.0.1:$port" \
  GetNsiData1 iFuncType=0 iIdTypeMarket=1 iStartId=512 sParam=70 >/dev/null
small_kb=$(tail -n 1 "$work/time-small.txt")

python3 - "$reply_bytes" "$wire_bytes" "$peak_kb" "$items" "$small_kb" "$seconds" "$server_seconds" <<'PY'
import sys
reply, wire, peak_kb, items, small_kb = (int(a) for a in sys.argv[1:6])
seconds, server = float(sys.argv[6]), float(sys.argv[7])
peak, small = peak_kb * 1024, small_kb * 1024
print(f"tramelo-cli loader GetNsiData2: {items} items in {seconds:.2f} s"
      f" (the same request by curl, the exchange's share: {server:.2f} s)")
print(f"  reply (inflated)   {reply / 2**20:8.1f} MiB   ({wire / 2**20:.1f} MiB on the wire)")
print(f"  peak resident      {peak / 2**20:8.1f} MiB   ({peak / reply:.2f}x the reply)")
print(f"  same, short list   {small / 2**20:8.1f} MiB   (the reply itself costs {(peak - small) / reply:.2f}x its size)")
PY
