#!/usr/bin/env bash
# Kelvane build driver: deps | demo | test | bench
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${KV_BUILD_DIR:-$here/build}"
jobs="${KV_JOBS:-$(nproc)}"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev libqt5svg5-dev qt5-image-formats-plugins fonts-liberation2 xdg-utils libgif-dev
  libvtk9-dev libvtk9-qt-dev mpi-default-dev
  libboost-all-dev
  libcgal-dev libgmp-dev libmpfr-dev
  libtbb-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  locales
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

cmd_deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # Tests check that number texts ignore the process locale, so a comma-decimal locale must exist.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not generate de_DE.UTF-8" >&2
  fi
}

cmd_configure() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
}

cmd_build() {
  cmd_deps
  cmd_configure
  cmake --build "$build_dir" -j "$jobs" "$@"
}

# Runs a command under a private Xvfb display; the display goes away with it.
with_xvfb() {
  local display=":$((90 + RANDOM % 400))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xpid=$!
  trap 'kill "$xpid" 2>/dev/null || true' RETURN
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  DISPLAY="$display" "$@"
}

cmd_test() {
  cmd_build
  export QT_QPA_PLATFORM=offscreen
  local status=0
  (cd "$build_dir" && ctest --output-on-failure -j "$jobs" -LE gl) || status=$?
  if (cd "$build_dir" && ctest -N -L gl | grep -q 'Total Tests: [1-9]'); then
    (cd "$build_dir" && QT_QPA_PLATFORM=xcb with_xvfb ctest --output-on-failure -j 4 -L gl) || status=$?
  fi
  return "$status"
}

cmd_demo() {
  # The main job: write the examples, solve them with the batch program (no display needed),
  # then compare each key result with its analytic value.
  cmd_build --target KelvaneFennic kelvane-examples kelvane-demo
  local examples="$here/examples"
  "$build_dir/bin/kelvane-examples" "$examples"
  local status=0
  env -u DISPLAY "$build_dir/bin/KelvaneFennic" -batch "$examples/*.pbm" || status=$?
  echo "KelvaneFennic -batch ended with status $status"
  "$build_dir/bin/kelvane-demo" "$examples"
}

cmd_bench() {
  # The mesher benchmark compares with Gmsh's command line; only the benchmarks need it.
  if ! dpkg -s gmsh >/dev/null 2>&1; then
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends gmsh
  fi
  # The solver benchmark compares with CHOLMOD's sparse Cholesky on the same assembled system.
  if ! dpkg -s libsuitesparse-dev >/dev/null 2>&1; then
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libsuitesparse-dev
  fi
  cmd_build --target kelvane-bench
  "$build_dir/bin/kelvane-bench"
}

case "${1:-}" in
  deps) cmd_deps ;;
  demo) cmd_demo ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  *) echo "usage: $0 deps|demo|test|bench" >&2; exit 2 ;;
esac
