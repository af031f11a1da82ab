#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (in build-fuzz/) and runs each one for a short
# time from its seed files. FUZZ_SECONDS sets the time per program (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/build-env.sh

seconds=${FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTLE_FUZZ=ON -DKESTLE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the fuzz programs and what they link (FUZZ_BUILD_ALL=1 builds the whole tree with clang).
if [ -n "${FUZZ_BUILD_ALL:-}" ]; then
  cmake --build build-fuzz -j"$jobs"
else
  targets=$(cmake --build build-fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): .*/\1/p')
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j"$jobs" --target $targets
fi

# One fuzz program from its seeds for $seconds; prints its last line, or its log on failure.
fuzz_one() {
  local fuzzer=$1 name corpus status=0
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  if [ -f "$fuzzer.seeds" ]; then
    while IFS= read -r seed; do
      [ -n "$seed" ] && cp "$seed" "$corpus/"
    done <"$fuzzer.seeds"
  fi
  if ! (cd "$corpus" && "$top/$fuzzer" -max_total_time="$seconds" -print_final_stats=0 \
        "$corpus" >"$corpus.log" 2>&1); then
    echo "FAILED: $name"; tail -40 "$corpus.log"; status=1
  else
    echo "Fuzzed $name for ${seconds}s: $(tail -1 "$corpus.log")"
  fi
  rm -rf "$corpus" "$corpus.log"
  return $status
}

# Each program runs on one core: as many at once as there are jobs.
pids=()
status=0
for fuzzer in build-fuzz/fuzz/*; do
  [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
  fuzz_one "$fuzzer" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
