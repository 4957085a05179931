# What the scripts that drive the editor in a real X server share (sourced, not run): the tools they
# need, Wine's programs, bounded waits, the snapshot tool's rectangles of the views they use, the X
# server, and a Wine prefix of their own with Wine's default (X11) display driver (wine-run.sh's
# prefix uses the null one). The sourcing script sets root (the checkout), tree (the win64 build
# tree) and work (its output folder), and defines fail.

# enter_work X11_PREFIX: the output folder made anew and entered; on every exit the host (host_pid),
# the prefix's Wine server and the X server (xvfb_pid) are ended.
xvfb_pid="" host_pid="" x11_prefix=""
finish() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$x11_prefix" ] && WINEPREFIX=$x11_prefix "$wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
enter_work() {
  x11_prefix=$1
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
  trap finish EXIT
}

# need_tools TOOL...: every tool is on the path, else a FAILED line and the script ends.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "FAILED: $tool is missing (./build.sh installs xvfb, xdotool, imagemagick and sox)"
      exit 1
    fi
  done
}

wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# wait_for SECONDS COMMAND...: polls the command (every poll_seconds, default half a second) until it
# succeeds; false on timeout.
poll_seconds=0.5
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $until ] && return 1
    sleep "$poll_seconds"
  done
}

# snapshot_rects [--popup TEMPLATE --opener VIEW] VIEW...: the snapshot tool's picture of the main
# window (main-window-Military-1.0.png in the current folder; with --popup the popup opened from the
# opener over it) and the rectangles of the views added to snapshot.txt (a popup's views are named
# under its opener, as "OPENER.popup-1.VIEW", and stand in the popup's window), drawn in
# wine-run.sh's null-driver prefix (QOR_WINEPREFIX, when set); a view without a rectangle fails the
# script.
snapshot_rects() {
  local options=() rect_args=() v
  if [ "${1:-}" = --popup ]; then
    options=("$1" "$2" "$3" "$4")
    shift 4
  fi
  for v in "$@"; do rect_args+=(--rect "$v"); done
  if ! timeout 120 "$root/cmake/wine-run.sh" \
       "$tree/Tools/EditorSnapshot/EditorSnapshot.exe" --scheme Military --scale 1.0 "${options[@]}" "${rect_args[@]}" \
       >snapshot-run.txt 2>&1; then
    echo "FAILED: the snapshot tool failed:"
    cat snapshot-run.txt
    exit 1
  fi
  cat snapshot-run.txt >>snapshot.txt
  for v in "$@"; do
    if [ -z "$(rect "$v")" ]; then
      echo "FAILED: the snapshot tool gave no rectangle for $v"
      exit 1
    fi
  done
}

# rect VIEW: "X Y WIDTH HEIGHT" in whole pixels, in the main window.
rect() {
  tr -d '\r' <snapshot.txt | awk -v v="$1" '$1 == v { printf "%d %d %d %d\n", $2 + 0.5, $3 + 0.5, $4 + 0.5, $5 + 0.5 }'
}

# start_x_server: Xvfb on a display number it picks itself (xvfb_pid), DISPLAY set.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb_pid=$!
  if ! wait_for 30 grep -qs '[0-9]' display.txt; then
    echo "FAILED: Xvfb did not start: $(cat xvfb.log)"
    exit 1
  fi
  export DISPLAY=:$(head -n1 display.txt)
}

# use_x11_prefix: enter_work's prefix (made once) for every Wine program from now on.
use_x11_prefix() {
  export WINEPREFIX=$x11_prefix
  if [ ! -f "$WINEPREFIX/.qor-ready" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 120 "$wine" wineboot -i >/dev/null 2>&1
    timeout 60 "$wineserver" -w
    touch "$WINEPREFIX/.qor-ready"
  fi
}
