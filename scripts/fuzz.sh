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

status=0
for fuzzer in build-fuzz/fuzz/*; do
  [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  if [ -f "$fuzzer.seeds" ]; then
    while IFS= read -r seed; do
      [ -n "$seed" ] && cp "$seed" "$corpus/"
    done <"$fuzzer.seeds"
  fi
  echo "Fuzzing $name for ${seconds}s"
  if ! (cd "$corpus" && "$OLDPWD/$fuzzer" -max_total_time="$seconds" -print_final_stats=0 \
        "$corpus" >"$corpus.log" 2>&1); then
    echo "FAILED: $name"; tail -40 "$corpus.log"; status=1
  else
    tail -1 "$corpus.log"
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
