#!/usr/bin/env bash
# Kelvane build driver: deps | demo | test | bench | fuzz [seconds] | asan
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${KV_BUILD_DIR:-$here/build}"
jobs="${KV_JOBS:-$(nproc)}"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang-14
  qtbase5-dev libqt5svg5-dev qt5-image-formats-plugins fonts-liberation2 xdg-utils libgif-dev
  libvtk9-dev libvtk9-qt-dev mpi-default-dev
  libboost-all-dev
  libcgal-dev libgmp-dev libmpfr-dev
  libgmsh-dev
  libtbb-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils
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

# Configures $build_dir; further arguments go to cmake (cache entries such as -DKV_WERROR=ON).
cmd_configure() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

cmd_build() {
  cmd_deps
  cmd_configure
  cmake --build "$build_dir" -j "$jobs" "$@"
}

# Runs a command under a private Xvfb display with a window manager (openbox), as users run
# the desktop: windows are placed, framed and activated by it. Both go away with the command.
with_xvfb() {
  # A display number no other server holds: the tests must never reach another one's windows.
  local display
  for _ in $(seq 100); do
    display=":$((90 + RANDOM % 400))"
    [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ] || break
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xpid=$!
  local wmpid=""
  trap 'kill $wmpid "$xpid" 2>/dev/null || true' RETURN
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  DISPLAY="$display" openbox >/dev/null 2>&1 &
  wmpid=$!
  # The manager is up once it has named its check window on the root window.
  local up=""
  for _ in $(seq 100); do
    if DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      up=1
      break
    fi
    sleep 0.1
  done
  [ -n "$up" ] || echo "warning: the window manager did not come up on $display" >&2
  DISPLAY="$display" "$@"
}

# The checked build: a compiler warning fails it (the CI runs this).
cmd_test() {
  cmd_deps
  cmd_configure -DKV_WERROR=ON
  cmake --build "$build_dir" -j "$jobs"
  run_suite
}

# The test suite of $build_dir: everything but the gl tests, then those under a private Xvfb
# with a window manager.
run_suite() {
  export QT_QPA_PLATFORM=offscreen
  local status=0
  (cd "$build_dir" && ctest --output-on-failure -j "$jobs" -LE gl) || status=$?
  # One at a time: the display tests share one screen, and windows of two tests at once
  # overlap and spoil each other's pixel checks.
  if (cd "$build_dir" && ctest -N -L gl | grep -q 'Total Tests: [1-9]'); then
    (cd "$build_dir" && QT_QPA_PLATFORM=xcb with_xvfb env ${KV_GL_PRELOAD:+LD_PRELOAD="$KV_GL_PRELOAD"} \
      ctest --output-on-failure -j 1 -L gl) || status=$?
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
  # The 3D solver benchmark compares with GetDP's direct solver on the mesh it exports.
  if ! dpkg -s getdp >/dev/null 2>&1; then
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends getdp
  fi
  install_triangle
  cmd_build --target kelvane-bench
  "$build_dir/bin/kelvane-bench"
}

# The mesher benchmark times Shewchuk's Triangle beside our mesher. Debian ships it as
# triangle-bin in its non-free area, which the machine's package sources may leave out: that
# area of the same release is then added as a source of its own.
install_triangle() {
  dpkg -s triangle-bin >/dev/null 2>&1 && return 0
  if ! apt-cache policy triangle-bin 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename non-free" |
      as_root tee /etc/apt/sources.list.d/kelvane-bench-non-free.list >/dev/null
  fi
  install_missing triangle-bin
}

# Installs the named Debian packages that are missing (one apt-get update when any is).
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# The fuzz targets of fuzz/, built with clang, libFuzzer, AddressSanitizer and UBSan in their own
# build folder ($KV_FUZZ_BUILD_DIR, default build-fuzz), each run for the given seconds (default
# 60) from its seeds and its kept corpus. Crashes, hangs and out-of-memory inputs are kept in
# <build>/fuzz/crashes/<target>/, the growing corpus in <build>/fuzz/corpus/<target>/, the logs
# in <build>/fuzz/logs/<target>/. $KV_FUZZ_PARALLEL targets run at once (default 6, one core
# each); $KV_FUZZ_TARGETS names a subset. Prints executions and executions per second of each
# target and exits non-zero when any target found something in this run.
cmd_fuzz() {
  local seconds="${1:-60}"
  local dir="${KV_FUZZ_BUILD_DIR:-$here/build-fuzz}"
  local parallel="${KV_FUZZ_PARALLEL:-6}"
  cmd_deps
  install_missing clang-14 libclang-rt-14-dev
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DKV_FUZZ=ON "-DKV_SANITIZE=address;undefined" "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target kv_fuzz
  local out="$dir/fuzz"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  # The bar-state target and the seed generator run Qt, whose font caches are listed in the
  # suppressions.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/fuzz/sanitizers/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  rm -rf "$out/seeds"
  "$dir/bin/kv-fuzz-seeds" "$out/seeds" "$here" >/dev/null
  local targets=()
  if [ -n "${KV_FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$KV_FUZZ_TARGETS"
  else
    for exe in "$dir"/bin/fuzz-*; do targets+=("${exe##*/fuzz-}"); done
  fi
  # Findings of earlier runs stay where they are; this run reports only its own.
  local started="$out/.run-started"
  touch "$started"
  local running=0
  for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t" "$out/crashes/$t" "$out/logs/$t"
    # New inputs go to the first folder; the seeds and the regression inputs are read only.
    local corpora=("$out/corpus/$t")
    [ -d "$out/seeds/$t" ] && corpora+=("$out/seeds/$t")
    [ -d "$here/fuzz/regressions/$t" ] && corpora+=("$here/fuzz/regressions/$t")
    (
      cd "$out/logs/$t"
      "$dir/bin/fuzz-$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$t/" "${corpora[@]}" >"$out/logs/$t/fuzz.log" 2>&1 || true
    ) &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
  local status=0
  printf '%-16s %14s %10s %s\n' target executions exec/s findings
  for t in "${targets[@]}"; do
    local log="$out/logs/$t/fuzz.log"
    local runs rate found
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    found="$(find "$out/crashes/$t" -type f -newer "$started" | wc -l)"
    printf '%-16s %14s %10s %s\n' "$t" "${runs:-?}" "${rate:-?}" "$found"
    [ "$found" -eq 0 ] || status=1
  done
  return "$status"
}

# The whole suite built and run under AddressSanitizer and UBSan in its own build folder
# ($KV_ASAN_BUILD_DIR, default build-asan). Suppressions (third-party libraries only, each with
# its reason) are in fuzz/sanitizers/.
cmd_asan() {
  local dir="${KV_ASAN_BUILD_DIR:-$here/build-asan}"
  cmd_deps
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DKV_SANITIZE=address;undefined" "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/fuzz/sanitizers/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$here/fuzz/sanitizers/ubsan.supp}"
  # Mesa loads its software GL driver with dlopen and unloads it before the leak check, which
  # then cannot see the driver's own references and reports its live blocks as leaks of an
  # unknown module. Preloaded into the gl tests the driver stays mapped, and nothing is
  # reported (the runtime's check that it comes first in the library list is off for that).
  local dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
  if [ -f "$dri" ]; then
    export KV_GL_PRELOAD="$dri"
    ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
  fi
  build_dir="$dir" run_suite
}

case "${1:-}" in
  deps) cmd_deps ;;
  demo) cmd_demo ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  asan) cmd_asan ;;
  *) echo "usage: $0 deps|demo|test|bench|fuzz [seconds]|asan" >&2; exit 2 ;;
esac
