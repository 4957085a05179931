#!/usr/bin/env bash
# One entry point for newcomers and CI: `./build.sh help` lists the commands (usage below).
set -euo pipefail
caller=$(pwd)   # the run command reads a relative WAV path from here
cd "$(dirname "$0")"
root=$(pwd)
build=${QOR_BUILD_DIR:-build}   # a separate folder lets several people build one checkout at once
jobs=${QOR_JOBS:-$(nproc 2>/dev/null || echo 2)}   # QOR_JOBS shares the machine between several builds

packages=(cmake ninja-build ccache g++ googletest zlib1g-dev libpugixml-dev
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
          libpng-dev libbenchmark-dev libfftw3-dev libkissfft-dev libpixman-1-dev   # libpng: snapshots; the last four: benchmarks only
          librsvg2-dev libcairo2-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra)   # the skin compiler
packages+=(clang libclang-rt-dev)   # the fuzz tree (Tests/Fuzz)
packages+=(xvfb xdotool imagemagick sox)   # the editor in a real X server (Tests/Tools/TestHost/editor-x-server.sh)

# Installs those of the given packages (default: the build's) that are missing.
install_missing() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}"
}

# apt-get that waits, up to ten minutes and saying so, while another package manager (an unattended
# upgrade, say) holds the dpkg lock or the package lists lock, instead of failing at once. apt-get
# can wait for the dpkg lock itself but not for the lists lock of `update`, so both wait here: each
# try fails at once on a held lock (DPkg::Lock::Timeout=0) and is repeated. Standard output is dropped.
apt_get() {
  local sudo="" deadline=$((SECONDS + 600)) told="" errors
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  until errors=$($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=0 "$@" 2>&1 >/dev/null); do
    if ! grep -q "Could not get lock" <<<"$errors" || [ $SECONDS -ge $deadline ]; then
      printf '%s\n' "$errors" >&2
      return 1
    fi
    if [ -z "$told" ]; then
      echo "Another package manager holds its lock; waiting for it (up to 10 minutes)..." >&2
      told=1
    fi
    sleep 5
  done
  [ -z "$errors" ] || printf '%s\n' "$errors" >&2
}

# ccache keeps compiled objects between builds, also across clones in other folders (paths are
# made relative to the checkout, so a fresh clone of the same sources hits the cache). The test
# programs use a precompiled header, which ccache accepts only with these two sloppinesses.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
tree_options=()
command -v ccache >/dev/null 2>&1 && tree_options=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The native, win64 and fuzz trees compile their sources in batches (cmake/QorUnity.cmake): a build
# from nothing takes about half the time. The default tree, as a plain configuration does, compiles
# each source on its own, so that a source that does not include what it uses (and builds only
# after the sources before it in a batch) fails there; so do the shipped module and the benchmarks.
# Each configuration names its choice: a tree configured before keeps the option in its cache.
batched=(-DQOR_UNITY_BUILD=ON)
one_by_one=(-DQOR_UNITY_BUILD=OFF)
# Every tree configured here (CI's native, win64, default and fuzz trees, the shipped module's and
# the benchmarks') builds without a warning and keeps it so: a warning fails the build. A plain
# `cmake -S . -B b` leaves warnings as warnings. The run command configures the native and win64
# trees as the test command does, so that neither builds anew after the other.
tree_options+=(-DQOR_WERROR=ON)

build_native() {
  cmake -S . -B $build/native -G Ninja "${tree_options[@]}" "${batched[@]}" -DQOR_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build $build/native -j "$jobs"
}

# Every test program is built and run in the native tree, under the sanitizers. The win64 tree, the
# module as shipped (mingw-w64, the pool allocator as global new, under Wine), builds and runs those
# whose subject differs there: the platform layer and the object model's core (test_core), the
# kernels and the FFT at every processor level, the audio graph and its modules, the instance, the VST
# binding, the module's start-up and load, the skin as embedded, the window layer (window procedures,
# the keyboard hook, system windows) and the editor in the module (test_module: SendInput, the
# windows of the product) and the control surface under the system's pointer (test_ui_surface_pointer:
# the pointer hidden, wrapped and put back, the capture). The views, layout, text, parameters,
# controls, meters, surfaces and preset panels above the platform layer are otherwise the same code
# on both and run natively only.
win64_test_programs="test_core;test_kernels;test_fft;test_audio;test_audio_filters;test_audio_processes;test_audio_modules"
win64_test_programs+=";test_audio_viz;test_audio_link;test_audio_instance;test_plugin;test_module;test_module_load;test_gfx"
win64_test_programs+=";test_ui_window;test_ui_surface_pointer"
build_win64() {
  cmake -S . -B $build/win64 -G Ninja "${tree_options[@]}" "${batched[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQOR_HOST_TOOLS_DIR="$root/$build/native/Tools" \
        -DQOR_TEST_PROGRAMS="$win64_test_programs" >/dev/null
  cmake --build $build/win64 -j "$jobs"
}

# The configuration a newcomer gets from a plain `cmake -S . -B b -G Ninja`: no sanitizers, so the
# pool allocator serves global new and delete natively as it does in the module, and each source
# compiled on its own (no batches). It differs from the plain configuration in two things: warnings
# are errors, and of the test programs (each runs in the native tree) only those of the tools, the
# plug-in instance and its VST binding are built, beside the test host's and the conformance
# suite's runs of the module. Every library, the module, the tools and the benchmarks are built.
default_test_programs="test_tools;test_description_compiler;test_audio_instance;test_plugin"
build_default() {
  cmake -S . -B $build/default -G Ninja "${tree_options[@]}" "${one_by_one[@]}" \
        -DQOR_TEST_PROGRAMS="$default_test_programs" >/dev/null
  cmake --build $build/default -j "$jobs"
}

# The native tree's description, bank and skin compilers only: what a Windows tree's resources need.
build_host_tools() {
  cmake -S . -B $build/native -G Ninja "${tree_options[@]}" "${batched[@]}" -DQOR_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build $build/native -j "$jobs" --target qordc qorbank skinc
}

# What the run command runs and nothing else: the host tools, then the Windows module and the test
# host in the win64 tree (no test programs).
build_run() {
  build_host_tools
  cmake -S . -B $build/win64 -G Ninja "${tree_options[@]}" "${batched[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQOR_HOST_TOOLS_DIR="$root/$build/native/Tools" >/dev/null
  cmake --build $build/win64 -j "$jobs" --target LYR-305 testhost
}

# The shipped module: a mingw tree of its own with the contract checks compiled out (the test trees
# keep them). Only the module is built; the description, bank and skin compilers come from the native tree.
build_release() {
  build_host_tools
  cmake -S . -B $build/release -G Ninja "${tree_options[@]}" "${one_by_one[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release -DQOR_ASSERTS=OFF \
        -DQOR_HOST_TOOLS_DIR="$root/$build/native/Tools" >/dev/null
  cmake --build $build/release -j "$jobs" --target LYR-305
  echo "The module: $build/release/Module/LYR-305.dll"
}

# The benchmarks measure the code as it ships: a native Release tree without sanitizers.
build_bench() {
  cmake -S . -B $build/bench -G Ninja "${tree_options[@]}" "${one_by_one[@]}" \
        -DQOR_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
        -DQOR_FFTW_REFERENCE_PREFIX="${QOR_FFTW_REFERENCE_PREFIX:-}" >/dev/null
  cmake --build $build/bench -j "$jobs" --target bench_kernels bench_fft bench_fft_levels bench_fft_passes bench_conv bench_graph bench_ui bench_render bench_modules bench_skin bench_link bench_stream bench_instance
  if [ -n "${QOR_FFTW_REFERENCE_PREFIX:-}" ]; then
    cmake --build $build/bench -j "$jobs" --target bench_fft_ref
  fi
}

# Formats every C++ source the repository tracks, in place.
format_sources() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
}

# The fuzz tree: clang with libFuzzer, ASan and UBSan, built at -O1; only the fuzz targets and
# the libraries they need are built (Tests/Fuzz/README.md).
build_fuzz() {
  local flags="-O1 -gline-tables-only -DNDEBUG"
  cmake -S . -B $build/fuzz -G Ninja "${tree_options[@]}" "${batched[@]}" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQOR_SANITIZE=ON -DQOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  cmake --build $build/fuzz -j "$jobs" --target fuzz_targets
}

# Fuzzes each target (all, or those named) for the given seconds, one after the other, from its
# checked-in seeds and regression inputs; what the fuzzer adds goes to build/fuzz/corpus/<target>,
# a failing input to build/fuzz/artifacts/.
run_fuzz() {
  local seconds=${1:-60}
  shift || true
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    for program in $build/fuzz/Tests/Fuzz/fuzz_*; do targets+=("${program##*/fuzz_}"); done
  fi
  mkdir -p $build/fuzz/artifacts
  for target in "${targets[@]}"; do
    local inputs=($build/fuzz/corpus/$target)
    mkdir -p "${inputs[0]}"
    for folder in Corpus Regressions; do
      [ -d Tests/Fuzz/$folder/$target ] && inputs+=(Tests/Fuzz/$folder/$target)
    done
    echo "== fuzz_$target, $seconds s"
    $build/fuzz/Tests/Fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix=$build/fuzz/artifacts/$target- -print_final_stats=1 "${inputs[@]}"
  done
}

# The tests of one tree run in the background while the next tree compiles: neither keeps two cores
# busy alone (one long test program ends a tree's run, Wine waits for its server). Each tree's
# output is kept in <build>/tests-<tree>.log and shown, in the order of the trees, by finish_tests,
# which fails if any of them failed.
test_pids=() test_trees=() test_titles=()
start_tests() {
  local tree=$1 title=$2
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # A session of its own, so that stop_tests can end the test programs with it.
  setsid ctest --test-dir $build/$tree --output-on-failure -j "$jobs" >$build/tests-$tree.log 2>&1 &
  test_pids+=($!) test_trees+=("$tree") test_titles+=("$title")
}

finish_tests() {
  local failed=() i
  for i in "${!test_pids[@]}"; do
    echo "== ${test_titles[$i]}"
    wait "${test_pids[$i]}" || failed+=("${test_trees[$i]}")
    cat $build/tests-${test_trees[$i]}.log
  done
  test_pids=() test_trees=() test_titles=()
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    return 1
  fi
}

# A build step that fails leaves no tests of an earlier tree running behind it.
stop_tests() {
  local pid
  for pid in "${test_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}

# Builds the four trees and runs every test and every fuzz target over its seeds and regression
# inputs, each tree's tests beside the next tree's compile.
build_and_test() {
  trap stop_tests EXIT
  build_native
  start_tests native "native tests (ASan/UBSan)"
  build_win64
  start_tests win64 "win64 tests (Wine)"
  build_default
  start_tests default "default configuration tests (no sanitizers, pool allocator)"
  build_fuzz
  start_tests fuzz "fuzz targets over their seeds and regression inputs"
  finish_tests
  trap - EXIT
}

# The native test vehicle (libLYR-305.so, the plug-in's audio side and VST binding with the same
# entry point) in the plain tree, without sanitizers, checked in a real host: Debian's Ardour scans
# it, then renders through it in new processes (Tools/HostCheck/host-check.sh: RUNS renders with the
# module at its defaults, each export compared with the same export without it, and as many renders
# without any plug-in as a control). Not part of the test command: it takes minutes and needs Ardour.
host_check() {
  local runs=${1:-40}
  cmake -S . -B $build/default -G Ninja "${tree_options[@]}" "${one_by_one[@]}" >/dev/null
  cmake --build $build/default -j "$jobs" --target LYR-305
  local render_jobs=$((jobs < 4 ? jobs : 4))
  Tools/HostCheck/host-check.sh "$root/$build/default/Module/libLYR-305.so" "$root/$build/host-check" "$runs" "$render_jobs"
}

# The editor in a real X server under a host that runs the editor's messages inside its begin edit,
# automate and end edit calls (Tests/Tools/TestHost/editor-x-server-pump.sh): the host tools, then
# the module, the test host and the snapshot tool of the win64 tree (no test programs), then each
# scenario RUNS times (default 10). Not part of the test command: it takes about 13 minutes.
x_pump() {
  local tree=$build tools
  [[ $tree = /* ]] || tree=$root/$tree
  tools=$tree/native/Tools
  cmake -S . -B "$tree/native" -G Ninja "${tree_options[@]}" "${batched[@]}" -DQOR_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$tree/native" -j "$jobs" --target qordc qorbank skinc
  cmake -S . -B "$tree/win64" -G Ninja "${tree_options[@]}" "${batched[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQOR_HOST_TOOLS_DIR="$tools" >/dev/null
  cmake --build "$tree/win64" -j "$jobs" --target LYR-305 testhost EditorSnapshot
  # QOR_XPUMP_LOAD=1: every core loaded (stress-ng) while the scenarios run; QOR_XPUMP_LOAD_CPUS=N
  # loads N cores instead, for a machine that others share and load too.
  local status=0 load_cpus=${QOR_XPUMP_LOAD_CPUS:-$(nproc)}
  load_pid=""
  if [ "${QOR_XPUMP_LOAD:-0}" = 1 ]; then
    case $load_cpus in '' | *[!0-9]* | 0) echo "QOR_XPUMP_LOAD_CPUS must be a whole number above 0" >&2; return 2 ;; esac
    install_missing stress-ng
    stress-ng --cpu "$load_cpus" --quiet &
    load_pid=$!
    trap 'kill "$load_pid" 2>/dev/null' EXIT
    echo "== $load_cpus of $(nproc) cores loaded (stress-ng --cpu $load_cpus)"
  fi
  bash Tests/Tools/TestHost/editor-x-server-pump.sh "$root" "$tree/win64" "$@" || status=$?
  if [ -n "$load_pid" ]; then
    kill "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    trap - EXIT
  fi
  return $status
}

# One line per command. Nothing is built without a command: `./build.sh` alone prints this.
usage() {
  cat <<'EOF'
usage: ./build.sh COMMAND [ARGUMENTS]   (QOR_JOBS=N limits parallel jobs, QOR_BUILD_DIR=DIR builds elsewhere)
  run [FILE.wav] [NAME=VALUE...]  build the Windows module and the test host only, run the plug-in under Wine on the built-in signal or the file
  test                 build the four trees (native, win64, default, fuzz), run every test and every fuzz target over its inputs (CI)
  build                build the native, win64 and default trees
  release              build the shipped module (contract checks compiled out) into build/release
  format               format every C++ source with clang-format
  host-check [RUNS]    build the native test vehicle without sanitizers; Debian's Ardour scans it and renders through it RUNS times (default 40)
  x-pump [RUNS] [SCENARIO...]  the editor under Xvfb in a test host that pumps the editor's messages inside its edit calls: each scenario RUNS times (default 10) against the same input without the pump (QOR_XPUMP_LOAD=1: with every core loaded, QOR_XPUMP_LOAD_CPUS=N: N of them)
  conformance [ARGS]   run the host conformance cases on the native test vehicle (--case N, --skip N, --seed S, --in-process, --list)
  fuzz [SECONDS] [TARGET...]  fuzz each target for that long (default 60 s) in the clang tree, new inputs in build/fuzz/corpus
  snapshot [ARGS]      draw an editor window under Wine into build/snapshots (--window, --scale, --scheme, --outline, --set NAME=VALUE, --popup, --font-sample; --all: every window and popup in the five schemes at the three scales; --list)
  skin-sheet [SCHEME]  draw the rendered skin into build/skin-sheet/*.png for review
  bench [ARGS]         the kernel benchmarks (a tree of their own without sanitizers, as for every bench command)
  bench-ui [ARGS]      the renderer's benchmarks (pixel operations, render passes)
  bench-render [ARGS]  the main window's and the correlation meter's render passes and layer drawing against pixman (batches, window|layers|meter)
  bench-skin [ARGS]    loading the embedded skin (time and allocations)
  bench-fft [FIRST LAST]  the FFT against FFTW3 and KissFFT (first and last order)
  bench-fft-levels [ARGS]  the FFT's processor levels 0, 2, 4 and 5 against each other ([--runs R] [--place OFFSET] FIRST LAST)
  bench-fft-passes [ARGS]  the in-cache FFT's passes one by one, levels 0 and 2 (complex order, offsets in bytes)
  bench-fft-counts [ARGS]  callgrind's instruction and cache-miss counts per round trip (FIRST LAST, levels; needs valgrind)
  bench-conv [BLOCKS]  the Hilbert FIR convolution against FFTW3 (blocks per round)
  bench-graph [ARGS]   the process graph (batches, fast|mixed|composite; or count fast|nokernel|mixed graph|direct blocks)
  bench-modules [ARGS] the processing modules (batches, rest|transition|hilbert|iir|midside|bypass|uniformer|corr)
  bench-link [BATCHES] the editor link
  bench-stream [BATCHES] [sse2]  writing stream strings (8-bit ASCII beside 8- and 16-bit texts that mix scripts, each also by the encoder of cd46b71; sse2: without AVX2)
  bench-instance [BATCHES]  the plug-in instance
  help                 this list
EOF
}

cmd=${1:-help}
case "$cmd" in
  test)  install_missing; build_and_test ;;
  build) install_missing; build_native; build_win64; build_default ;;
  release) install_missing; build_release ;;
  format) install_missing clang-format; format_sources ;;
  bench) install_missing; build_bench; $build/bench/Benchmarks/bench_kernels "${@:2}" ;;
  bench-graph) install_missing; build_bench; $build/bench/Benchmarks/bench_graph "${@:2}" ;;
  bench-modules) install_missing; build_bench; $build/bench/Benchmarks/bench_modules "${@:2}" ;;
  bench-link) install_missing; build_bench; $build/bench/Benchmarks/bench_link "${@:2}" ;;
  bench-stream) install_missing; build_bench; $build/bench/Benchmarks/bench_stream "${@:2}" ;;
  bench-instance) install_missing; build_bench; $build/bench/Benchmarks/bench_instance "${@:2}" ;;
  bench-ui) install_missing; build_bench; $build/bench/Benchmarks/bench_ui "${@:2}" ;;
  bench-skin) install_missing; build_bench; $build/bench/Benchmarks/bench_skin "${@:2}" ;;
  bench-render) install_missing; build_bench; $build/bench/Benchmarks/bench_render "${@:2}" ;;
  bench-fft)
    install_missing; build_bench; $build/bench/Benchmarks/bench_fft "${@:2}"
    if [ -n "${QOR_FFTW_REFERENCE_PREFIX:-}" ]; then
      echo "== against the FFTW build in $QOR_FFTW_REFERENCE_PREFIX"
      $build/bench/Benchmarks/bench_fft_ref "${@:2}"
    fi ;;
  fuzz)  install_missing; build_fuzz; run_fuzz "${@:2}" ;;
  conformance)
    install_missing
    cmake -S . -B $build/native -G Ninja "${tree_options[@]}" "${batched[@]}" -DQOR_SANITIZE=ON \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build $build/native -j "$jobs" --target LYR-305 conformance
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} $build/native/Tools/TestHost/Conformance/conformance \
      $build/native/Module/libLYR-305.so "${@:2}" ;;
  host-check) install_missing; install_missing ardour python3; host_check "${@:2}" ;;
  x-pump) install_missing; x_pump "${@:2}" ;;
  bench-fft-levels) install_missing; build_bench; $build/bench/Benchmarks/bench_fft_levels "${@:2}" ;;
  bench-fft-passes) install_missing; build_bench; $build/bench/Benchmarks/bench_fft_passes "${@:2}" ;;
  bench-fft-counts)
    install_missing; install_missing valgrind; build_bench
    Benchmarks/fft-level-counts.sh $build/bench/Benchmarks/bench_fft_levels "${@:2}" ;;
  bench-conv) install_missing; build_bench; $build/bench/Benchmarks/bench_conv "${@:2}" ;;
  snapshot)
    install_missing; build_native; build_win64
    mkdir -p $build/snapshots
    # A prefix of its own: the settings the snapshot writes ("ui-scale", "ui-color-scheme") stay there.
    (cd $build/snapshots && QOR_WINEPREFIX="$root/$build/wineprefix-snapshot" \
       "$root/cmake/wine-run.sh" "$root/$build/win64/Tools/EditorSnapshot/EditorSnapshot.exe" "${@:2}") ;;
  skin-sheet)
    install_missing; build_native
    rm -rf $build/skin-sheet
    ASAN_OPTIONS=detect_leaks=0 $build/native/Tools/SkinSheet/SkinSheet $build/native/Gfx $build/skin-sheet "${@:2}" >/dev/null
    echo "Sheets written to $build/skin-sheet" ;;
  run)
    install_missing; build_run
    # From the caller's folder, so that a relative WAV or --out path means what it says there.
    cd "$caller" && exec "$root/Tools/run-plugin.sh" "${@:2}" ;;
  help|-h|--help) usage ;;
  *) echo "./build.sh: unknown command '$cmd'" >&2; usage >&2; exit 2 ;;
esac
