#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs Telefilo on Debian 12.
#
#   scripts/setup.sh run      install what is missing, build telefilo-demo (and
#                             only what it needs), start it: Telefilo's window
#                             on a simulated phone
#   scripts/setup.sh test     install what is missing, build, run every test
#                             (and the core's tests again under ASan and UBSan)
#   scripts/setup.sh build    install what is missing and build
#   scripts/setup.sh package  install what is missing, build, make the Debian
#                             package build/telefilo_<version>_<arch>.deb
#   scripts/setup.sh fuzz [SECONDS]
#                             install clang, build the fuzz targets in build-fuzz
#                             and run each for SECONDS (default 60); fails on a
#                             crash, a leak or an input that takes over 10 s
set -euo pipefail

cd "$(dirname "$0")/.."
mode="${1:-build}"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libgl-dev libbluetooth-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  desktop-file-utils
)
# Without a display the demo can still be started under a virtual one.
if [ "$mode" = run ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  packages+=(xvfb xauth)
fi
# The install tests check the AppStream metainfo with appstreamcli; the
# Bluetooth tests run a private D-Bus daemon with a fake BlueZ.
if [ "$mode" = test ]; then
  packages+=(appstream dbus-daemon python3-dbusmock)
fi
# dpkg-shlibdeps names the exact Qt libraries the package depends on.
if [ "$mode" = package ]; then
  packages+=(dpkg-dev)
fi

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_main() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

build_main() {
  configure_main
  cmake --build build -j "$jobs"
}

build_sanitized() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTELEFILO_CORE_ONLY=ON -DTELEFILO_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
}

fuzz_targets=(fuzz_engine fuzz_listing fuzz_at_dialogue fuzz_phonesim_request)

run_fuzz() {
  local seconds="${1:-60}"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELEFILO_CORE_ONLY=ON -DTELEFILO_FUZZ=ON
  cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]}"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  local failed=0
  for target in "${fuzz_targets[@]}"; do
    # New inputs go to a scratch folder; the committed seeds stay as they are.
    local work="build-fuzz/corpus/$target"
    mkdir -p "$work" "build-fuzz/findings/$target"
    local log="build-fuzz/$target.log"
    if "build-fuzz/fuzz/$target" "$work" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -max_len=65536 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target/" >"$log" 2>&1; then
      status="clean"
    else
      status="FAILED (see $log and build-fuzz/findings/$target/)"
      failed=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    echo "$target: ${runs:-?} executions, $status"
  done
  return "$failed"
}

if [ "$mode" = "fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
install_packages
case "$mode" in
  build)
    build_main
    ;;
  run)
    # Only what it starts: the tests are for the test command.
    configure_main
    cmake --build build -j "$jobs" --target telefilo-demo
    exec build/tools/demo/telefilo-demo
    ;;
  package)
    build_main
    (cd build && cpack -G DEB)
    ;;
  test)
    build_main
    build_sanitized
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir build --output-on-failure -j "$jobs"
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
  fuzz)
    run_fuzz "${2:-60}"
    ;;
  *)
    echo "usage: $0 [run|test|build|package|fuzz [SECONDS]]" >&2
    exit 2
    ;;
esac
