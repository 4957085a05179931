#!/usr/bin/env bash
# Renders through a real host: Debian's Ardour, headless. Each render is a new Ardour process
# (render.lua): a new session, 3.2 s of noise recorded on a stereo track, the module at its defaults
# inserted, the Ardour session exported with the module off and on; compare.py then checks that the two
# exports agree after the module's latency. RUNS renders with the module and as many without any
# plug-in (the control) run interleaved, JOBS at a time.
#
# Ardour 7.3 itself aborts in some headless exports when they finish (a heap corruption in its
# export graph; seen without any plug-in loaded), so a render that aborts is counted, for the
# module and for the control alike, and the check fails when the module's renders abort clearly more
# often than the control's (more than twice the control's count plus three), when a render with the
# module exports a signal that differs from the dry one, or when no render with the module finished.
#
# usage: host-check.sh MODULE.so WORK_FOLDER [RUNS] [JOBS]
set -uo pipefail
module=$1 work=$2 runs=${3:-40} jobs=${4:-4}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/plugin" "$work/cache" "$work/config/ardour7/export" "$work/renders"

# The scanner caches a module only when the module is older than its cache file (in whole seconds).
cp "$module" "$work/plugin/libLYR-305.so"
touch -d '-1 min' "$work/plugin/libLYR-305.so"
scan=$(XDG_CACHE_HOME=$work/cache LD_LIBRARY_PATH=/usr/lib/ardour7 \
       /usr/lib/ardour7/ardour-vst-scanner "$work/plugin/libLYR-305.so" 2>&1) || true
printf '%s\n' "$scan"
info=$(find "$work/cache/ardour7/vst" -name '*.v2i' 2>/dev/null | head -n 1)
if [ -z "$info" ] || [ ! -s "$info" ] || grep -qiE "error|fail|cannot|invalid" <<<"$scan"; then
  echo "host-check: the scanner did not accept $module" >&2
  exit 1
fi
echo "host-check: the scanner accepted the module; its record:"
cat "$info"

# An export format of 32-bit float WAV without dither or normalisation, and a preset naming it, made
# from the ones Ardour ships.
shipped=/usr/share/ardour7/export
format_id=5b0b8d4e-0c8e-4a57-9d0e-1f2a3b4c5d6e preset_id=7c1d9e2f-3a4b-4c5d-8e6f-0a1b2c3d4e5f
sed -e "s/name=\"[^\"]*\" id=\"[^\"]*\"/name=\"host-check\" id=\"$format_id\"/" \
    "$shipped/BWAV 32float Export.format" >"$work/config/ardour7/export/host-check.format"
sed -e "s/ExportPreset id=\"[^\"]*\" name=\"[^\"]*\"/ExportPreset id=\"$preset_id\" name=\"host-check\"/" \
    -e "s/ExportFormat id=\"[^\"]*\"/ExportFormat id=\"$format_id\"/" \
    "$shipped/wav.preset" >"$work/config/ardour7/export/host-check.preset"

# One render: KIND is "module" or "control"; its result line goes to results.txt.
render() {
  local kind=$1 n=$2 folder="$work/renders/$1-$2" plugin=""
  [ "$kind" = module ] && plugin=LYR-305
  XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config LXVST_PATH=$work/plugin \
    HC_SESSION=$folder HC_PLUGIN=$plugin HC_PRESET=$preset_id \
    timeout 180 ardour7-lua "$here/render.lua" >"$work/renders/$kind-$n.log" 2>&1
  local rc=$? verdict
  if [ $rc -ne 0 ] || ! grep -q '^RENDERED' "$work/renders/$kind-$n.log"; then
    verdict="aborted (exit $rc: $(grep -aE 'corrupt|free\(\)|Error|assert' "$work/renders/$kind-$n.log" | head -n 1))"
  elif [ "$kind" = module ]; then
    local latency
    latency=$(sed -n 's/^LATENCY \([0-9]*\)$/\1/p' "$work/renders/$kind-$n.log")
    if verdict=$(python3 "$here/compare.py" "$folder/dry.wav" "$folder/wet.wav" "${latency:-0}"); then
      verdict="rendered: latency ${latency:-0}, $verdict"
    else
      verdict="MISMATCH: $verdict"
    fi
  else
    verdict="rendered"
  fi
  echo "$kind $n $verdict" >>"$work/results.txt"
  case "$verdict" in rendered*) rm -rf "$folder" ;; esac
}

worker() {
  local k=$1 i
  for ((i = k; i <= 2 * runs; i += jobs)); do
    if ((i % 2)); then render module $(((i + 1) / 2)); else render control $((i / 2)); fi
  done
}
echo "host-check: $runs renders with the module and $runs without a plug-in, $jobs at a time..."
# The shell's own notices of a render killed by a signal would repeat what results.txt says.
for ((k = 1; k <= jobs; ++k)); do worker "$k" 2>/dev/null & done
wait

sort -k1,1 -k2,2n "$work/results.txt"
count() { grep -c "^$1 [0-9]* $2" "$work/results.txt"; }
module_aborts=$(count module aborted) control_aborts=$(count control aborted)
mismatches=$(count module MISMATCH) module_rendered=$(count module rendered)
echo "host-check: with the module $module_rendered of $runs rendered and matched, $mismatches differed," \
     "$module_aborts aborted; without a plug-in $control_aborts of $runs aborted"
if ((mismatches > 0 || module_rendered == 0 || module_aborts > 2 * control_aborts + 3)); then
  echo "host-check: FAILED (logs and sessions of the failed renders in $work/renders)" >&2
  exit 1
fi
echo "host-check: passed"
