#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long `telefilo-cli list` takes against phonesim as a prompt V3 phone,
# at the program's real pauses: connect (AT dialogue, CONNECT), list the
# root, disconnect. Target: under 2.5 s a run.
#
#   bench/connect-time.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -euo pipefail

cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
target_ms=2500

phonesim="$build/tools/phonesim/phonesim"
cli="$build/tools/cli/telefilo-cli"
for tool in "$phonesim" "$cli"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/setup.sh build)" >&2; exit 2; }
done

work=$(mktemp -d)
phone_pid=""
cleanup() {
  [ -n "$phone_pid" ] && kill "$phone_pid" 2>/dev/null && wait "$phone_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root/Pictures" "$work/root/Ring tones"
for i in $(seq 1 20); do printf 'photo %d' "$i" > "$work/root/photo$i.jpg"; done

"$phonesim" --root "$work/root" --model '+GMM: "MODEL=V3"' > "$work/port" &
phone_pid=$!
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "phonesim printed no port" >&2; exit 2; }

unset TELEFILO_TIME_SCALE
times=()
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$cli" --port "$port" list > "$work/out" 2> "$work/err" || {
    echo "run $run failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
echo "telefilo-cli list against phonesim (V3, $(wc -l < "$work/out") entries): runs ${times[*]} ms, median $median ms, target < $target_ms ms"
[ "$median" -lt "$target_ms" ]
