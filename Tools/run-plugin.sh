#!/usr/bin/env bash
# Runs the plug-in module in our test host (Tools/TestHost): the Windows module LYR-305.dll under
# Wine, or with --native the Linux test vehicle libLYR-305.so. `./build.sh run` builds both trees
# and calls this script with its own arguments.
#
#   Tools/run-plugin.sh [--native] [FILE.wav] [NAME=VALUE...] [testhost options]
#
# Without a WAV file the host plays its built-in test signal. NAME=VALUE sets a parameter by name
# and display value ("DelayR=0.5", "PhaseL=30"). The processed audio is written to
# build/run/processed.wav (or --out FILE); the host prints the latency the module reports, the
# parameters with their display texts, and the level and correlation of input and output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${QOR_BUILD_DIR:-build}
native=""
args=()
output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native=1 ;;
    --out) output=$(realpath -m "$2"); shift ;;
    *.wav|*.WAV) args+=(--in "$(realpath "$1")") ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [ -z "$output" ]; then
  mkdir -p "$build/run"
  output=$build/run/processed.wav
fi
if [ -n "$native" ]; then
  exec "$build/native/Tools/TestHost/testhost" "$build/native/Module/libLYR-305.so" "${args[@]}" --out "$output"
fi
exec "$root/cmake/wine-run.sh" "$build/win64/Tools/TestHost/testhost.exe" "$build/win64/Module/LYR-305.dll" \
  "${args[@]}" --out "$output"
