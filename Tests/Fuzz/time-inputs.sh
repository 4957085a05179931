#!/usr/bin/env bash
# Times every fuzz target over each of its checked-in inputs (Corpus and Regressions), one input at a
# time as libFuzzer reports it ("Executed FILE in N ms"), and prints the slowest inputs first.
#
#   Tests/Fuzz/time-inputs.sh [TREE] [COUNT]    (TREE: the fuzz tree, default build/fuzz; COUNT: rows, default 15)
#
# Build the tree first, as build_fuzz in build.sh does, without fuzzing (`./build.sh fuzz 0` would
# fuzz without end: a time of 0 is no limit), from the top of the checkout:
#
#   flags="-O1 -gline-tables-only -DNDEBUG"
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DQOR_SANITIZE=ON -DQOR_FUZZ=ON -DQOR_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#         -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
#   cmake --build build/fuzz -j 3 --target fuzz_targets
#
# (build.sh adds ccache as the compiler launcher and QOR_WERROR=ON.) The figures are wall-clock
# times under ASan and UBSan at -O1: run it beside the load you want to judge them under.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=${1:-$root/build/fuzz}
count=${2:-15}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for program in "$tree"/Tests/Fuzz/fuzz_*; do
  target=${program##*/fuzz_}
  for folder in Corpus Regressions; do
    [ -d "$root/Tests/Fuzz/$folder/$target" ] || continue
    for input in "$root/Tests/Fuzz/$folder/$target"/*; do
      [ -f "$input" ] || continue
      ms=$(ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} "$program" -runs=1 -timeout=60 -rss_limit_mb=1024 "$input" 2>&1 |
             sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | tail -n 1)
      printf '%s\t%s\t%s\n' "${ms:-failed}" "$target" "$folder/$target/${input##*/}" >>"$results"
    done
  done
done
printf 'ms\ttarget\tinput\n'
sort -t$'\t' -k1,1nr "$results" | head -n "$count"
echo "inputs: $(wc -l <"$results"), total $(awk -F'\t' '{s += $1} END {print s}' "$results") ms"
