#!/usr/bin/env bash
# Builds the tests of the packages that start threads, or whose tests drive them from
# several threads, with ThreadSanitizer (in build-tsan/) and runs them. A data race fails
# the run; reports from libraries that are not ours are suppressed in cmake/tsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/build-env.sh

packages=(
  platform common watchdog inputs halGPIO halPWM fuelGauge halUART
  hvmv5 hvmsg framing sensor sensorStats halStorage dataControl dataExport
  toolkit menu appMain lumbra_runtime logging headsim headsim_e2e
  ampwell_main chargingLogic powerSupply indication ampwell_halPWM wifi_station netcomms webserver
  upgrade swupdate
)
cmake -S . -B build-tsan -G Ninja -DKESTLE_TSAN=ON -DKESTLE_TESTS=ON -DKESTLE_BENCH=OFF \
  -DKESTLE_WERROR=ON >/dev/null
targets=()
for p in "${packages[@]}"; do targets+=("${p}_test"); done
cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
regex="^($(IFS='|'; echo "${packages[*]}"))\$"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R "$regex"
