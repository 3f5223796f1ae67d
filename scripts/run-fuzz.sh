#!/usr/bin/env bash
# Runs every fuzz target for the given seconds: its corpus grows in the build
# folder, seeded from tests/fuzz/seeds and the codec's fixtures. Any crash,
# sanitizer report or input slower than 10 s fails the run; the input is kept
# under BUILD/fuzz-artifacts/.
set -euo pipefail
build="${1:-build-asan}"
seconds="${2:-300}"
root="$(cd "$(dirname "$0")/.." && pwd)"
seeds="$root/tests/fuzz/seeds"
dicts="$root/tests/fuzz/dict"
export QT_QPA_PLATFORM=offscreen
# The targets' scratch files stay in the build folder, not in /tmp.
export TMPDIR="$(cd "$build" && pwd)/fuzz-tmp"

# target  dictionary  seed folders
targets=(
  "soap_reply      soap          $root/tests/data/soap $seeds/soap_request"
  "soap_request    soap          $seeds/soap_request $root/tests/data/soap"
  "data_packet     data_packet   $seeds/data_packet"
  "inflate         inflate       $seeds/inflate"
  "ini             ini           $seeds/ini"
  "firefox_proxy   firefox_proxy $seeds/firefox_proxy"
  "opera_proxy     opera_proxy   $seeds/opera_proxy"
  "discovery_links discovery_links $seeds/discovery_links"
)

mkdir -p "$build/fuzz-artifacts" "$TMPDIR"
failed=()
for entry in "${targets[@]}"; do
  read -r name dict seedDirs <<<"$entry"
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz_$name: ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -dict="$dicts/$dict.dict" -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus" $seedDirs \
      >"$build/fuzz-$name.log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$build/fuzz-$name.log"
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/fuzz-artifacts/)"
  exit 1
fi
echo "fuzzing: no findings"
