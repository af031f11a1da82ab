#!/usr/bin/env bash
# Installs what is missing, then builds and checks everything CI checks:
#   1. the optimised build that the run command uses (build/): the programs, the simulator
#      and the benchmarks, each benchmark run once briefly so that a crash shows;
#   2. the run command itself on a fresh device root for about 20 s (scripts/hostsim/smoke.sh),
#      its display driven by button lines (scripts/hostsim/buttons.sh), a walk through
#      the settings menu that exports the log to the USB folder (scripts/hostsim/menu.sh)
#      one that joins a simulated Wi-Fi network (scripts/hostsim/wifi.sh) and one that
#      switches the hot-spot on and gives credentials through its web server
#      (scripts/hostsim/hotspot.sh); then an upgrade from the USB folder, installed by the
#      stand-in installer and ended by the reboot request (scripts/hostsim/upgrade.sh), a run
#      with FIFOs as the override file and the clean-exit marker
#      (scripts/hostsim/config-fifo.sh), and a run against a hostile sensor head and hostile
#      files whose log and screen descriptions must hold no control character
#      (scripts/hostsim/hostile.sh);
#   3. everything under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), every
#      test (the build starts beside the walks of step 2, at the lowest priority);
#   4. the tests of the packages that start threads under ThreadSanitizer (build-tsan/);
#   5. the fuzz programs, built with clang and run briefly (scripts/fuzz.sh).
# Warnings are errors in every configuration built here.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/build-env.sh

scripts/install-deps.sh

started=$SECONDS
stage() { printf '\n== %s (at %ds)\n' "$1" $((SECONDS - started)); }

stage "optimised build: programs, simulator, benchmarks"
cmake -S . -B build -G Ninja -DKESTLE_WERROR=ON -DKESTLE_TESTS=OFF >/dev/null
cmake --build build -j"$jobs"
benches=$(sed -n 's/^add_executable(\([A-Za-z0-9_]*_bench\) .*/\1/p' bench/CMakeLists.txt)
for b in $benches; do
  echo "running $b once"
  build/bin/"$b" --benchmark_min_time=0 >/dev/null
done

# The walks below spend most of their time waiting on the programs they drive: the sanitizer
# build starts beside them at the lowest priority, so they still get the processors when they
# need them, and its output is shown in its own stage.
stage "sanitizer build started beside the walks"
cmake -S . -B build-asan -G Ninja -DKESTLE_SANITIZE=ON -DKESTLE_TESTS=ON -DKESTLE_BENCH=ON \
  -DKESTLE_WERROR=ON >/dev/null
asan_log=build-asan/build.log
nice -n 19 cmake --build build-asan -j"$jobs" >"$asan_log" 2>&1 &
asan_build=$!
# Stop the background build if a walk fails.
trap 'kill "$asan_build" 2>/dev/null || true' EXIT

stage "run command on a fresh device root"
scripts/hostsim/smoke.sh

stage "buttons on the run command's display"
scripts/hostsim/buttons.sh

stage "the settings menu: a CSV export to the USB folder"
scripts/hostsim/menu.sh

stage "the settings menu: joining a Wi-Fi network"
scripts/hostsim/wifi.sh

stage "the settings menu: the hot-spot and its set-up web server"
scripts/hostsim/hotspot.sh

stage "an upgrade from the USB folder"
scripts/hostsim/upgrade.sh

stage "FIFOs as the override file (at start and renamed into place) and the clean-exit marker"
KESTLE_RUN_SECONDS=20 scripts/hostsim/config-fifo.sh

stage "a hostile sensor head and override file: no control character in the log"
scripts/hostsim/hostile.sh

stage "sanitizer build (the rest of it) and every test"
asan_status=0
wait "$asan_build" || asan_status=$?
trap - EXIT
cat "$asan_log"
if [ "$asan_status" -ne 0 ]; then
  echo "sanitizer build failed"
  exit "$asan_status"
fi
ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "ThreadSanitizer: the packages that start threads"
scripts/tsan.sh

stage "fuzz programs"
scripts/fuzz.sh

stage "done"
