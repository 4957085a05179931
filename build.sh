#!/usr/bin/env bash
# One entry point for newcomers and CI.
#   ./build.sh test   install what is missing, build both trees, run every test
#   ./build.sh run    install what is missing, build the module, run it on the built-in test signal
#   ./build.sh build  install what is missing, build both trees
#   ./build.sh bench  install what is missing, build and run the kernel benchmarks (own tree, no sanitizers)
#   ./build.sh bench-ui   the same for the renderer's benchmarks (pixel operations, render passes)
#   ./build.sh bench-fft  the same for the FFT benchmark against FFTW3 and KissFFT (arguments: first and last order)
#   ./build.sh bench-conv the same for the Hilbert FIR convolution against FFTW3 (argument: blocks per round)
#   ./build.sh bench-graph the same for the process graph benchmark (arguments: batches, fast|mixed)
#   ./build.sh snapshot [--window NAME] [--scale S] [--scheme NAME]
#                     build, then draw an editor window under Wine (a prefix of its own) into
#                     build/snapshots/<window>-<scheme>-<scale>.png
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=${QOR_BUILD_DIR:-build}   # a separate folder lets several people build one checkout at once
jobs=${QOR_JOBS:-$(nproc 2>/dev/null || echo 2)}   # QOR_JOBS shares the machine between several builds

packages=(cmake ninja-build ccache g++ googletest zlib1g-dev libpugixml-dev
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
          libpng-dev libbenchmark-dev libfftw3-dev libkissfft-dev)   # libpng: snapshots; the last three: benchmarks only

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# ccache keeps compiled objects between builds, also across clones in other folders (paths are
# made relative to the checkout, so a fresh clone of the same sources hits the cache).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build_native() {
  cmake -S . -B $build/native -G Ninja "${launcher[@]}" -DQOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build $build/native -j "$jobs"
}

build_win64() {
  cmake -S . -B $build/win64 -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQOR_HOST_TOOLS_DIR="$root/$build/native/Tools" >/dev/null
  cmake --build $build/win64 -j "$jobs"
}

# The benchmarks measure the code as it ships: a native Release tree without sanitizers.
build_bench() {
  cmake -S . -B $build/bench -G Ninja "${launcher[@]}" -DQOR_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
        -DQOR_FFTW_REFERENCE_PREFIX="${QOR_FFTW_REFERENCE_PREFIX:-}" >/dev/null
  cmake --build $build/bench -j "$jobs" --target bench_kernels bench_fft bench_conv bench_graph bench_ui
  if [ -n "${QOR_FFTW_REFERENCE_PREFIX:-}" ]; then
    cmake --build $build/bench -j "$jobs" --target bench_fft_ref
  fi
}

run_tests() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  echo "== native tests (ASan/UBSan)"
  ctest --test-dir $build/native --output-on-failure -j "$jobs"
  echo "== win64 tests (Wine)"
  ctest --test-dir $build/win64 --output-on-failure -j "$jobs"
}

cmd=${1:-test}
case "$cmd" in
  test)  install_missing; build_native; build_win64; run_tests ;;
  build) install_missing; build_native; build_win64 ;;
  bench) install_missing; build_bench; $build/bench/Benchmarks/bench_kernels "${@:2}" ;;
  bench-graph) install_missing; build_bench; $build/bench/Benchmarks/bench_graph "${@:2}" ;;
  bench-ui) install_missing; build_bench; $build/bench/Benchmarks/bench_ui "${@:2}" ;;
  bench-fft)
    install_missing; build_bench; $build/bench/Benchmarks/bench_fft "${@:2}"
    if [ -n "${QOR_FFTW_REFERENCE_PREFIX:-}" ]; then
      echo "== against the FFTW build in $QOR_FFTW_REFERENCE_PREFIX"
      $build/bench/Benchmarks/bench_fft_ref "${@:2}"
    fi ;;
  bench-conv) install_missing; build_bench; $build/bench/Benchmarks/bench_conv "${@:2}" ;;
  snapshot)
    install_missing; build_native; build_win64
    mkdir -p $build/snapshots
    # A prefix of its own: the settings the snapshot writes ("ui-scale", "ui-color-scheme") stay there.
    (cd $build/snapshots && QOR_WINEPREFIX="$root/$build/wineprefix-snapshot" \
       "$root/cmake/wine-run.sh" "$root/$build/win64/Tools/EditorSnapshot/EditorSnapshot.exe" "${@:2}") ;;
  run)
    install_missing; build_native; build_win64
    if [ -x $build/win64/Tools/TestHost/testhost.exe ]; then
      Tools/run-plugin.sh
    else
      echo "The plug-in module is not built yet: nothing to run." >&2
      exit 1
    fi ;;
  *) echo "usage: $0 [test|run|build|bench|bench-ui|bench-fft|bench-conv|bench-graph|snapshot]" >&2; exit 2 ;;
esac
