#!/usr/bin/env bash
# Sets up, builds and runs Telefilo on Debian 12.
#
#   scripts/setup.sh run      install what is missing, build, start telefilo-demo
#                             (Telefilo's window on a simulated phone)
#   scripts/setup.sh test     install what is missing, build, run every test
#                             (and the core's tests again under ASan and UBSan)
#   scripts/setup.sh build    install what is missing and build
#   scripts/setup.sh package  install what is missing, build, make the Debian
#                             package build/telefilo_<version>_<arch>.deb
set -euo pipefail

cd "$(dirname "$0")/.."
mode="${1:-build}"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  desktop-file-utils
)
# Without a display the demo can still be started under a virtual one.
if [ "$mode" = run ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  packages+=(xvfb xauth)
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

build_main() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs"
}

build_sanitized() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTELEFILO_CORE_ONLY=ON -DTELEFILO_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
}

install_packages
case "$mode" in
  build)
    build_main
    ;;
  run)
    build_main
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
  *)
    echo "usage: $0 [run|test|build|package]" >&2
    exit 2
    ;;
esac
