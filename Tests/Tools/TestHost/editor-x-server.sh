#!/usr/bin/env bash
# The editor as a user meets it in a real X server: Xvfb, Wine's X11 driver in a prefix of its own,
# the test host's frame with the editor open while audio runs through the effect in real time
# (testhost --editor S --live), the mouse driven from outside with xdotool, screenshots with
# ImageMagick's import.
#
#   editor-x-server.sh ROOT TREE    (ROOT: the checkout; TREE: the win64 build tree)
#
# Checked:
#   1. a screenshot of the main window equals the snapshot tool's picture of it (EditorSnapshot
#      at its default scheme and scale, in the null-driver prefix the other Windows tests run in),
#      pixel for pixel, except for the two
#      sections that show the audio (the correlation read-out's section "c.meters" and the output
#      section "c.output" with its level read-outs), which are blacked out in both pictures first:
#      the snapshot is drawn without audio, the screenshot while audio runs. Both draw the skin's
#      own pictures and fonts into the same 32-bit surface, so no tolerance is needed;
#   2. two screenshots of the correlation read-out one second apart differ (the input is a 440 Hz
#      sine against a 440.3 Hz one, so the channels' correlation swings between +1 and -1 every
#      3.3 seconds; of three pairs a moving meter differs in at least one);
#   3. the preset drop-down, clicked, then "Factory ROM", then "Hilbert Transformer" in the popup
#      lists, loads that preset: the host sees the program's name and both phases at 90 degrees.
#      Opened again, the drop-down closes at a click on Bypass, which does nothing else: only the
#      next click on Bypass switches it on (the host sees Bypass On, never Off before it);
#   4. the settings window, dragged by its title bar, closed by its close button and opened again,
#      stands where it was left; its position is stored ("winpos-plugin-settings" in the prefix's
#      settings folder);
#   5. with the stored bank list damaged, the preset manager opens with its error window; after a
#      click on the preset manager's title bar the error window stands above it in the X server's
#      stacking order (and follows a drag of its title bar), a click on the error window's close
#      button closes it, and then the preset manager's own close button closes the preset manager;
#   6. Side, dragged up in small steps (so that the knob puts the pointer back on its anchor), the
#      pointer thrown outside the editor and released there: the host gets the end of the edit, and
#      the pointer moved back over the editor with no button held moves Side no more (the host hears
#      no edit and no value of Side after the drag's, and prints no display text of it after the one
#      of the drag's last value).
#
# Xvfb, the test host and the Wine server of the prefix are ended on every exit; every wait is
# bounded (polling, not fixed sleeps), so the script ends well inside ctest's time limit. Output: the
# pictures and the host's log in TREE/Tests/editor-x-server; "editor-x-server: passed" at the end.
set -uo pipefail
root=$1
tree=$(cd "$2" && pwd)
work=$tree/Tests/editor-x-server
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

source "$(dirname "${BASH_SOURCE[0]}")/x-server-common.sh"
need_tools Xvfb xdotool import convert compare sox
enter_work "$tree/wineprefix-x11"

# The snapshot tool's picture of the main window, with the rectangles of the views used below.
views=(main-window.c.meters main-window.c.output main-window.c.meters.correlation-meter
       main-window.button-row.quick-preset-list.button)
views+=(main-window.button-row.settings.button main-window.button-row.presets.button)
views+=(main-window.window-title.bypass.button main-window.c.mix.side-mix.knob.knob-base)
snapshot_rects "${views[@]}"
# Written into the current folder, the one Wine started the tool in.
mv main-window-Military-1.0.png snapshot.png 2>/dev/null
if [ ! -s snapshot.png ]; then
  echo "FAILED: no snapshot picture (the tool printed: $(cat snapshot.txt))"
  exit 1
fi

start_x_server
use_x11_prefix

# Four seconds of the two sines at -6 dBFS, looped by the host.
sox -n -r 44100 -b 16 -c 2 beat.wav synth 4 sine 440 sine 440.3 gain -6 || exit 1
"$wine" "$tree/Tools/TestHost/testhost.exe" "$tree/Module/LYR-305.dll" --in beat.wav --editor 120 --live \
  >host.log 2>&1 &
host_pid=$!
if ! wait_for 90 grep -qs "Editor: live" host.log; then
  echo "FAILED: the host did not open its editor live:"
  cat host.log
  exit 1
fi
read -r size_w size_h < <(tr -d '\r' <host.log | sed -n 's/^Editor: open, \([0-9]*\) x \([0-9]*\)$/\1 \2/p')
read -r origin_x origin_y < <(tr -d '\r' <host.log | sed -n 's/^Editor: client area at \(-*[0-9]*\),\(-*[0-9]*\)$/\1 \2/p')
if [ -z "${size_w:-}" ] || [ -z "${origin_x:-}" ]; then
  echo "FAILED: the host did not say where its editor is:"
  cat host.log
  exit 1
fi
# The pointer away from every window, so that no control shows its hover look.
xdotool mousemove 1279 1023

# shot FILE [X Y W H]: the screen's part (default: the main window), relative to the window.
shot() {
  local file=$1 x=${2:-0} y=${3:-0} w=${4:-$size_w} h=${5:-$size_h}
  import -window root -crop "${w}x${h}+$((origin_x + x))+$((origin_y + y))" +repage "$file"
}
# masked IN OUT: the picture with the audio's sections blacked out.
masked() {
  local draws=() x y w h
  for v in main-window.c.meters main-window.c.output; do
    read -r x y w h < <(rect "$v")
    draws+=(-draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
  done
  convert "$1" -alpha off -fill black "${draws[@]}" "$2"
}
# differing A B: the count of pixels that differ.
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'
}

# 1. The main window against the snapshot (the editor paints within a few idle calls; allow for a
#    loaded machine).
masked snapshot.png snapshot-masked.png
same_as_snapshot() {
  shot screen.png && masked screen.png screen-masked.png && [ "$(differing screen-masked.png snapshot-masked.png)" = 0 ]
}
if ! wait_for 30 same_as_snapshot; then
  compare screen-masked.png snapshot-masked.png difference.png 2>/dev/null
  fail "the main window's screenshot differs from the snapshot in $(differing screen-masked.png snapshot-masked.png) pixels outside the meters (screen.png, snapshot.png, difference.png in $work)"
fi

# 2. The correlation read-out moves with the audio.
read -r cx cy cw ch < <(rect main-window.c.meters.correlation-meter)
moved=""
for pair in 1 2 3; do
  shot "correlation-$pair-a.png" "$cx" "$cy" "$cw" "$ch"
  sleep 1
  shot "correlation-$pair-b.png" "$cx" "$cy" "$cw" "$ch"
  if [ "$(differing "correlation-$pair-a.png" "correlation-$pair-b.png")" != 0 ]; then
    moved=1
    break
  fi
done
[ -n "$moved" ] || fail "the correlation read-out showed the same picture one second apart, three times (correlation-*.png)"

# 3. The preset drop-down, by pointer. A popup list is a window of its own: the one that appears
#    after a click. Its items stand one under the other, inside its 3-pixel border, equally high.
visible_windows() {
  xdotool search --onlyvisible --name '' 2>/dev/null | sort
}
# click_item WINDOW INDEX COUNT: a click on item INDEX (from 0) of the COUNT items of the list.
click_item() {
  local geometry x y w h
  geometry=$(xdotool getwindowgeometry --shell "$1")
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  xdotool mousemove $((x + w / 2)) $((y + 3 + (2 * $2 + 1) * (h - 6) / (2 * $3))) click 1
}
# new_window BEFORE: waits for a visible window that is not in the list BEFORE, and prints it.
new_window() {
  local found
  for _ in $(seq 1 20); do
    found=$(comm -13 <(printf '%s\n' "$1") <(visible_windows) | tail -n1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.5
  done
  return 1
}
read -r px py pw ph < <(rect main-window.button-row.quick-preset-list.button)
before=$(visible_windows)
xdotool mousemove $((origin_x + px + pw / 2)) $((origin_y + py + ph / 2)) click 1
if ! banks=$(new_window "$before"); then
  fail "a click on the preset drop-down opened no list"
else
  before=$(visible_windows)
  click_item "$banks" 1 2 # "Session Bank", "Factory ROM"
  if ! presets=$(new_window "$before"); then
    fail "a click on \"Factory ROM\" opened no sub-list"
  else
    click_item "$presets" 2 3 # "Default", "Headphone Monitoring", "Hilbert Transformer"
    loaded() {
      tr -d '\r' <host.log | grep -q "^Program: Hilbert Transformer" &&
        tr -d '\r' <host.log | grep -q "^Parameter: PhaseL 90" &&
        tr -d '\r' <host.log | grep -q "^Parameter: PhaseR 90"
    }
    wait_for 15 loaded || fail "choosing \"Hilbert Transformer\" did not load it (host.log: $(tr -d '\r' <host.log | grep -E '^(Program|Parameter):' | tr '\n' ';'))"
  fi
fi
import -window root preset-screen.png
# A press outside the open list only closes it. The host prints a parameter's display text when it
# changes: after the second click on Bypass its last line for Bypass must read On.
bypass_lines() {
  tr -d '\r' <host.log | grep "^Parameter: Bypass " || true
}
read -r bx by bw bh < <(rect main-window.window-title.bypass.button)
before=$(visible_windows)
xdotool mousemove $((origin_x + px + pw / 2)) $((origin_y + py + ph / 2)) click 1
if ! list=$(new_window "$before"); then
  fail "a second click on the preset drop-down opened no list"
else
  xdotool mousemove $((origin_x + bx + bw / 2)) $((origin_y + by + bh / 2)) click 1
  list_gone() { ! visible_windows | grep -qx "$list"; }
  wait_for 10 list_gone || fail "a click on Bypass left the preset drop-down open"
  xdotool click 1
  bypass_on() { [ -n "$(bypass_lines)" ]; }
  wait_for 10 bypass_on
  [ "$(bypass_lines | tail -n1 | awk '{ print $3 }')" = On ] ||
    fail "the click on Bypass that closed the preset drop-down switched Bypass too (the host saw: $(bypass_lines | tr '\n' ';'))"
  # Bypass off again for what follows.
  xdotool click 1
  bypass_off() { [ "$(bypass_lines | tail -n1 | awk '{ print $3 }')" = Off ]; }
  wait_for 10 bypass_off || fail "a click on Bypass did not switch it off again"
fi

# geometry WINDOW: "X Y WIDTH HEIGHT" of an X window.
geometry() {
  local g
  g=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
  printf '%s %s %s %s\n' "$(sed -n 's/^X=//p' <<<"$g")" "$(sed -n 's/^Y=//p' <<<"$g")" \
    "$(sed -n 's/^WIDTH=//p' <<<"$g")" "$(sed -n 's/^HEIGHT=//p' <<<"$g")"
}
# click_at X Y: a left click at a point of the screen.
click_at() {
  xdotool mousemove "$1" "$2" click 1
}
# click_view VIEW: a left click at the middle of a view of the main window.
click_view() {
  local x y w h
  read -r x y w h < <(rect "$1")
  click_at $((origin_x + x + w / 2)) $((origin_y + y + h / 2))
}
# gone WINDOW: the window is no longer shown.
gone() {
  ! visible_windows | grep -qx "$1"
}
# The plug-in's settings folder in the prefix (the user's application data).
settings_folder() {
  find "$WINEPREFIX/drive_c/users" -type d -path '*/Halvorn/Audio Plug-Ins/LYR-305' 2>/dev/null | head -n1
}

# 4. The settings window opens where it was last closed. What an earlier run stored goes first.
[ -n "$(settings_folder)" ] && rm -f "$(settings_folder)"/winpos-* "$(settings_folder)"/shared-banks*
before=$(visible_windows)
click_view main-window.button-row.settings.button
if ! settings=$(new_window "$before"); then
  fail "a click on Settings opened no window"
else
  read -r sx sy sw sh < <(geometry "$settings")
  xdotool mousemove $((sx + 120)) $((sy + 12)) mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove $((sx + 120 + 15 * step)) $((sy + 12 + 10 * step))
  done
  xdotool mouseup 1
  moved_to() { [ "$(geometry "$settings" | cut -d' ' -f1,2)" = "$((sx + 60)) $((sy + 40))" ]; }
  stored() { [ -n "$(settings_folder)" ] && [ -f "$(settings_folder)/winpos-plugin-settings" ]; }
  if ! wait_for 10 moved_to; then
    fail "the settings window did not follow the drag from $sx,$sy (now at $(geometry "$settings"))"
  elif ! wait_for 10 stored; then
    fail "the settings window's position was not stored (no winpos-plugin-settings in the settings folder)"
  else
    click_at $((sx + 60 + sw - 11)) $((sy + 40 + 13))
    if ! wait_for 10 gone "$settings"; then
      fail "the settings window's close button did not close it"
    else
      before=$(visible_windows)
      click_view main-window.button-row.settings.button
      if ! settings=$(new_window "$before"); then
        fail "a second click on Settings opened no window"
      else
        at=$(geometry "$settings" | cut -d' ' -f1,2)
        [ "$at" = "$((sx + 60)) $((sy + 40))" ] ||
          fail "the settings window opened again at $at, not where it was closed ($((sx + 60)) $((sy + 40)))"
        click_view main-window.button-row.settings.button
        wait_for 10 gone "$settings" || fail "a click on Settings did not close its window"
      fi
    fi
  fi
fi
import -window root settings-screen.png

# 5. A window that blocks another stays reachable. The stored bank list: a readable block that
#    announces three banks and holds none.
folder=$(settings_folder)
if [ -z "$folder" ]; then
  fail "the plug-in's settings folder is missing in $WINEPREFIX"
else
  printf '\141\154\163\164\004\000\000\000\005\000\024\000\170\234\143\146\140\140\000\000\000\020\000\004' \
    >"$folder/shared-banks"
  before=$(visible_windows)
  click_view main-window.button-row.presets.button
  two_new() { [ "$(comm -13 <(printf '%s\n' "$before") <(visible_windows) | grep -c .)" -ge 2 ]; }
  if ! wait_for 15 two_new; then
    fail "Presets with a damaged bank list did not open the preset manager and its error window"
  else
    manager="" error=""
    for w in $(comm -13 <(printf '%s\n' "$before") <(visible_windows)); do
      read -r _ _ ww _ < <(geometry "$w")
      if [ "$ww" -ge 500 ]; then manager=$w; else error=$w; fi
    done
    # above UPPER LOWER: UPPER stands above LOWER among the root's children (xwininfo lists the
    # top one first).
    above() {
      local order
      order=$(xwininfo -root -children | awk '/^ +0x[0-9a-f]+/ { print $1 }')
      local upper lower
      upper=$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
      lower=$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)
      [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -lt "$lower" ]
    }
    read -r mx my mw mh < <(geometry "$manager")
    read -r ex ey ew eh < <(geometry "$error")
    click_at $((mx + 100)) $((my + 12))
    # Then the error window is dragged by its title bar 20 pixels right and 10 down: once it stands
    # there, the editor has handled the click before the drag, and the order is read.
    xdotool mousemove $((ex + 100)) $((ey + 12)) mousedown 1
    for step in 1 2; do
      xdotool mousemove $((ex + 100 + 10 * step)) $((ey + 12 + 5 * step))
    done
    xdotool mouseup 1
    error_moved() { [ "$(geometry "$error" | cut -d' ' -f1,2)" = "$((ex + 20)) $((ey + 10))" ]; }
    if ! wait_for 10 error_moved; then
      fail "the error window did not follow a drag of its title bar (at $(geometry "$error"))"
    elif ! above "$error" "$manager"; then
      fail "after a click on the preset manager's title bar the error window stands behind it"
    fi
    ex=$((ex + 20)) ey=$((ey + 10))
    xwininfo -root -children >stacking.txt
    click_at $((ex + ew - 11)) $((ey + 13))
    if ! wait_for 10 gone "$error"; then
      fail "the error window's close button did not close it"
    else
      click_at $((mx + mw - 11)) $((my + 13))
      wait_for 10 gone "$manager" || fail "the preset manager did not close by its close button after the error window closed"
    fi
  fi
  rm -f "$folder"/shared-banks*
fi
import -window root modal-screen.png

# 6. A knob's drag whose release lands outside the editor's windows ends. The host prints its edit
#    calls and the values it is told as it hears them, and each display text that changes at its next
#    print, 4 times a second: the print of the drag's last value may come after the end edit.
side_lines() {
  tr -d '\r' <host.log | grep -E "^(Edit: (begin|end) SideMix|Automate: SideMix |Parameter: SideMix )" || true
}
side_seen=$(side_lines | wc -l)
side_since() { side_lines | tail -n +$((side_seen + 1)); }
read -r kx ky kw kh < <(rect main-window.c.mix.side-mix.knob.knob-base)
xdotool mousemove $((origin_x + kx + kw / 2)) $((origin_y + ky + kh / 2)) mousedown 1
for step in $(seq 1 25); do
  xdotool mousemove_relative -- 0 -3
  sleep 0.05
done
side_begun() { side_since | grep -q "^Edit: begin SideMix"; }
side_ended() { side_since | grep -q "^Edit: end SideMix"; }
if ! wait_for 10 side_begun; then
  fail "a drag of Side began no edit"
  xdotool mouseup 1
else
  xdotool mousemove 1250 1000 mouseup 1
  if ! wait_for 5 side_ended; then
    fail "a drag of Side released outside the editor did not end its edit" \
      "(the host saw: $(side_since | tr '\n' ';'))"
  fi
  # What the drag left is printed at the host's first print after the drag's last value: only what
  # comes after that print counts. (Were the last value's text the one printed before, no print
  # would come: the wait ends at its bound then.)
  drag_printed() { side_lines | grep -v "^Edit: " | tail -n1 | grep -q "^Parameter: "; }
  wait_for 5 drag_printed
  # Back over the editor with no button held, from below the knob onto it; then a second (four of
  # the host's prints) for what it would print.
  side_seen=$(side_lines | wc -l)
  xdotool mousemove $((origin_x + kx + kw / 2)) $((origin_y + ky + kh + 40))
  for step in $(seq 1 10); do
    xdotool mousemove_relative -- 0 -4
    sleep 0.05
  done
  sleep 1
  [ -z "$(side_since)" ] ||
    fail "after a release outside the editor, Side followed the pointer (the host saw: $(side_since | tr '\n' ';'))"
fi
import -window root drag-screen.png

if [ $failures -gt 0 ]; then
  echo "editor-x-server: $failures failed"
  exit 1
fi
echo "editor-x-server: passed"
