#!/usr/bin/env bash
# Runs the plug-in module in our test host (Tools/TestHost): the Windows module LYR-305.dll under
# Wine, or with --native the Linux test vehicle libLYR-305.so. `./build.sh run` builds the Windows
# module and the test host and calls this script with its own arguments, from the caller's folder.
#
#   Tools/run-plugin.sh [--native] [--tree DIR] [FILE.wav] [NAME=VALUE...] [testhost options]
#
# Without a WAV file the host plays its built-in test signal. NAME=VALUE sets a parameter by name
# (in any case) and display value ("DelayR=0.5", "PhaseL=30"). Relative paths are read from the
# current folder. The processed audio is written to build/run/processed.wav (or --out FILE): the
# input's channels and length, the module's latency compensated (--raw: every output channel as
# it came, latency included). The host prints the latency the module reports, the parameters with
# their display texts, and the level and correlation of input and output. --tree runs the module
# and host of another build tree (default build/win64, with --native build/native).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${QOR_BUILD_DIR:-build}
native=""
tree=""
args=()
output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tree | --out)
      if [ $# -lt 2 ]; then
        echo "run-plugin.sh: $1 needs a value" >&2
        exit 2
      fi ;;
  esac
  case "$1" in
    --native) native=1 ;;
    --tree) tree=$(realpath -m "$2"); shift ;;
    --out) output=$(realpath -m "$2"); shift ;;
    *.wav|*.WAV) args+=(--in "$(realpath -m "$1")") ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [ -z "$output" ]; then
  mkdir -p "$build/run"
  output=$build/run/processed.wav
fi
if [ -n "$native" ]; then
  tree=${tree:-$build/native}
  # As the tests run it: the module keeps one process-wide block of the window stand-in on purpose
  # (exit-time destructors still use it), which the leak checker would report after every run.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  exec "$tree/Tools/TestHost/testhost" "$tree/Module/libLYR-305.so" "${args[@]}" --out "$output"
fi
tree=${tree:-$build/win64}
if [ ! -f "$tree/Tools/TestHost/testhost.exe" ]; then
  echo "run-plugin.sh: $tree holds no test host: build it first (./build.sh run does)" >&2
  exit 1
fi
exec "$root/cmake/wine-run.sh" "$tree/Tools/TestHost/testhost.exe" "$tree/Module/LYR-305.dll" \
  "${args[@]}" --out "$output"
