#!/bin/bash
# Instructions and simulated first-level data-cache misses per round trip of the real FFT at
# processor levels 0, 2, 4 and 5, from callgrind restricted to bench_fft_levels' counted round trips
# (48 KiB, 12-way, 64-byte lines: this machine's first-level data cache).
#
#   Benchmarks/fft-level-counts.sh BENCH_FFT_LEVELS [minOrder [maxOrder [levels]]]
set -euo pipefail
prog=$1
min=${2:-6}
max=${3:-20}
levels=${4:-"0 2 4 5"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf "%9s %6s %14s %12s %12s %12s\n" N level "Ir/round trip" "D1 misses" "D1 read" "D1 write"
for ((order = min; order <= max; ++order)); do
  # Fewer rounds at the large sizes keep a run short; the counts are per round trip.
  rounds=$(( order <= 12 ? 20 : (order <= 16 ? 4 : 1) ))
  for level in $levels; do
    valgrind --tool=callgrind --toggle-collect='*countedRoundTrips*' --cache-sim=yes --D1=49152,12,64 \
             --callgrind-out-file="$out/cg" "$prog" --count "$level" "$order" "$rounds" >/dev/null 2>&1
    # The summary line: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
    read -r ir dr dw i1 d1r d1w rest < <(grep '^summary:' "$out/cg" | cut -d' ' -f2-)
    printf "%9d %6d %14d %12d %12d %12d\n" $((1 << order)) "$level" $((ir / rounds)) \
           $(((d1r + d1w) / rounds)) $((d1r / rounds)) $((d1w / rounds))
  done
done
