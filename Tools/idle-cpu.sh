#!/usr/bin/env bash
# What an open editor costs while nothing changes: runs the test host's idle loop (testhost
# --idle, Tools/TestHost/IdleRun.h) with the editor closed and open, in turn, and reads the CPU time
# that the host process (its own reading, printed on its "Idle: end" line) and, under Wine, Wine's
# server and the prefix's other Wine processes (utime + stime from /proc/PID/stat) spend between
# the host's lines "Idle: begin" and "Idle: end".
#
#   Tools/idle-cpu.sh [--native] [--rounds N] [--seconds S] [--audio | --silence] [--tree DIR] [MODULE...]
#
# Under Wine (default) the win64 tree's testhost.exe loads each MODULE (default: the tree's
# LYR-305.dll) in a prefix of its own (build/wineprefix-idle: its server serves nothing else);
# --native runs the tree's native testhost (default tree build/bench, no sanitizers) on the test
# vehicle libLYR-305.so. Each round runs the editor closed (the anchor, first module) and then open
# with every module, S seconds each (default 10) after 2 s to settle; --audio processes the
# built-in signal in real time on a process thread of the host throughout, so the meters move;
# --silence processes silence in real time instead (a host whose transport is stopped still runs
# the effect), from a silent WAV file written to the build folder.
# Prints one line per run and the medians over the rounds in % of one core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${QOR_BUILD_DIR:-build}
native=""
rounds=5
seconds=10
audio=""
silence=""
tree=""
modules=()
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native=1 ;;
    --rounds) rounds=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --audio) audio=--idle-audio ;;
    --silence) audio=--idle-audio; silence=1 ;;
    --tree) tree=$(realpath -m "$2"); shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "idle-cpu.sh: unknown option $1" >&2; exit 2 ;;
    *) modules+=("$(realpath -m "$1")") ;;
  esac
  shift
done
hz=$(getconf CLK_TCK)

if [ -n "$native" ]; then
  tree=${tree:-$build/bench}
  host=("$tree/Tools/TestHost/testhost")
  [ ${#modules[@]} -gt 0 ] || modules=("$tree/Module/libLYR-305.so")
else
  tree=${tree:-$build/win64}
  export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$build/wineprefix-idle}
  host=("$root/cmake/wine-run.sh" "$tree/Tools/TestHost/testhost.exe")
  [ ${#modules[@]} -gt 0 ] || modules=("$tree/Module/LYR-305.dll")
fi
for m in "${modules[@]}"; do
  [ -f "$m" ] || { echo "idle-cpu.sh: no module $m" >&2; exit 1; }
done
input=()
if [ -n "$silence" ]; then
  mkdir -p "$build"
  python3 -c 'import sys, wave
w = wave.open(sys.argv[1], "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(bytes(4 * 44100)); w.close()' "$build/idle-silence.wav"
  input=(--in "$build/idle-silence.wav")
fi

# utime + stime of one process, in clock ticks (0 when it is gone).
ticks_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

# The prefix's Wine processes other than the host: "server" (wineserver) and "other" pids.
wine_pids() {
  local kind=$1 p comm
  while read -r p comm; do
    [ "$p" = "$hostpid" ] && continue
    case $comm in wineserver*|*.exe|wine*|*preloader*) ;; *) continue ;; esac
    tr '\0' '\n' 2>/dev/null < "/proc/$p/environ" | grep -qx "WINEPREFIX=$QOR_WINEPREFIX" || continue
    case $kind:$comm in server:wineserver*|other:*) ;; *) continue ;; esac
    [ "$kind" = other ] && [ "${comm#wineserver}" != "$comm" ] && continue
    echo "$p"
  done < <(ps -u "$(id -u)" -o pid=,comm=)
  return 0
}

# "pid:ticks" for each of the given processes that still runs.
ticks_each() {
  local p t
  for p in "$@"; do
    t=$(ticks_of "$p")
    [ "$t" != 0 ] && echo "$p:$t"
  done
  return 0
}

# The ticks spent between two ticks_each readings by the processes found in both.
ticks_between() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    n = split(a, x, " "); for (i = 1; i <= n; i++) { split(x[i], f, ":"); t[f[1]] = f[2] }
    n = split(b, y, " "); for (i = 1; i <= n; i++) { split(y[i], f, ":"); if (f[1] in t) s += f[2] - t[f[1]] }
    print s + 0 }'
}

# One run: prints "process server other" in % of one core.
run_one() {
  local module=$1 editor=$2 line t0=0 t1=0 p0=0 p1=0 s0="" s1="" o0="" o1="" servers=() others=() hostcpu=""
  local out
  coproc HOSTRUN { exec "${host[@]}" "$module" "${input[@]}" --idle "$seconds" $editor $audio 2>&1; }
  hostpid=$HOSTRUN_PID
  exec {out}<&"${HOSTRUN[0]}"
  while IFS= read -r line <&"$out"; do
    case $line in
      "Idle: begin"*)
        if [ -z "$native" ]; then
          mapfile -t servers < <(wine_pids server)
          mapfile -t others < <(wine_pids other)
        fi
        t0=$(date +%s%N); p0=$(ticks_of "$hostpid")
        s0=$(ticks_each "${servers[@]}"); o0=$(ticks_each "${others[@]}") ;;
      "Idle: end"*)
        t1=$(date +%s%N); p1=$(ticks_of "$hostpid")
        # The host's own reading of its CPU time over the span (its lines may reach us late).
        hostcpu=$(echo "$line" | sed -n 's/.*(\([0-9.]*\) % of one core).*/\1/p')
        s1=$(ticks_each "${servers[@]}"); o1=$(ticks_each "${others[@]}") ;;
    esac
  done
  local server other
  server=$(ticks_between "$s0" "$s1")
  other=$(ticks_between "$o0" "$o1")
  exec {out}<&-
  wait "$hostpid" 2>/dev/null || true
  if [ "$t1" = 0 ]; then echo "idle-cpu.sh: the host did not finish its idle run" >&2; exit 1; fi
  awk -v p=$((p1 - p0)) -v s="$server" -v o="$other" -v ns=$((t1 - t0)) -v hz="$hz" -v h="$hostcpu" \
    'BEGIN { w = ns / 1e9; printf "%.2f %.2f %.2f\n", h != "" ? h : 100 * p / hz / w, 100 * s / hz / w, 100 * o / hz / w }'
}

if [ -z "$native" ]; then
  # One server for every run, kept until the end, and the prefix's services started before the
  # first measured run.
  wineserver=/usr/lib/wine/wineserver
  command -v wineserver >/dev/null 2>&1 && wineserver=$(command -v wineserver)
  "${host[@]}" "${modules[0]}" --idle 0.1 >/dev/null 2>&1 || true
  WINEPREFIX=$QOR_WINEPREFIX "$wineserver" -p 2>/dev/null || true
  trap 'WINEPREFIX=$QOR_WINEPREFIX "$wineserver" -k 2>/dev/null || true' EXIT
  "${host[@]}" "${modules[0]}" --idle 0.1 >/dev/null 2>&1 || true
fi
results=$(mktemp)
trap 'rm -f "$results"; [ -n "$native" ] || WINEPREFIX=$QOR_WINEPREFIX "$wineserver" -k 2>/dev/null || true' EXIT
printf '%-6s %-7s %-40s %9s %9s %9s %9s\n' round editor module process server other proc+srv
for ((r = 1; r <= rounds; r++)); do
  runs=("closed ${modules[0]}")
  for m in "${modules[@]}"; do runs+=("open $m"); done
  for run in "${runs[@]}"; do
    state=${run%% *}
    module=${run#* }
    flag=""
    [ "$state" = open ] && flag=--idle-editor
    read -r proc server other < <(run_one "$module" "$flag")
    label=$state
    [ "$state" = closed ] && label="closed"
    key="$state $module"
    echo "$key|$proc|$server|$other" >> "$results"
    printf '%-6s %-7s %-40s %8s%% %8s%% %8s%% %8s%%\n' "$r" "$state" "$(basename "$(dirname "$(dirname "$module")")")/$(basename "$module")" \
      "$proc" "$server" "$other" "$(awk -v a="$proc" -v b="$server" 'BEGIN { printf "%.2f", a + b }')"
  done
done
echo
echo "medians over $rounds rounds, % of one core ($( [ -n "$native" ] && echo native || echo Wine ), ${seconds} s a run${audio:+, audio running}${silence:+ (silence)}):"
cut -d'|' -f1 "$results" | awk '!seen[$0]++' | while IFS= read -r key; do
  grep -F "$key|" "$results" | awk -F'|' -v key="$key" '
    { p[NR] = $2; s[NR] = $3; o[NR] = $4; t[NR] = $2 + $3 }
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END { printf "  %-60s process %5.2f  server %5.2f  other %5.2f  process+server %5.2f\n", key, median(p, NR), median(s, NR), median(o, NR), median(t, NR) }'
done
