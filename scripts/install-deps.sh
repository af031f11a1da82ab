#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the host run need.
# Idempotent: packages already present are not touched, and with nothing missing it
# returns without calling apt-get at all.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config clang-format ccache
  clang libclang-rt-14-dev lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium chromium-driver python3-selenium
  # libraries
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-roboto-unhinted
  libsqlite3-dev libsqlitecpp-dev
  libprotobuf-dev protobuf-compiler
  libboost-dev nlohmann-json3-dev libcpp-httplib-dev zlib1g-dev libfmt-dev
  libhowardhinnant-date-dev tzdata libsystemd-dev libstb-dev libre2-dev libssl-dev
  ca-certificates
  # tools the system starts or the host run uses
  cpio curl iproute2 procps python3 socat
  # the station tool, as the judge of station files in the differential test
  wpasupplicant
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
