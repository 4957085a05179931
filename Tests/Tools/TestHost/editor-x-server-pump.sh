#!/usr/bin/env bash
# The editor in a real X server under a host that runs the editor's messages inside its own calls:
# Xvfb, Wine's X11 driver in a prefix of its own, the test host's frame with the editor open while
# audio runs (testhost --editor S --live), the pointer and the keys driven from outside with xdotool.
# The host pumps every message of its thread for a while inside its begin edit, automate or end edit
# (--pump-begin, --pump-automate, --pump-end MS) or closes the editor inside a begin edit
# (--close-in-begin N), so the user's input arrives while the editor is inside a call to the host,
# with the system's pointer capture, confinement, hidden pointer and key focus of a real X window.
#
#   editor-x-server-pump.sh ROOT TREE [RUNS] [SCENARIO...]
#     (ROOT: the checkout; TREE: the win64 build tree; RUNS: runs of each scenario with the pumping
#     host, default 10; SCENARIO: the letters of those to run, default all; QOR_XPUMP_NOPUMP_RUNS:
#     the runs of each scenario without the pump, default 2)
#
# Each scenario's input is made first with a host that pumps nothing (twice, or
# QOR_XPUMP_NOPUMP_RUNS times: the no-pump runs), then RUNS times with the pumping host; a run ends
# "as the no-pump run did" when the values it leaves (the host's final values of the scenario's
# parameters, read from the host's log) and the count of each parameter's begin and end edits equal
# those of a no-pump run: the values within 0.025 of the parameter's range (about 11 one-pixel moves
# of Gain) where the moves come 4 ms apart (Wine's warp of the pointer back to the knob's anchor
# races moves that close and drops a few in runs without the pump too), within 0.005 for the drag
# thrown to the desktop (0.009, one move's step, for a3's moves of 4 pixels, where the same race
# drops or doubles one move without the pump too), 0.003 (a pixel and a half) for the other drags
# and exactly for the wheel notch and the typed values. Printed per scenario: that count of RUNS,
# the scenario's own checks (and how many no-pump runs passed them, when not all did), and for each
# run that ended otherwise the values it left and the edit calls the host heard. The scenarios
# (knob drags by pointer moves relative to where the pointer stands, as the knob puts the pointer
# back on its anchor; a press or notch after a drag is made once the host has heard the drag's end
# edit, when the editor has lifted the drag's hold on the pointer, and once the pointer stands where
# it was moved):
#   a. Gain (OGain) at 0.2 dB pressed, 150 moves of 1 pixel up 4 ms apart, released; the host pumps
#      60 ms inside each automate. a2: two moves 30 ms apart, the pointer thrown to the desktop
#      outside the editor, two moves, released there. a3: Gain at 0 dB, two moves of 4 pixels up,
#      the pointer thrown to the desktop, two more, released there; 20 ms pumps inside each automate.
#   b. The host pumps 1.5 s inside each begin edit: a wheel notch on Gain, 50 ms later a click on
#      Pan's read-out, Ctrl+A, "-25" typed 40 ms apart, Return: Pan ends at -25.0 and the read-out's
#      edit box is closed. b2: the same on the instance name in the title bar (the editor's name
#      field that a click edits), typed "Vox A1": the name shows as it does without the pump (the
#      field's pixels compared) and its edit box is closed. b3: a wheel notch on Side Mix, a click on
#      Pan's read-out, Ctrl+A, "-7", Tab (Pan taken, Gain's box opened), "3", Return: Pan and Gain as
#      without the pump, no edit box left open.
#   c. The host pumps 600 ms inside each end edit. Delay on, both delays at 0.5 ms, Gain at 0.5 dB:
#      five drags of Gain (three moves of 4 pixels up 30 ms apart each, each press 6 pixels beside
#      the last, so that none is a double click, which would reset Gain), Delay Right dragged linked
#      by the right button (the same moves), then a left drag of Delay Left (the same), then two
#      clicks on Undo, each as soon as the host has heard the last drag's end edit (mostly inside
#      that call): the values and the edits as without the pump.
#   d. The host pumps 400 ms inside each begin edit: the linked right-button drag of Delay Right as
#      in c, then a left drag of Gain (three moves): Gain and both delays as without the pump. d2:
#      the host pumps 60 ms inside each of the three calls.
#   f. The host pumps 2 s inside each of the three calls: Gain dragged by 150 moves of 1 pixel up:
#      Gain as without the pump, and its values reach the host within a few host calls after the
#      release (not one call per move): the time from the release to the last value is printed, and
#      more than 5 pumped calls' time (10 s) fails.
#   h. The host pumps 600 ms inside each end edit. Delay on, both delays at 0.5 ms: Delay Right
#      dragged linked by the right button, then a left drag of Delay Left, then two clicks on Undo,
#      each as soon as the host has heard the last drag's end edit (mostly inside that call): the
#      values and edits as without the pump, and the pointer where the hand left it.
#   g. The host closes the editor halfway through its first begin edit's pump of 2 s, after two
#      moves of a Gain drag (4 pixels each); two more moves and the release follow: Gain ends at most
#      two moves' steps above where it stood (a step as the no-pump run's first move made it), and
#      the host ends on its own, its final values printed.
#   i. A system file dialog open: the preset manager opened by its button (and dragged by its title
#      bar below the editor when it stands over it: it opens where it was last closed, a setting of
#      the prefix), its bank Load clicked; once Wine's Open dialog is shown (the test host's window
#      named "Open"), a Gain drag of three moves of 4 pixels up 30 ms apart and, once the host has
#      heard its end edit and the pointer stands on Pan, a wheel notch on Pan; once the host has
#      heard both and its calls have settled (up to 5 s each) the dialog is cancelled (a click on its
#      corner, Escape).
#      The host reads its watched texts from a timer of its thread (--watch-on-timer), which the
#      dialog's own message loop runs, as the timers of a host's windows run. Checked in every run,
#      the no-pump runs first of all: the log as it stood at the cancel (SCENARIO-MODE-N-open.log)
#      holds Gain's begin, values and end and Pan's value, and the texts the host read meanwhile show
#      both; each final value is the last the host heard, and its text the last it read, before the
#      cancel. The pumping host pumps 600 ms inside each end edit (Pan's notch comes inside Gain's).
#   j. The host pumps 600 ms inside each automate. Side Mix at 50.0 %: 60, 70 and 73.2 typed into
#      its read-out (three undo steps, each once the host has heard the last), then Undo, Undo,
#      Redo and Redo clicked 100 ms apart, the first undo's automate pumping the other clicks: Side
#      Mix ends at 73.2 % (both redos taken), as without the pump.
#   k. The host pumps 2 s inside each end edit. Gain at -4.8 dB: a wheel notch on Pan, 150 ms later a
#      double click on Gain (its reset) and, 600 ms on, a drag of Gain down by five moves of 4
#      pixels 30 ms apart, all inside the notch's end edit: Gain and Pan as without the pump (the
#      drag moves from the reset's 0 dB, not from -4.8 dB).
#   l. The host pumps 1.5 s inside each begin edit. Side Mix at 50.0 %: two wheel notches up on it
#      100 ms apart, Undo clicked, Mono Mix clicked, two more notches on Side Mix, all inside the
#      first notch's begin edit: Side Mix and Mono Mix as without the pump (the last notches count
#      from the 50.0 % the Undo leaves).
#   m. The editor closed and opened again beside its system file dialog: as in i, the bank Load
#      clicked and Wine's Open dialog shown; then the host closes its editor and opens it again in
#      the same frame (--reopen-file, from its timer, which the dialog's loop runs), as a host that
#      keeps the effect's window while its user closes the editor and opens it again. Within 5 s the
#      closed editor's Open dialog and preset manager must be gone (the dialog closes with its
#      editor); then in the new editor the Gain drag and the Pan notch of i, with i's checks: the
#      host hears and reads both at once. A dialog that stayed is cancelled as in i, after 3.5 s and
#      that input. The pumping host pumps 600 ms inside each end edit.
#   n. A message over the preset manager: the preset manager opened (and dragged below the editor
#      as in i), the Session Bank's selected preset clicked and 100 ms later preset Load, an
#      unreadable preset file double-clicked in Wine's Open dialog: "Preset file load" opens over
#      the preset manager. A key ("a"), then a click on the preset manager's bank list (which
#      activates the preset manager): the message stays above the preset manager in the X server's
#      stacking order; Return closes it; then a Gain drag (three moves of 4 pixels up) reaches the
#      host. The host pumps 600 ms inside each end edit.
#   o. A system dialog's prompt left by a closed editor: the preset manager opened (and dragged
#      below the editor as in i), the Session Bank clicked, bank Save clicked; in Wine's Save As
#      dialog the name of a file of its folder (session.cbf) typed and Return: the overwrite prompt
#      comes up over the dialog. Then the host closes its editor and opens it again (as in m).
#      Within 5 s the prompt, the dialog and the closed editor's preset manager must be gone and the
#      file unchanged; then in the new editor the Gain drag and the Pan notch of i, with i's checks.
#      A prompt that stayed is answered 3.5 s later as a user would, Yes in odd runs and No in even
#      ones, and a Gain drag follows. The host pumps 600 ms inside each end edit.
#   p. A file name typed into the Open dialog after a second click on the selected preset: as in n,
#      the Session Bank's selected preset clicked and 100 ms later preset Load (the click asks for
#      the preset's name box half a second later); once Wine's Open dialog is shown and that half
#      second is past, a click on the dialog, Alt+N (its file name box), "typed.cpf" typed 40 ms a
#      key apart and Return. The file, unreadable, is the only preset file in the folder the dialog
#      shows: the dialog must take the name and close, and "Preset file load" must open over the
#      preset manager (the file was read); no name box's on-screen keyboard opens meanwhile, and the
#      host's program keeps its name. Return closes the message, then a Gain drag (three moves of 4
#      pixels up) reaches the host. The host pumps 600 ms inside each end edit.
#   q. Two instances in one host (--second-instance: B's editor in its own frame beside A's, its
#      edit calls heard after "B: ") and the host's own actions from its timer (--action-file):
#      A's preset manager opened (and dragged below its editor), the Session Bank clicked, bank Load:
#      Wine's Open dialog comes; the same in B, whose Open dialog's loop runs inside A's. Then the
#      host closes A's window (effEditClose, the frame destroyed): the action must return within
#      8 s (the time it took is printed) and the host answer a ping through its timer within 5 s; A's dialog stays as it is (B's loop runs
#      above it) and B's too; Escape on B's dialog closes it, then A's dialog and A's preset manager
#      must go within 5 s (A's dialog from its own loop), B's preset manager stays, a Gain drag in
#      B's editor reaches the host. q2: the host deletes instance A (effClose) instead. q3: the host
#      closes B's window: B's dialog, preset manager and frame must go within 5 s, A's dialog stays
#      and Escape closes it, a Gain drag in A's editor reaches the host. q4: A's window closed, then
#      B's; q5: B's, then A's: both dialogs and both preset managers must go within 5 s of the
#      second, then the host opens A's editor again and a Gain drag in it reaches the host. In every
#      run of q to q5 no bank or preset file may be written (the dialog's folder's and the prefix's),
#      the host must answer a ping at the end and none of its threads may spin over 2 s: runnable (on
#      a CPU or waiting for one, /proc's schedstat) for three quarters of them while it gave up the
#      CPU itself (its voluntary context switches) at most once every 100 ms, or on a CPU for three
#      quarters of them (the host's CPU time and its busiest thread's figures are printed); a thread
#      that merely waits its turn on loaded cores gives the CPU up at each of its own waits, many
#      times a second, and gets less CPU, not more. A host that does not answer is ended (and its
#      Wine server with it). The host pumps 600 ms inside each end edit.
#   r. The host's own message box over a dialog: one instance, its bank Load's Open dialog up as in
#      q; the host shows its own message box ("Save changes?", --action-file's message) over its
#      frame and, from its timer inside the box's loop, closes the editor (the frame kept): the
#      action must return, the host answer a ping, the dialog stay as it is and the box too. OK on
#      the box (a click on its corner, Return): the box's call must return within 5 s, then the
#      dialog and the preset manager must go within 5 s, the host opens its editor again and a
#      Gain drag in it reaches the host; nothing written, a ping answered, no thread spins, as in q.
#      r2: the host deletes the instance inside the box's loop and makes a new one after OK.
#   s. The host's own question over the plug-in's dialog: one instance, its bank Load's Open dialog
#      up as in q; the host closes the editor (the frame kept) and, in the same turn of its timer,
#      asks "Save changes?" with Yes and No in a box owned by its thread's active window, as a host
#      that asks with MessageBox(GetActiveWindow(), ...) does: the Open dialog, which still stands
#      (the owner's title, printed by the host, is checked). The box must stay for its user (a ping
#      answered inside its loop, the dialog under it), until the hand clicks its Yes (odd runs) or
#      No (even runs) button where the host says it stands; the box's call must then return that
#      button within 5 s, the dialog and the preset manager go within 5 s, the host opens its editor
#      again and a Gain drag in it reaches the host; nothing written, a ping answered, no thread
#      spins, as in q. s2: the question asked first, the editor closed from the host's timer inside
#      the box's loop.
#      Counts of q to r2 (pumping runs that passed; every no-pump run passed): with the module
#      whose dialog closed with its editor is cancelled once, from its own loop (297bc2a), q and r
#      10 of 10 idle, q2 to q5 and r2 7 of 7 idle, each 3 of 3 with every core loaded; with the
#      module before (63bdb29), q, q2, r and r2 0 of 4 idle (no-pump runs 0 of 1: the closed
#      editor's dialog vanished while another loop ran above it, then the host hung (q, q2) or the
#      box's OK did nothing (r, r2)), q3 to q5 4 of 4 idle. With the spinning check told above and
#      that module unchanged (94f3559, 2026-12-18): q, q2, r and r2 20 of 20 each on a machine that
#      others loaded (a load of 16 to 17 on 8 cores), and 20 of 20 each with stress-ng --cpu 4
#      beside them (a load of 17 to 26), q3 to q5 2 of 2 there; the host's busiest thread was
#      runnable up to 87 % of the 2 s and gave up the CPU itself at least 66 times in every run
#      where it was runnable for three quarters of them, and was on a CPU for at most 10 % (the
#      check before, a thread runnable in 18 of 20 looks 0.1 s apart, had failed 5 of 20 of those
#      runs with every core loaded). s and s2 fail against that module, as they
#      must until the closing leaves such a box to its user: the question closes without the hand
#      and returns No (7) 2.0 to 2.3 s after the editor's close, 3 of 3 runs each (no-pump run
#      included); everything after it passed.
# Every wait is bounded (polling); Xvfb, the test host and the prefix's Wine server are ended on
# every exit. Output: the hosts' logs in TREE/Tests/editor-x-server-pump (SCENARIO-nopump-N.log,
# SCENARIO-pump-N.log, and pictures of the screen where a window was missing or stayed);
# "editor-x-server-pump: passed" at the end, or a FAILED line per failed check.
set -uo pipefail
root=$1
tree=$(cd "$2" && pwd)
runs=${3:-10}
shift 3 2>/dev/null || shift $#
# None named: every scenario of `order` (below).
chosen=" $* "
work=$tree/Tests/editor-x-server-pump
failures=0
nopump_runs=${QOR_XPUMP_NOPUMP_RUNS:-2}

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

source "$(dirname "${BASH_SOURCE[0]}")/x-server-common.sh"
need_tools Xvfb xdotool import compare sox
case $runs in '' | *[!0-9]*) echo "FAILED: RUNS must be a whole number, not \"$runs\""; exit 1 ;; esac
case $nopump_runs in '' | *[!0-9]* | 0)
  echo "FAILED: QOR_XPUMP_NOPUMP_RUNS must be a whole number above 0, not \"$nopump_runs\""; exit 1 ;; esac
poll_seconds=0.1

enter_work "$tree/wineprefix-x11-pump"

now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# The rectangles of the views used below, from the snapshot tool (null-driver prefix of the tree).
gain=main-window.c.output.output-gain.knob.knob-base
pan_readout=main-window.c.mix.pan.knob.knob-base.readout
delay_l=main-window.c.delay.delay-l.knob.knob-base
delay_r=main-window.c.delay.delay-r.knob.knob-base
undo=main-window.button-row.history.history.button-undo
name_field=main-window.window-title.instance-name.name
side=main-window.c.mix.side-mix.knob.knob-base
side_readout=main-window.c.mix.side-mix.knob.knob-base.readout
pan=main-window.c.mix.pan.knob.knob-base
redo=main-window.button-row.history.history.button-redo
presets=main-window.button-row.presets.button
mono_mix=main-window.c.mix.mono-mix.button
views=("$gain" "$pan_readout" "$delay_l" "$delay_r" "$undo" "$name_field" "$side" "$side_readout" "$pan" "$redo"
       "$presets" "$mono_mix")
QOR_WINEPREFIX=$tree/wineprefix snapshot_rects "${views[@]}"
# The preset manager's bank Load button, in the preset manager's window.
bank_load=main-window.button-row.presets.popup-1.c.banks.buttons.load
QOR_WINEPREFIX=$tree/wineprefix snapshot_rects --popup ui:win-preset-manager --opener main-window.button-row.presets \
  "$bank_load"

start_x_server
# The prefix's server kept running between the host's runs.
use_x11_prefix
"$wineserver" -p
sox -n -r 44100 -b 16 -c 2 beat.wav synth 4 sine 440 sine 440.3 gain -6 || exit 1

# ---- One run of the host ----------------------------------------------------------------------

log="" origin_x=0 origin_y=0 host_status="" problems="" run_info=""
# problem TEXT: one of the run's problems.
problem() {
  problems+="$*; "
}
# start_host LOG OPTION...: the host with its editor live, the options and settings given; false
# when it does not come up.
start_host() {
  log=$1
  shift
  rm -f stop
  # The log is there before the host starts: the checks below read it from the first poll on.
  : >"$log"
  "$wine" "$tree/Tools/TestHost/testhost.exe" "$tree/Module/LYR-305.dll" --in beat.wav --editor 120 --live \
    --stop-file stop "$@" >"$log" 2>&1 &
  host_pid=$!
  if ! wait_for 60 grep -qs "Editor: live" "$log"; then
    problem "the host did not open its editor live: $(tr -d '\r' <"$log" | tail -n 5 | tr '\n' ';')"
    return 1
  fi
  read -r origin_x origin_y < <(tr -d '\r' <"$log" |
    sed -n 's/^Editor: client area at \(-*[0-9]*\),\(-*[0-9]*\)$/\1 \2/p')
  [ -n "${origin_x:-}" ] || return 1
  # The pointer away from the editor, and the editor drawn, before the input.
  xdotool mousemove 1279 1023
  sleep 0.5
}
# stop_host: asks the host to end (the stop file), waits for it; host_status is its exit status or
# "killed" when it did not end within 10 seconds.
stop_host() {
  touch stop
  host_gone() { ! kill -0 "$host_pid" 2>/dev/null; }
  if wait_for 10 host_gone; then
    wait "$host_pid"
    host_status=$?
  else
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    host_status=killed
  fi
  host_pid=""
}
# edit_lines: the edit calls the host heard so far.
edit_lines() {
  tr -d '\r' <"$log" | grep -E '^(Edit|Automate): ' || true
}
# quiet MS MAX_SECONDS: waits until the host has heard no edit call for MS milliseconds and heard as
# many end edits as begin edits (at most MAX_SECONDS); false when it never was.
quiet() {
  local quiet_ms=$1 until=$((SECONDS + $2)) count last=-1 since now lines
  while :; do
    lines=$(edit_lines)
    count=$(grep -c . <<<"$lines")
    now=$(now_ms)
    if [ "$count" != "$last" ]; then
      last=$count
      since=$now
    fi
    if [ $((now - since)) -ge "$quiet_ms" ] &&
       [ "$(grep -c '^Edit: begin' <<<"$lines")" = "$(grep -c '^Edit: end' <<<"$lines")" ]; then
      return 0
    fi
    [ $SECONDS -ge $until ] && return 1
    sleep 0.1
  done
}
# final NAME: the parameter's final normalised value and display text ("0.525000 0.6 dB").
final() {
  tr -d '\r' <"$log" | awk -v n="$1" '$1 == "Final:" && $2 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# edits NAME: "begin B end E automate A" of the parameter.
edits() {
  edit_lines | awk -v n="$1" '$2 == "begin" && $3 == n { b++ } $2 == "end" && $3 == n { e++ }
    $1 == "Automate:" && $2 == n { a++ } END { printf "begin %d end %d automate %d", b, e, a }'
}
# heard NAME: the values the host heard, in order, shortened in the middle when there are many.
heard() {
  edit_lines | awk -v n="$1" '$1 == "Automate:" && $2 == n { v[++c] = $3 }
    END { for (i = 1; i <= c; i++) if (c <= 12 || i <= 5 || i > c - 5) printf "%s%s", (i > 1 ? " " : ""), v[i];
          else if (i == 6) printf " ..."; }'
}

# ---- Input ------------------------------------------------------------------------------------

# centre VIEW: the screen point at the middle of a view of the main window.
centre() {
  local x y w h
  read -r x y w h < <(rect "$1")
  echo "$((origin_x + x + w / 2)) $((origin_y + y + h / 2))"
}
# drag VIEW BUTTON MOVES DY DELAY [THROW]: the pointer to the view's middle (press_dx pixels to the
# right of it), the button pressed, MOVES moves of DY pixels relative to where the pointer stands,
# DELAY seconds apart, the release; with THROW the pointer is thrown to the desktop outside the
# editor after half of the moves and the rest follow there. One xdotool command, so that the moves
# are as far apart as said.
press_dx=0
drag() {
  local view=$1 button=$2 moves=$3 dy=$4 delay=$5 throw=${6:-} x y chain=() i
  read -r x y < <(centre "$view")
  chain=(mousemove "$((x + press_dx))" "$y" mousedown "$button")
  for ((i = 1; i <= moves; i++)); do
    chain+=(sleep "$delay" mousemove_relative -- 0 "$dy")
    [ -n "$throw" ] && [ $i = $((moves / 2)) ] && chain+=(sleep "$delay" mousemove 1250 1000)
  done
  chain+=(sleep "$delay" mouseup "$button")
  xdotool "${chain[@]}"
}
# visible_windows: the X windows shown.
visible_windows() {
  xdotool search --onlyvisible --name '' 2>/dev/null | sort
}

# ---- Scenarios --------------------------------------------------------------------------------

# Each scenario: its pumping host's options (and the host's options of every run, host_options),
# the settings, the parameters it compares, the quiet time after the input, its input (a function)
# and its own checks (a function given "nopump" or "pump", called before the host is stopped, and
# one called after it; each tells its problems to `problem`).
declare -A pump_options host_options settings params tolerance quiet_ms max_wait input_of check_of check_after_of title
declare -a order

title[a]="Gain dragged by 150 moves of 1 px, 60 ms pumps inside each automate"
pump_options[a]="--pump-automate 60"
settings[a]="OGain=0.2"
tolerance[a]=0.025
params[a]="OGain"
quiet_ms[a]=1000
input_of[a]=input_a
input_a() { drag "$gain" 1 150 -1 0.004; }

title[a2]="Gain dragged, the pointer thrown to the desktop and released there, 60 ms pumps inside each automate"
pump_options[a2]="--pump-automate 60"
settings[a2]="OGain=0.2"
tolerance[a2]=0.005
params[a2]="OGain"
quiet_ms[a2]=1000
input_of[a2]=input_a2
input_a2() { drag "$gain" 1 4 -1 0.03 throw; }

title[a3]="Gain dragged by 4 px moves, the pointer thrown to the desktop and released there, 20 ms pumps inside each automate"
pump_options[a3]="--pump-automate 20"
settings[a3]="OGain=0"
# One 4-pixel move's step: the warp race below drops one move, or counts one twice, in runs without
# the pump as well.
tolerance[a3]=0.009
params[a3]="OGain"
quiet_ms[a3]=1000
input_of[a3]=input_a3
input_a3() { drag "$gain" 1 4 -4 0.03 throw; }

title[b]="a wheel notch on Gain, Pan's read-out typed -25 while the host pumps 1.5 s inside each begin edit"
pump_options[b]="--pump-begin 1500"
settings[b]=""
tolerance[b]=0
params[b]="OGain Pan"
quiet_ms[b]=2500
input_of[b]=input_b
check_of[b]=check_b
check_after_of[b]=check_after_b
windows_before=""
input_b() { type_into "$pan_readout" "-25"; }
# type_into VIEW TEXT: a wheel notch on Gain, 50 ms later a click on the view, Ctrl+A, the text typed
# 40 ms a key, Return.
type_into() {
  local gx gy vx vy
  read -r gx gy < <(centre "$gain")
  read -r vx vy < <(centre "$1")
  windows_before=$(visible_windows)
  xdotool mousemove "$gx" "$gy" click 4 sleep 0.05 mousemove "$vx" "$vy" click 1 sleep 0.1 key ctrl+a \
    sleep 0.04 type --delay 40 -- "$2"
  xdotool sleep 0.04 key Return
}
# box_closed: no window shown that was not there before the input (the edit box is a window).
box_closed() {
  [ -z "$(comm -13 <(printf '%s\n' "$windows_before") <(visible_windows))" ]
}
check_b() {
  local pan
  if ! wait_for 3 box_closed; then
    import -window root "$scenario-box-$mode-$run.png"
    problem "the read-out's edit box stayed open ($scenario-box-$mode-$run.png)"
  fi
}
check_after_b() {
  local pan
  pan=$(final Pan | cut -d' ' -f2-)
  [ "$pan" = "-25.0 %" ] || problem "Pan ended at \"$pan\", not -25.0 %"
}

title[b2]="a wheel notch on Gain, the instance name typed \"Vox A1\" while the host pumps 1.5 s inside each begin edit"
pump_options[b2]="--pump-begin 1500"
settings[b2]=""
tolerance[b2]=0
params[b2]="OGain"
quiet_ms[b2]=2500
input_of[b2]=input_b2
check_of[b2]=check_b2
input_b2() { type_into "$name_field" "Vox A1"; }
# The name field's pixels once the pointer is away, against the no-pump run's.
check_b2() {
  local x y w h
  if ! wait_for 3 box_closed; then
    import -window root "$scenario-box-$mode-$run.png"
    problem "the name's edit box stayed open ($scenario-box-$mode-$run.png)"
  fi
  xdotool mousemove 1279 1023
  sleep 0.6
  read -r x y w h < <(rect "$name_field")
  import -window root -crop "${w}x${h}+$((origin_x + x))+$((origin_y + y))" +repage "name-$1.png"
  if [ "$1" = nopump ]; then
    cp "name-$1.png" name-reference.png
  elif [ -f name-reference.png ] &&
       [ "$(compare -metric AE "name-$1.png" name-reference.png null: 2>&1 | awk '{ print int($1) }')" != 0 ]; then
    cp "name-$1.png" "name-differs-$run.png"
    problem "the name field shows other pixels than without the pump (name-differs-$run.png, name-reference.png)"
  fi
}

title[b3]="a wheel notch on Side Mix, Pan's read-out typed -7, Tab, 3 while the host pumps 1.5 s inside each begin edit"
pump_options[b3]="--pump-begin 1500"
settings[b3]=""
tolerance[b3]=0
params[b3]="SideMix Pan OGain"
quiet_ms[b3]=2500
input_of[b3]=input_b3
check_of[b3]=check_b
check_after_of[b3]=check_after_b3
check_after_b3() {
  local pan gain
  pan=$(final Pan | cut -d' ' -f2-)
  gain=$(final OGain | cut -d' ' -f2-)
  [ "$pan $gain" = "-7.0 % 3.0 dB" ] || problem "Pan ended at \"$pan\" and Gain at \"$gain\", not -7.0 % and 3.0 dB"
}
input_b3() {
  local sx sy px py
  read -r sx sy < <(centre "$side")
  read -r px py < <(centre "$pan_readout")
  windows_before=$(visible_windows)
  xdotool mousemove "$sx" "$sy" click 4 sleep 0.05 mousemove "$px" "$py" click 1 sleep 0.1 key ctrl+a \
    sleep 0.04 type --delay 40 -- "-7"
  xdotool sleep 0.04 key Tab sleep 0.1 key ctrl+a sleep 0.04 type --delay 40 -- 3
  xdotool sleep 0.04 key Return
}

# Three moves of 4 pixels up 30 ms apart.
short_drag() { drag "$1" "$2" 3 -4 0.03; }
# The hand's next input after a drag goes where the pointer stands. Until the editor has taken the
# drag's release, the drag holds the pointer within the dragged view's edges (a move sent meanwhile
# stops at the edge), and the release puts the pointer back on the view's anchor, both before the
# editor tells the host that the drag ended. So the hand waits until the host has heard the drag's
# end edit (printed as the call begins: a host that pumps inside its end edit mostly gets the next
# input inside that call), then moves the pointer, and again until it stands there; the waits poll
# often and start few programs, so that the next input comes as soon as they hold.
# released_drag VIEW BUTTON PARAMS: short_drag, then up to 5 s until the host has heard an end edit
# of PARAMS (an extended regular expression of parameter names, "DelayR|DelayL" for a linked drag,
# whose first end edit comes after its release) after the drag's first begin edit. An end counted
# from the begins, not from the ends: a press on a knob whose linked edit is still open ends that
# edit first, before the drag's own begin.
released_drag() {
  local params=$3 begins poll_seconds=0.02
  begins=$(awk -v p="^($params)\$" '$1 == "Edit:" && $2 == "begin" && $3 ~ p { n++ } END { print n + 0 }' "$log")
  short_drag "$1" "$2"
  drag_ended() {
    awk -v p="^($params)\$" -v b="$begins" '$1 == "Edit:" && $3 ~ p { if ($2 == "begin") n++; else if (n > b) e = 1 }
      END { exit !e }' "$log"
  }
  wait_for 5 drag_ended || problem "the host heard no end edit of $params within 5 s of the drag's release"
}
# pointer_to X Y NAME: the pointer moved to the point, again until it stands there (up to 5 s).
pointer_to() {
  local to_x=$1 to_y=$2 X Y SCREEN WINDOW poll_seconds=0.02
  pointer_there() {
    eval "$(xdotool mousemove "$to_x" "$to_y" getmouselocation --shell)"
    [ "$X $Y" = "$to_x $to_y" ]
  }
  wait_for 5 pointer_there ||
    problem "the pointer stood at $X,$Y, not on $3 ($to_x,$to_y), 5 s after it was moved there"
}
# next_drag VIEW BUTTON PARAMS NAME: after a released_drag, the pointer to where the view's drag
# presses (pointer_to), then released_drag of the view.
next_drag() {
  local x y
  read -r x y < <(centre "$1")
  pointer_to "$((x + press_dx))" "$y" "$4"
  released_drag "$1" "$2" "$3"
}

title[c]="five Gain drags, the delays' linked right drag, a Delay Left drag, two undos; 600 ms pumps in each end edit"
pump_options[c]="--pump-end 600"
settings[c]="DlyEnab=On DelayL=0.5 DelayR=0.5 OGain=0.5"
tolerance[c]=0.003
params[c]="OGain DelayL DelayR"
quiet_ms[c]=1500
input_of[c]=input_c
input_c() {
  local ux uy
  # Each press 6 pixels beside the last, so that no two make a double click (which resets); each
  # input once the last drag has ended (released_drag).
  press_dx=-12
  released_drag "$gain" 1 OGain
  for press_dx in -6 0 6 12; do
    next_drag "$gain" 1 OGain Gain
  done
  press_dx=0
  next_drag "$delay_r" 3 'DelayR|DelayL' "Delay Right"
  next_drag "$delay_l" 1 DelayL "Delay Left"
  read -r ux uy < <(centre "$undo")
  pointer_to "$ux" "$uy" Undo
  xdotool click 1 sleep 0.1 click 1
}

title[d]="the delays' linked right drag, then a Gain drag; 400 ms pumps inside each begin edit"
pump_options[d]="--pump-begin 400"
settings[d]="DlyEnab=On DelayL=0.5 DelayR=0.5 OGain=0.5"
tolerance[d]=0.003
params[d]="OGain DelayL DelayR"
quiet_ms[d]=1500
input_of[d]=input_d
input_d() {
  released_drag "$delay_r" 3 'DelayR|DelayL'
  next_drag "$gain" 1 OGain Gain
}

title[d2]="the delays' linked right drag, then a Gain drag; 60 ms pumps inside each begin edit, automate and end edit"
pump_options[d2]="--pump-begin 60 --pump-automate 60 --pump-end 60"
settings[d2]="DlyEnab=On DelayL=0.5 DelayR=0.5 OGain=0.5"
tolerance[d2]=0.003
params[d2]="OGain DelayL DelayR"
quiet_ms[d2]=1000
input_of[d2]=input_d

title[f]="Gain dragged by 150 moves of 1 px; 2 s pumps inside each of the three calls"
pump_options[f]="--pump-begin 2000 --pump-automate 2000 --pump-end 2000"
settings[f]="OGain=0.2"
tolerance[f]=0.025
params[f]="OGain"
quiet_ms[f]=3000
# One pumped call per move would take 300 s: the host is stopped 20 s after the input.
max_wait[f]=20
input_of[f]=input_f
check_after_of[f]=check_f
released_at=0
input_f() {
  drag "$gain" 1 150 -1 0.004
  released_at=$(now_ms)
}
check_f() {
  local last calls
  [ "$1" = pump ] || return 0
  last=$(edit_lines | awk '$1 == "Automate:" && $2 == "OGain" { t = $NF } END { printf "%.0f", t * 1000 }')
  calls=$(edit_lines | awk -v r="$released_at" '$NF * 1000 >= r' | grep -c .)
  run_info="the last value $((last - released_at)) ms after the release, $calls edit calls after it"
  [ $((last - released_at)) -le 10000 ] ||
    problem "the last value reached the host $((last - released_at)) ms after the release ($calls edit calls after it)"
}

title[g]="the editor closed halfway through the first begin edit's 2 s pump, after two of four moves of a Gain drag"
pump_options[g]="--pump-begin 2000 --close-in-begin 1"
settings[g]="OGain=0.2"
tolerance[g]=0
params[g]=""
quiet_ms[g]=1000
input_of[g]=input_g
check_after_of[g]=check_g
step=""
input_g() {
  local x y
  read -r x y < <(centre "$gain")
  xdotool mousemove "$x" "$y" mousedown 1 sleep 0.03 mousemove_relative -- 0 -4 sleep 0.03 mousemove_relative -- 0 -4
  closed() { tr -d '\r' <"$log" | grep -q "^Editor: closed inside"; }
  [ "$mode" = pump ] && wait_for 5 closed
  xdotool mousemove_relative -- 0 -4 sleep 0.03 mousemove_relative -- 0 -4 sleep 0.03 mouseup 1
}
check_g() {
  local end first
  if [ "$1" = nopump ]; then
    # The step of one move: the first value heard against the value before the drag (0.2 dB).
    first=$(edit_lines | awk '$1 == "Automate:" && $2 == "OGain" { print $3; exit }')
    [ -n "$first" ] && step=$(awk -v f="$first" -v s="$(final_before OGain)" 'BEGIN { printf "%.6f", f - s }')
    return 0
  fi
  end=$(final OGain | cut -d' ' -f1)
  [ -n "$end" ] || { problem "the host printed no final values"; return 0; }
  [ -n "$step" ] || { problem "no step known from the no-pump run"; return 0; }
  awk -v e="$end" -v b="$(final_before OGain)" -v s="$step" 'BEGIN { exit !(e - b <= 2 * s + 1e-6) }' ||
    problem "Gain ended at $end, more than two steps ($step each) above $(final_before OGain)"
}
# final_before NAME: the normalised value the parameter had before the input (its setting).
final_before() {
  case $1 in OGain) awk 'BEGIN { printf "%.6f", (0.2 + 12) / 24 }' ;; esac
}
title[h]="the delays' linked right drag, a Delay Left drag, two undos; 600 ms pumps in each end edit"
pump_options[h]="--pump-end 600"
settings[h]="DlyEnab=On DelayL=0.5 DelayR=0.5"
tolerance[h]=0.003
params[h]="DelayL DelayR"
quiet_ms[h]=1500
input_of[h]=input_h
check_of[h]=check_h
undo_at=""
input_h() {
  released_drag "$delay_r" 3 'DelayR|DelayL'
  next_drag "$delay_l" 1 DelayL "Delay Left"
  undo_at=$(centre "$undo")
  pointer_to $undo_at Undo
  xdotool click 1 sleep 0.1 click 1
}
# The pointer where the hand left it: on Undo.
check_h() {
  local x y
  eval "$(xdotool getmouselocation --shell)"
  [ "$X $Y" = "$undo_at" ] || problem "the pointer is at $X,$Y, not on Undo ($undo_at) where the hand left it"
}
title[i]="a Gain drag and a wheel notch on Pan while the preset manager's bank Load dialog is open; 600 ms pumps inside each end edit"
pump_options[i]="--pump-end 600"
# The host reads its watched texts from a timer, which the dialog's own message loop runs.
host_options[i]="--watch-on-timer"
settings[i]=""
tolerance[i]=0.003
params[i]="OGain Pan"
quiet_ms[i]=1500
input_of[i]=input_i
check_of[i]=check_i
check_after_of[i]=check_after_i
# window_of NAME: the first of the test host's shown windows (by class) whose name matches NAME (an
# extended regular expression), if any.
window_of() {
  local w
  for w in $(xdotool search --onlyvisible --class testhost 2>/dev/null); do
    if xdotool getwindowname "$w" 2>/dev/null | grep -qE -- "$1"; then
      echo "$w"
      return
    fi
  done
}
has_window() { [ -n "$(window_of "$1")" ]; }
no_window() { [ -z "$(window_of "$1")" ]; }
# window_rect ID: "X Y WIDTH HEIGHT" of the X window on the screen.
window_rect() {
  xdotool getwindowgeometry --shell "$1" 2>/dev/null |
    awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}
# inside X Y RECT...: the point lies in the rectangle "X Y WIDTH HEIGHT".
inside() {
  [ "$1" -ge "$3" ] && [ "$1" -lt $(($3 + $5)) ] && [ "$2" -ge "$4" ] && [ "$2" -lt $(($4 + $6)) ]
}
# The preset manager opened by its button and dragged by its title bar below the editor (it opens
# centred on the editor, or where it was last closed: a setting of the prefix), its bank Load
# clicked; once Wine's Open dialog is shown, three moves of a Gain drag (4 pixels up 30 ms apart)
# and, once the drag's end edit is heard, a wheel notch up on Pan. Up to 5 s for the host to hear
# both and to read them (its watched texts) and for its calls to settle, then the log as it stands
# is kept ($scenario-$mode-$run-open.log), and the dialog is cancelled: a click on its corner,
# Escape.
cancel_at=0
# open_bank_load: the preset manager opened and placed below the editor, its bank Load clicked;
# false (the problem told) when the manager or Wine's Open dialog did not show.
# open_manager_below: the preset manager opened by its button and dragged by its title bar below
# the editor when it stands over it; sets the caller's x y w h (where it stands) and manager (its
# window); false (the problem told) when it did not open or stayed over the editor.
open_manager_below() {
  local editor_height chain=() k
  read -r x y < <(centre "$presets")
  xdotool mousemove "$x" "$y" click 1
  if ! wait_for 10 has_window '^Preset Manager'; then
    import -window root "$scenario-$mode-$run-no-manager.png"
    problem "the preset manager did not open ($scenario-$mode-$run-no-manager.png)"
    return 1
  fi
  manager=$(window_of '^Preset Manager')
  editor_height=$(tr -d '\r' <"$log" | sed -n 's/^Editor: open, [0-9]* x \([0-9]*\)$/\1/p')
  manager_below() {
    read -r x y w h < <(window_rect "$manager")
    [ "${y:-0}" -ge $((origin_y + editor_height + 4)) ]
  }
  if ! manager_below; then
    chain=(mousemove "$((x + w / 2))" "$((y + 12))" mousedown 1)
    for ((k = 0; k < (origin_y + editor_height + 12 - y + 19) / 20; k++)); do
      chain+=(sleep 0.02 mousemove_relative -- 0 20)
    done
    xdotool "${chain[@]}" sleep 0.05 mouseup 1
    if ! wait_for 3 manager_below; then
      import -window root "$scenario-$mode-$run-manager.png"
      problem "the preset manager stayed over the editor at $x,$y ($scenario-$mode-$run-manager.png)"
      return 1
    fi
  fi
}
open_bank_load() {
  local x y w h lx ly lw lh manager
  open_manager_below || return 1
  read -r lx ly lw lh < <(rect "$bank_load")
  xdotool mousemove "$((x + lx + lw / 2))" "$((y + ly + lh / 2))" click 1
  if ! wait_for 10 has_window '^Open$'; then
    import -window root "$scenario-$mode-$run-no-dialog.png"
    problem "no Open dialog after the bank Load click ($scenario-$mode-$run-no-dialog.png)"
    return 1
  fi
}
# gain_and_pan_while_open: the Gain drag and the Pan notch while the Open dialog is shown, then up to
# 5 s for the host to hear and read both and for its calls to settle; the log kept, the dialog
# cancelled. With a dialog that closed before (l), the drag and the notch alone.
gain_and_pan_while_open() {
  local x y w h gx gy px py dialog
  dialog=$(window_of '^Open$')
  [ -n "$dialog" ] && read -r x y w h < <(window_rect "$dialog")
  read -r gx gy < <(centre "$gain")
  read -r px py < <(centre "$pan")
  if [ -n "$dialog" ] && { inside "$gx" "$gy" "$x" "$y" "$w" "$h" || inside "$px" "$py" "$x" "$y" "$w" "$h"; }; then
    problem "the Open dialog ($x,$y ${w}x$h) covers Gain or Pan"
  fi
  # The notch goes where the pointer stands: on Pan once the drag has ended (released_drag).
  released_drag "$gain" 1 OGain
  pointer_to "$px" "$py" Pan
  xdotool click 4
  heard_both() {
    local lines
    lines=$(tr -d '\r' <"$log")
    grep -q '^Edit: end OGain' <<<"$lines" && grep -q '^Automate: Pan' <<<"$lines" &&
      grep -q '^Parameter: OGain' <<<"$lines" && grep -q '^Parameter: Pan' <<<"$lines"
  }
  wait_for 5 heard_both
  # The hand waits for the host's calls to settle: a host that pumps inside its end edit dispatches
  # the keys itself, without the dialog's own handling, so an Escape pressed meanwhile reaches the
  # dialog's file name box and not the dialog.
  quiet "${quiet_ms[$scenario]}" 5 || true
  tr -d '\r' <"$log" >"$scenario-$mode-$run-open.log"
  [ -n "$dialog" ] || return
  has_window '^Open$' || problem "the Open dialog closed before it was cancelled"
  cancel_at=$(now_ms)
  xdotool mousemove "$((x + 4))" "$((y + 4))" click 1 sleep 0.1 key Escape
  if ! wait_for 10 no_window '^Open$'; then
    import -window root "$scenario-$mode-$run-dialog.png"
    problem "the Open dialog stayed open 10 s after Escape ($scenario-$mode-$run-dialog.png)"
  fi
}
input_i() {
  rm -f "$scenario-$mode-$run-open.log"
  open_bank_load && gain_and_pan_while_open
}
# Before the cancel the host heard Gain's whole gesture (its begins and ends paired) and Pan's value.
check_i() {
  local open=$scenario-$mode-$run-open.log gain_edits pan_edits first b e a pa
  [ -f "$open" ] || return 0
  gain_edits=$(log=$open edits OGain)
  pan_edits=$(log=$open edits Pan)
  read -r _ b _ e _ a <<<"$gain_edits"
  read -r _ _ _ _ _ pa <<<"$pan_edits"
  if ! [ "$b" -ge 1 ] || [ "$b" != "$e" ] || ! [ "$a" -ge 1 ] || ! [ "$pa" -ge 1 ]; then
    first=$(edit_lines | awk -v c="$cancel_at" \
      'NR == 1 { printf "; its first edit call came %d ms after the cancel", $NF * 1000 - c }')
    problem "while the dialog was open the host heard of Gain: $gain_edits, of Pan: $pan_edits$first"
  fi
}
# Each parameter's final value is the last value the host heard, and its display text the last
# the host read, while the dialog was open.
check_after_i() {
  local open=$scenario-$mode-$run-open.log p value text heard_value heard_text
  [ -f "$open" ] || return 0
  for p in OGain Pan; do
    read -r value text < <(final "$p")
    heard_value=$(awk -v n="$p" '$1 == "Automate:" && $2 == n { v = $3 } END { print v }' "$open")
    heard_text=$(awk -v n="$p" '$1 == "Parameter:" && $2 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); t = $0 }
      END { print t }' "$open")
    [ "$value $text" = "$heard_value $heard_text" ] ||
      problem "$p ended at $value ($text), while the dialog was open the host heard ${heard_value:-nothing}" \
        "and read ${heard_text:-nothing}"
  done
}

title[m]="the editor closed and opened again beside its bank Load dialog, then a Gain drag and a Pan notch in the new one; 600 ms pumps inside each end edit"
pump_options[m]="--pump-end 600"
host_options[m]="--watch-on-timer --reopen-file reopen"
settings[m]=""
tolerance[m]=0.003
params[m]="OGain Pan"
quiet_ms[m]=1500
input_of[m]=input_m
check_of[m]=check_i
check_after_of[m]=check_after_i
# The editor closed and opened again while the Open dialog is shown; the new editor's place read
# from the host's log. The old editor's dialog and preset manager must go within 5 s; when the
# dialog stays, the hand waits 3.5 s, makes its input beside it and cancels it (gain_and_pan_while_open).
input_m() {
  rm -f "$scenario-$mode-$run-open.log" reopen
  open_bank_load || return
  touch reopen
  reopened() { tr -d '\r' <"$log" | grep -q '^Editor: reopened, client area at'; }
  if ! wait_for 10 reopened; then
    problem "the host did not open its editor again: $(tr -d '\r' <"$log" | grep '^Editor:' | tail -n 2 | tr '\n' ';')"
    return
  fi
  read -r origin_x origin_y < <(tr -d '\r' <"$log" |
    sed -n 's/^Editor: reopened, client area at \(-*[0-9]*\),\(-*[0-9]*\)$/\1 \2/p' | tail -n 1)
  if ! wait_for 5 no_window '^Open$'; then
    problem "the old editor's Open dialog stayed after the editor closed"
    sleep 3.5
  fi
  wait_for 5 no_window '^Preset Manager' || problem "the old editor's preset manager stayed after the editor closed"
  # The new editor drawn, the pointer on the desktop.
  xdotool mousemove 1279 1023
  sleep 0.5
  gain_and_pan_while_open
}

title[o]="the Session Bank's Save dialog with its overwrite prompt up, the editor closed and opened again, a Gain drag and a Pan notch in the new one, the prompt answered Yes (odd runs) or No (even runs) if it stayed; 600 ms pumps inside each end edit"
pump_options[o]="--pump-end 600"
host_options[o]="--watch-on-timer --reopen-file reopen"
settings[o]=""
tolerance[o]=0.003
params[o]="OGain Pan"
quiet_ms[o]=1500
input_of[o]=input_o
check_of[o]=check_i
check_after_of[o]=check_after_o
# The preset manager's bank list and bank Save (the snapshot tool's rectangles, made at the
# scenario's first run).
o_bank_list=main-window.button-row.presets.popup-1.c.banks.frame.list
o_bank_save=main-window.button-row.presets.popup-1.c.banks.buttons.save
o_rects=""
o_bytes="a bank saved before, kept as it is"
# shown_windows: the test host's shown X windows.
shown_windows() {
  xdotool search --onlyvisible --class testhost 2>/dev/null | sort
}
# The preset manager opened below the editor, the Session Bank (the bank list's first row) clicked,
# bank Save clicked; in Wine's Save As dialog the name of a file of the folder it shows typed into
# its name box (Alt+N) and Return: the overwrite prompt comes up over the dialog. The host then
# closes its editor and opens it again in the same frame (--reopen-file, from its timer, which the
# prompt's loop runs). Within 5 s the prompt, the dialog and the closed editor's preset manager must
# be gone; then in the new editor the Gain drag and the Pan notch of i, with i's checks. A prompt
# that stayed gets the user's answer 3.5 s later, Yes in odd runs and No in even ones (a click on its
# corner, then Y or N), and a dialog that stayed after that is cancelled (Escape).
input_o() {
  local x y w h bx by bw bh sx sy sw sh manager dialog before prompt="" px py answer
  rm -f "$scenario-$mode-$run-open.log" reopen
  if [ -z "$o_rects" ]; then
    QOR_WINEPREFIX=$tree/wineprefix snapshot_rects --popup ui:win-preset-manager \
      --opener main-window.button-row.presets "$o_bank_list" "$o_bank_save"
    o_rects=1
  fi
  printf '%s' "$o_bytes" >session.cbf
  open_manager_below || return
  read -r bx by bw bh < <(rect "$o_bank_list")
  read -r sx sy sw sh < <(rect "$o_bank_save")
  xdotool mousemove "$((x + bx + bw / 2))" "$((y + by + 12))" click 1 sleep 0.3 \
    mousemove "$((x + sx + sw / 2))" "$((y + sy + sh / 2))" click 1
  if ! wait_for 10 has_window '^Save As$'; then
    import -window root "$scenario-$mode-$run-no-dialog.png"
    problem "no Save As dialog after the bank Save click ($scenario-$mode-$run-no-dialog.png)"
    return
  fi
  dialog=$(window_of '^Save As$')
  sleep 0.5
  read -r bx by bw bh < <(window_rect "$dialog")
  before=$(shown_windows)
  xdotool mousemove "$((bx + 4))" "$((by + 4))" click 1 sleep 0.1 key alt+n sleep 0.1 key ctrl+a sleep 0.05 \
    type --delay 40 -- session.cbf
  xdotool sleep 0.1 key Return
  new_window() {
    prompt=$(comm -13 <(echo "$before") <(shown_windows) | head -n 1)
    [ -n "$prompt" ]
  }
  if ! wait_for 10 new_window; then
    import -window root "$scenario-$mode-$run-no-prompt.png"
    problem "no overwrite prompt after the existing file's name and Return ($scenario-$mode-$run-no-prompt.png)"
    return
  fi
  sleep 0.3
  touch reopen
  reopened() { tr -d '\r' <"$log" | grep -q '^Editor: reopened, client area at'; }
  if ! wait_for 10 reopened; then
    problem "the host did not open its editor again: $(tr -d '\r' <"$log" | grep '^Editor:' | tail -n 2 | tr '\n' ';')"
    return
  fi
  read -r origin_x origin_y < <(tr -d '\r' <"$log" |
    sed -n 's/^Editor: reopened, client area at \(-*[0-9]*\),\(-*[0-9]*\)$/\1 \2/p' | tail -n 1)
  prompt_gone() { ! xdotool getwindowname "$prompt" >/dev/null 2>&1 || ! shown_windows | grep -qx "$prompt"; }
  local stayed=""
  if ! wait_for 5 prompt_gone; then
    problem "the overwrite prompt stayed after the editor closed"
    stayed=1
  fi
  wait_for 5 no_window '^Save As$' || problem "the old editor's Save As dialog stayed after the editor closed"
  wait_for 5 no_window '^Preset Manager' || problem "the old editor's preset manager stayed after the editor closed"
  xdotool mousemove 1279 1023
  sleep 0.5
  gain_and_pan_while_open
  if [ -n "$stayed" ] && shown_windows | grep -qx "$prompt"; then
    sleep 3.5
    answer=y
    [ $((run % 2)) = 0 ] && answer=n
    read -r px py _ _ < <(window_rect "$prompt")
    run_info="the prompt answered $answer"
    xdotool mousemove "$((px + 4))" "$((py + 4))" click 1 sleep 0.1 key "$answer"
    sleep 1
    if has_window '^Save As$'; then
      read -r bx by _ _ < <(window_rect "$(window_of '^Save As$')")
      xdotool mousemove "$((bx + 4))" "$((by + 4))" click 1 sleep 0.1 key Escape
    fi
    # The host's next input after the answer: a Gain drag, heard if the host lives.
    sleep 0.5
    short_drag "$gain" 1
  fi
}
# Nothing was written over the file, and each final value is the last the host heard and read.
check_after_o() {
  [ "$(cat session.cbf 2>/dev/null)" = "$o_bytes" ] || problem "the existing file was written over"
  check_after_i "$@"
}

title[j]="three values typed into Side Mix's read-out, then Undo, Undo, Redo, Redo 100 ms apart; 600 ms pumps inside each automate"
pump_options[j]="--pump-automate 600"
settings[j]=""
tolerance[j]=0
params[j]="SideMix"
quiet_ms[j]=1500
input_of[j]=input_j
check_after_of[j]=check_after_j
# Side Mix at 50.0 %: 60, 70, 73.2 typed into its read-out, each once the host has heard the last
# (three undo steps); then Undo twice (back to 60.0) and Redo twice (73.2 again), each click 100 ms
# after the last: the first undo's automate pumps the other three clicks.
input_j() {
  local v sx sy ux uy rx ry
  read -r sx sy < <(centre "$side_readout")
  read -r ux uy < <(centre "$undo")
  read -r rx ry < <(centre "$redo")
  for v in 60 70 73.2; do
    xdotool mousemove "$sx" "$sy" click 1 sleep 0.1 key ctrl+a sleep 0.04 type --delay 40 -- "$v"
    xdotool sleep 0.04 key Return
    quiet 800 10 || problem "the host still heard edit calls 10 s after $v was typed"
  done
  xdotool mousemove "$ux" "$uy" click 1 sleep 0.1 click 1 sleep 0.1 mousemove "$rx" "$ry" click 1 sleep 0.1 click 1
}
check_after_j() {
  local side
  side=$(final SideMix | cut -d' ' -f2-)
  [ "$side" = "73.2 %" ] || problem "Side Mix ended at \"$side\", not 73.2 % (two undos, two redos)"
}

title[k]="Gain at -4.8 dB reset by a double click and dragged down inside a Pan notch's end edit; 2 s pumps inside each end edit"
pump_options[k]="--pump-end 2000"
settings[k]="OGain=-4.8"
tolerance[k]=0.003
params[k]="OGain Pan"
quiet_ms[k]=3000
input_of[k]=input_k
input_k() {
  local px py gx gy
  read -r px py < <(centre "$pan")
  read -r gx gy < <(centre "$gain")
  xdotool mousemove "$px" "$py" click 4 sleep 0.15 mousemove "$gx" "$gy" click --repeat 2 --delay 80 1 sleep 0.6
  drag "$gain" 1 5 4 0.03
}

title[l]="Side Mix notched twice, Undo, Mono Mix clicked, Side Mix notched twice inside the first notch's begin edit; 1.5 s pumps inside each begin edit"
pump_options[l]="--pump-begin 1500"
settings[l]=""
tolerance[l]=0
params[l]="SideMix MonoMix"
quiet_ms[l]=2500
max_wait[l]=40
input_of[l]=input_l
input_l() {
  local sx sy ux uy mx my
  read -r sx sy < <(centre "$side")
  read -r ux uy < <(centre "$undo")
  read -r mx my < <(centre "$mono_mix")
  xdotool mousemove "$sx" "$sy" click 4 sleep 0.1 click 4 sleep 0.1 mousemove "$ux" "$uy" click 1 sleep 0.1 \
    mousemove "$mx" "$my" click 1 sleep 0.1 mousemove "$sx" "$sy" click 4 sleep 0.1 click 4
}
title[n]="a message over the preset manager, a key and a click on the preset manager, Return, a Gain drag; 600 ms pumps inside each end edit"
pump_options[n]="--pump-end 600"
settings[n]=""
tolerance[n]=0.003
params[n]="OGain"
quiet_ms[n]=1500
input_of[n]=input_n
check_after_of[n]=check_after_n
# The preset manager's views the scenario clicks, in its window (the snapshot tool's rectangles,
# made at the scenario's first run).
n_manager=main-window.button-row.presets.popup-1
n_bank_list=$n_manager.c.banks.frame.list
n_preset_list=$n_manager.c.presets.frame.list
n_preset_load=$n_manager.c.presets.buttons.load
n_rects=""
# above UPPER LOWER: UPPER stands above LOWER among the root's children (xwininfo lists the top one
# first).
n_above() {
  local order upper lower
  order=$(xwininfo -root -children | awk '/^ +0x[0-9a-f]+/ { print $1 }')
  upper=$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
  lower=$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)
  [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -lt "$lower" ]
}
# The opening of n and p: FILE, which the instance cannot read, made the only preset file in the
# folder the Open dialog shows; the preset manager opened below the editor; a click in the middle
# of the Session Bank's selected preset (the first row), then at once on preset Load (the click
# asks for the preset's name box half a second later). Sets the caller's x, y, manager and dialog
# (Wine's Open dialog); fails when the manager or the dialog did not open.
open_load_after_second_click() {
  local file=$1 bx by bw bh lx ly lw lh
  if [ -z "$n_rects" ]; then
    QOR_WINEPREFIX=$tree/wineprefix snapshot_rects --popup ui:win-preset-manager \
      --opener main-window.button-row.presets "$n_bank_list" "$n_preset_list" "$n_preset_load"
    n_rects=1
  fi
  rm -f damaged.cpf typed.cpf
  printf 'not a preset' >"$file"
  open_manager_below || return 1
  read -r bx by bw bh < <(rect "$n_preset_list")
  read -r lx ly lw lh < <(rect "$n_preset_load")
  xdotool mousemove "$((x + bx + bw / 2))" "$((y + by + 12))" click 1 sleep 0.1 \
    mousemove "$((x + lx + lw / 2))" "$((y + ly + lh / 2))" click 1
  if ! wait_for 10 has_window '^Open$'; then
    import -window root "$scenario-$mode-$run-no-dialog.png"
    problem "no Open dialog after the preset Load click ($scenario-$mode-$run-no-dialog.png)"
    return 1
  fi
  dialog=$(window_of '^Open$')
}
input_n() {
  local x y w h bx by bw bh lx ly lw lh manager dialog message
  open_load_after_second_click damaged.cpf || return
  sleep 0.5
  read -r bx by bw bh < <(window_rect "$dialog")
  # The file's entry, the first of the dialog's list.
  xdotool mousemove "$((bx + 40))" "$((by + 42))" click --repeat 2 --delay 80 1
  if ! wait_for 10 has_window '^Preset file load$'; then
    import -window root "$scenario-$mode-$run-no-message.png"
    problem "no message after the unreadable file was chosen ($scenario-$mode-$run-no-message.png)"
    return
  fi
  message=$(window_of '^Preset file load$')
  sleep 0.3
  # A key, then a click low on the bank list (beside the message).
  xdotool key a sleep 0.3
  read -r bx by bw bh < <(rect "$n_bank_list")
  xdotool mousemove "$((x + bx + 10))" "$((y + by + bh - 10))" click 1 sleep 0.5
  if ! n_above "$message" "$manager"; then
    import -window root "$scenario-$mode-$run-behind.png"
    problem "after a key and a click on the preset manager the message stands behind it ($scenario-$mode-$run-behind.png)"
  fi
  xdotool key Return
  if ! wait_for 5 no_window '^Preset file load$'; then
    import -window root "$scenario-$mode-$run-message.png"
    problem "Return left the message open ($scenario-$mode-$run-message.png)"
  fi
  short_drag "$gain" 1
}
# The drag after the message reached the host.
check_after_n() {
  local b e
  read -r _ b _ e _ < <(edits OGain)
  [ "$b" -ge 1 ] && [ "$b" = "$e" ] || problem "the host heard of Gain after the message: $(edits OGain)"
}

title[p]="a second click on the selected preset, preset Load at once, a file name typed into the Open dialog and Return, a Gain drag; 600 ms pumps inside each end edit"
pump_options[p]="--pump-end 600"
settings[p]=""
tolerance[p]=0.003
params[p]="OGain"
quiet_ms[p]=1500
input_of[p]=input_p
check_after_of[p]=check_after_p
input_p() {
  local x y w h bx by bw bh lx ly lw lh manager dialog
  open_load_after_second_click typed.cpf || return
  # Past the half second the rename waited for.
  sleep 0.8
  has_window '^Keyboard$' && problem "a name box's on-screen keyboard opened inside the Open dialog"
  read -r bx by bw bh < <(window_rect "$dialog")
  xdotool mousemove "$((bx + 4))" "$((by + 4))" click 1 sleep 0.2 key alt+n sleep 0.2 \
    type --delay 40 -- typed.cpf
  xdotool sleep 0.1 key Return
  if ! wait_for 10 has_window '^Preset file load$'; then
    import -window root "$scenario-$mode-$run-no-message.png"
    problem "no message after the file name was typed into the Open dialog and Return ($scenario-$mode-$run-no-message.png)"
    has_window '^Open$' && xdotool mousemove "$((bx + 4))" "$((by + 4))" click 1 sleep 0.1 key Escape
    wait_for 5 no_window '^Open$'
    has_window '^Keyboard$' && xdotool key Escape
    return
  fi
  has_window '^Open$' && problem "the Open dialog stayed open with the message"
  has_window '^Keyboard$' && problem "a name box's on-screen keyboard opened"
  sleep 0.3
  xdotool key Return
  if ! wait_for 5 no_window '^Preset file load$'; then
    import -window root "$scenario-$mode-$run-message.png"
    problem "Return left the message open ($scenario-$mode-$run-message.png)"
  fi
  short_drag "$gain" 1
}
# The program kept its name; the drag after the message reached the host.
check_after_p() {
  local program
  program=$(tr -d '\r' <"$log" | sed -n 's/^Final program: //p')
  case $program in *typed*) problem "the program was renamed \"$program\"" ;; esac
  check_after_n
}

# ---- Two instances, and the host's own actions while a dialog is up (q, r) ------------------------

# host_action LINE: the action asked of the host (--action-file action), written elsewhere and renamed
# into place; waits up to 3 s for the host to take the one before.
action_gone() { [ ! -e action ]; }
host_action() {
  wait_for 3 action_gone
  printf '%s\n' "$1" >action.tmp && mv action.tmp action
}
# host_returned LINE: the host printed that the action returned.
host_returned() { tr -d '\r' <"$log" | grep -qF "Host: $1 returned at"; }
# host_does LINE: the action asked, and at least 8 s for it to return (wait_for counts whole
# seconds); false (the problem told) when not. The time the call took is noted in run_info.
host_does() {
  local took
  host_action "$1"
  if ! wait_for 9 host_returned "$1"; then
    problem "the host's \"$1\" did not return within 8 s"
    return 1
  fi
  took=$(tr -d '\r' <"$log" | awk -v a="Host: $1 at " -v r="Host: $1 returned at " '
    index($0, a) == 1 { t = substr($0, length(a) + 1) + 0 }
    index($0, r) == 1 { split(substr($0, length(r) + 1), f, ","); printf "%.2f", f[1] - t }')
  run_info+="${run_info:+, }\"$1\" took $took s"
}
# host_answers: a ping through the host's timer answered within 5 s; false (the problem told) when
# not: the host hangs.
pings=0
host_answers() {
  pings=$((pings + 1))
  host_action "ping $pings"
  wait_for 5 host_returned "ping $pings" && return 0
  problem "the host did not answer within 5 s$1"
  return 1
}
# windows_named REGEX: the test host's shown windows whose names match.
windows_named() {
  local w
  for w in $(xdotool search --onlyvisible --class testhost 2>/dev/null); do
    xdotool getwindowname "$w" 2>/dev/null | grep -qE -- "$1" && echo "$w"
  done
}
shown() { shown_windows | grep -qx "$1"; }
gone() { ! shown "$1"; }
# new_window_named REGEX BEFORE...: the first shown window of that name not among BEFORE.
new_window_named() {
  local regex=$1 w
  shift
  for w in $(windows_named "$regex"); do
    case " $* " in *" $w "*) ;; *) echo "$w"; return ;; esac
  done
}
# instance_origin A|B: the client area of the instance's editor as the host printed it last.
instance_origin() {
  local prefix=""
  [ "$1" = B ] && prefix="B: "
  tr -d '\r' <"$log" | sed -n "s/^${prefix}Editor: client area at \(-*[0-9]*\),\(-*[0-9]*\)\$/\1 \2/p
    s/^Host: \(open\|new\) $1 returned at [0-9.]*, client area at \(-*[0-9]*\),\(-*[0-9]*\)\$/\2 \3/p" | tail -n 1
}
# bank_stores: the checksums of every bank and preset file of the prefix and of the dialog's folder.
bank_stores() {
  find "$WINEPREFIX/drive_c" . -type f \( -name '*.cbf' -o -name '*.cpf' \) -exec md5sum {} + 2>/dev/null | sort
}
# host_cpu_ms: the host process's CPU time so far in milliseconds (its every thread), from /proc.
host_cpu_ms() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d", ($12 + $13) * 1000 / hz }' \
    "/proc/$host_pid/stat" 2>/dev/null
}
# thread_times: "at MS" (when the times were read, in milliseconds), then a line for each thread of
# the host: its id, its time on a CPU and its time runnable but waiting for one so far (nanoseconds,
# /proc/PID/task/TID/schedstat), and how many times it gave up the CPU itself (its voluntary context
# switches: to wait for a message, a timer, Wine's server, a lock or a sleep). One program reads
# every thread's files, so that the time stands for all of them however slowly programs start.
thread_times() {
  local before after
  before=$(date +%s%N)
  grep -H -E '^([0-9]|voluntary_ctxt_switches:)' /proc/"$host_pid"/task/*/schedstat \
    /proc/"$host_pid"/task/*/status 2>/dev/null >thread-times.txt
  after=$(date +%s%N)
  echo "at $(((before + after) / 2000000))"
  awk -F: '{ n = split($1, path, "/"); tid = path[n - 1] }
    path[n] == "schedstat" { split($2, f, " "); run[tid] = f[1]; waiting[tid] = f[2] }
    path[n] == "status" { v[tid] = $3 + 0 }
    END { for (t in run) if (t in v) print t, run[t], waiting[t], v[t] }' thread-times.txt
}
# not_spinning: no thread of the host spins over 2 s, else the problem told; the host's CPU time over
# them and its busiest thread's figures are noted. A thread spins when it was runnable (on a CPU or
# waiting for one) for three quarters of the time and gave up the CPU itself at most once every
# 100 ms: a thread that spins is always runnable and never waits, however loaded the cores, while
# one that merely waits its turn on loaded cores (the host's thread between its messages, timers and
# audio blocks, the drawing) is runnable much of the time but gives the CPU up at each of its own
# waits, many times a second. A thread on a CPU for three quarters of the time spins too, whatever
# it did between (a loop through Wine's server waits at every call, yet keeps a core busy): a thread
# that waits its turn gets less CPU under load, never more, and the host's busiest takes far less
# idle.
not_spinning() {
  local before after cpu_before cpu_after verdict kind tid runnable on_cpu switches window
  cpu_before=$(host_cpu_ms)
  before=$(thread_times)
  sleep 2
  after=$(thread_times)
  cpu_after=$(host_cpu_ms)
  if ! grep -q '^[0-9]' <<<"$before" || ! grep -q '^[0-9]' <<<"$after"; then
    problem "the host's threads' times could not be read (/proc/$host_pid/task/*/schedstat)"
    return
  fi
  # "WINDOW spins|busiest TID RUNNABLE_MS ON_CPU_MS SWITCHES": the first thread that spins, else
  # the one runnable the longest.
  verdict=$(awk 'NR == FNR && $1 == "at" { from = $2; next }
    NR == FNR { run[$1] = $2; waiting[$1] = $3; vol[$1] = $4; next }
    $1 == "at" { window = $2 - from; next }
    ($1 in run) {
      r = ($2 - run[$1]) / 1e6; w = ($3 - waiting[$1]) / 1e6; v = $4 - vol[$1]
      line = sprintf("%s %d %d %d", $1, r + w, r, v)
      if ((r + w >= 0.75 * window && v <= window / 100) || r >= 0.75 * window) { spun = line; exit }
      if (r + w >= most) { most = r + w; busiest = line }
    }
    END { if (spun != "") print window, "spins", spun; else if (busiest != "") print window, "busiest", busiest }' \
    <(echo "$before") <(echo "$after"))
  read -r window kind tid runnable on_cpu switches <<<"$verdict"
  [ -n "$cpu_before" ] && [ -n "$cpu_after" ] && run_info+="${run_info:+, }CPU $((cpu_after - cpu_before)) ms"
  [ -n "$kind" ] && run_info+=" in $window ms, the busiest thread runnable $runnable ms (on a CPU $on_cpu), $switches waits"
  [ "$kind" != spins ] ||
    problem "thread $tid of the host was runnable $runnable of $window ms (on a CPU $on_cpu ms) and" \
      "gave up the CPU itself $switches times: it spins"
}
# open_manager_of A|B: the instance's preset manager opened by its button and dragged by its title
# bar to the right of its editor (as far as the screen lets it), its top at the top of the editor's
# frame (B's frame stands below A's, so each manager stands beside its own editor); sets origin_x origin_y to the editor's, x y w h
# to where the manager stands, manager to its window; false (the problem told) when it did not open
# or did not move there.
open_manager_of() {
  local editor_width tx ty chain=() k before
  read -r origin_x origin_y < <(instance_origin "$1")
  before=$(windows_named '^Preset Manager')
  read -r x y < <(centre "$presets")
  xdotool mousemove "$x" "$y" click 1
  manager=""
  new_manager() { manager=$(new_window_named '^Preset Manager' $before); [ -n "$manager" ]; }
  if ! wait_for 10 new_manager; then
    import -window root "$scenario-$mode-$run-no-manager-$1.png"
    problem "$1's preset manager did not open ($scenario-$mode-$run-no-manager-$1.png)"
    return 1
  fi
  editor_width=$(tr -d '\r' <"$log" | sed -n 's/^Editor: open, \([0-9]*\) x [0-9]*$/\1/p')
  tx=$((origin_x + editor_width + 12)) ty=$((origin_y - 30))
  [ $ty -ge 0 ] || ty=0
  # Within the screen (the manager is kept on it): over the editor's right edge, clear of its knobs.
  read -r x y w h < <(window_rect "$manager")
  [ $((tx + ${w:-0})) -le 1280 ] || tx=$((1280 - w))
  manager_there() {
    read -r x y w h < <(window_rect "$manager")
    [ "${x:-0}" -ge $((tx - 4)) ] && [ "${x:-0}" -le $((tx + 4)) ] &&
      [ "${y:-0}" -ge $((ty - 4)) ] && [ "${y:-0}" -le $((ty + 4)) ]
  }
  sleep 0.3
  # By its title bar in 20 steps, then exactly there; a window just shown may not take the first
  # press of a drag yet (seen once on a new prefix, where it opens over the editors), so up to
  # three drags, each from where the window then stands.
  local attempt
  for attempt in 1 2 3; do
    manager_there && return 0
    read -r x y w h < <(window_rect "$manager")
    chain=(mousemove "$((x + w / 2))" "$((y + 12))" mousedown 1)
    for ((k = 1; k <= 20; k++)); do
      chain+=(sleep 0.02 mousemove "$((x + w / 2 + (tx - x) * k / 20))" "$((y + 12 + (ty - y) * k / 20))")
    done
    xdotool "${chain[@]}" sleep 0.05 mouseup 1
    wait_for 3 manager_there && return 0
  done
  import -window root "$scenario-$mode-$run-manager-$1.png"
  problem "$1's preset manager stayed at $x,$y, not beside its editor at $tx,$ty ($scenario-$mode-$run-manager-$1.png)"
  return 1
}
# load_dialog_of A|B: the instance's preset manager opened, its Session Bank (the bank list's first
# row) clicked, then bank Load; sets MANAGER_A/B and DIALOG_A/B (Wine's Open dialog that came);
# false (the problem told) when something did not open.
declare -A q_manager q_dialog
load_dialog_of() {
  local x y w h bx by bw bh lx ly lw lh manager before dialog=""
  if [ -z "$o_rects" ]; then
    QOR_WINEPREFIX=$tree/wineprefix snapshot_rects --popup ui:win-preset-manager \
      --opener main-window.button-row.presets "$o_bank_list" "$o_bank_save"
    o_rects=1
  fi
  open_manager_of "$1" || return 1
  q_manager[$1]=$manager
  before=$(windows_named '^Open$')
  read -r bx by bw bh < <(rect "$o_bank_list")
  read -r lx ly lw lh < <(rect "$bank_load")
  xdotool mousemove "$((x + bx + bw / 2))" "$((y + by + 12))" click 1 sleep 0.3 \
    mousemove "$((x + lx + lw / 2))" "$((y + ly + lh / 2))" click 1
  new_dialog() { dialog=$(new_window_named '^Open$' $before); [ -n "$dialog" ]; }
  if ! wait_for 10 new_dialog; then
    import -window root "$scenario-$mode-$run-no-dialog-$1.png"
    problem "no Open dialog after $1's bank Load click ($scenario-$mode-$run-no-dialog-$1.png)"
    return 1
  fi
  q_dialog[$1]=$dialog
  sleep 0.5
}
# escape_dialog A|B: the instance's Open dialog cancelled by the hand (a click on its corner, Escape);
# up to 5 s for it to go (the problem told when it stays).
escape_dialog() {
  local dx dy
  read -r dx dy _ _ < <(window_rect "${q_dialog[$1]}")
  [ -n "${dx:-}" ] || return 0
  xdotool mousemove "$((dx + 4))" "$((dy + 4))" click 1 sleep 0.1 key Escape
  if ! wait_for 5 gone "${q_dialog[$1]}"; then
    import -window root "$scenario-$mode-$run-escape-$1.png"
    problem "Escape left $1's Open dialog open ($scenario-$mode-$run-escape-$1.png)"
  fi
}
# stays A|B WHAT: the instance's dialog is still shown, else the problem told.
stays() {
  shown "${q_dialog[$1]}" && return 0
  import -window root "$scenario-$mode-$run-dialog-$1.png"
  problem "$1's Open dialog closed $2 ($scenario-$mode-$run-dialog-$1.png)"
}
# goes WINDOW WHAT: the window is gone within 5 s, else the problem told.
goes() {
  wait_for 5 gone "$1" && return 0
  import -window root "$scenario-$mode-$run-stayed.png"
  problem "$2 stayed ($scenario-$mode-$run-stayed.png)"
}
# frame_of A|B: the instance's frame window (the one whose client area stands at its origin).
frame_of() {
  local ox oy w wx wy
  read -r ox oy < <(instance_origin "$1")
  for w in $(windows_named '^testhost editor$'); do
    read -r wx wy _ _ < <(window_rect "$w")
    [ "$wx" -le "$ox" ] && [ $((ox - wx)) -lt 20 ] && [ "$wy" -le "$oy" ] && [ $((oy - wy)) -lt 60 ] && echo "$w"
  done | head -n 1
}
# drag_heard A|B: a Gain drag in the instance's editor (where the host printed it last), heard by the
# host within 5 s as that instance's, else the problem told.
drag_heard() {
  local prefix="" ends
  [ "$1" = B ] && prefix="B: "
  read -r origin_x origin_y < <(instance_origin "$1")
  ends=$(tr -d '\r' <"$log" | grep -c "^${prefix}Edit: end OGain")
  xdotool mousemove 1279 1023
  sleep 0.3
  short_drag "$gain" 1
  drag_ended() { [ "$(tr -d '\r' <"$log" | grep -c "^${prefix}Edit: end OGain")" -gt "$ends" ]; }
  wait_for 5 drag_ended || problem "a Gain drag in $1's editor did not reach the host"
}

# q: two instances, each editor in its own frame; A's bank Load dialog up, then B's inside its loop;
# then the variant's host actions and checks (q_VARIANT).
# dialog_scenarios INPUT HOST_OPTIONS NAME...: the settings that the dialog scenarios (q to s2) share.
dialog_scenarios() {
  local input=$1 options=$2 q
  shift 2
  for q in "$@"; do
    pump_options[$q]="--pump-end 600"
    host_options[$q]=$options
    settings[$q]=""
    tolerance[$q]=0
    params[$q]=""
    quiet_ms[$q]=1000
    input_of[$q]=$input
    check_after_of[$q]=check_after_q
  done
}
dialog_scenarios input_q "--second-instance --action-file action --watch-on-timer" q q2 q3 q4 q5
title[q]="two instances: A's bank Load dialog, B's inside its loop; the host closes A's window: A's dialog stays until B's is cancelled, then goes; B's works, a drag in B heard"
title[q2]="two instances: A's bank Load dialog, B's inside its loop; the host deletes instance A: A's dialog stays until B's is cancelled, then goes; B's works, a drag in B heard"
title[q3]="two instances: A's bank Load dialog, B's inside its loop; the host closes B's window: B's dialog and manager go at once, A's dialog works, a drag in A heard"
title[q4]="two instances: A's bank Load dialog, B's inside its loop; the host closes A's window, then B's: every dialog and manager goes; A reopened, a drag in it heard"
title[q5]="two instances: A's bank Load dialog, B's inside its loop; the host closes B's window, then A's: every dialog and manager goes; A reopened, a drag in it heard"
q_before=""
input_q() {
  rm -f action action.tmp
  printf '%s' "$o_bytes" >session.cbf
  q_manager=() q_dialog=()
  load_dialog_of A || return
  load_dialog_of B || return
  q_before=$(bank_stores)
  "q_$scenario"
  host_answers " at the end"
  not_spinning
}
# A closed (or deleted) while B's dialog runs above A's: A's dialog is left as it is until B's is
# cancelled, then closes from its own loop; B's manager and dialog stay and work.
q_a_under_b() {
  host_does "$1" || return
  sleep 1
  host_answers " after \"$1\"" || return
  stays A "while B's dialog ran above it"
  stays B "when the host closed A"
  escape_dialog B
  goes "${q_dialog[A]}" "A's Open dialog, once its own loop ran again,"
  goes "${q_manager[A]}" "A's preset manager"
  shown "${q_manager[B]}" || problem "B's preset manager closed with A"
  drag_heard B
}
q_q() { q_a_under_b "close-window A"; }
q_q2() { q_a_under_b "delete A"; }
q_q3() {
  local b_frame
  b_frame=$(frame_of B)
  host_does "close-window B" || return
  goes "${q_dialog[B]}" "B's Open dialog after B's window closed"
  goes "${q_manager[B]}" "B's preset manager after B's window closed"
  [ -n "$b_frame" ] && goes "$b_frame" "B's frame"
  host_answers " after B's window closed" || return
  stays A "when B's window closed"
  shown "${q_manager[A]}" || problem "A's preset manager closed with B"
  escape_dialog A
  drag_heard A
}
# Both windows closed, in the order given, then A's editor opened again.
q_both() {
  host_does "close-window $1" || return
  sleep 1
  [ "$1" = A ] && stays A "while B's dialog ran above it"
  host_does "close-window $2" || return
  goes "${q_dialog[B]}" "B's Open dialog after both windows closed"
  goes "${q_dialog[A]}" "A's Open dialog after both windows closed"
  goes "${q_manager[A]}" "A's preset manager after both windows closed"
  goes "${q_manager[B]}" "B's preset manager after both windows closed"
  host_answers " after both windows closed" || return
  host_does "open A" || return
  drag_heard A
}
q_q4() { q_both A B; }
q_q5() { q_both B A; }
# Nothing was written, the host ended by itself; a host that hung is ended with its Wine server.
check_after_q() {
  [ "$(cat session.cbf 2>/dev/null)" = "$o_bytes" ] || problem "the bank file in the dialog's folder was written"
  [ -z "$q_before" ] || [ "$(bank_stores)" = "$q_before" ] || problem "a bank or preset file was written"
  if [ "$host_status" = killed ]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -p
  fi
}

# r: one instance, its bank Load dialog up; the host's own message box over its frame, and from the
# host's timer inside the box's loop the editor closed (r) or the instance deleted (r2); the dialog
# is left as it is until the hand answers the box, then closes; the editor opened again (r) or a
# new instance made (r2), a drag in it heard.
dialog_scenarios input_r "--action-file action --watch-on-timer" r r2
title[r]="bank Load's dialog up, the host's own message box, the host closes the editor inside it, OK: the dialog goes after OK, the editor reopened, a drag heard"
title[r2]="bank Load's dialog up, the host's own message box, the host deletes the instance inside it, OK: the dialog goes after OK, a new instance's drag heard"
input_r() {
  local box bx by first=close again=open
  [ "$scenario" = r2 ] && first=delete again=new
  rm -f action action.tmp
  printf '%s' "$o_bytes" >session.cbf
  q_manager=() q_dialog=()
  load_dialog_of A || return
  q_before=$(bank_stores)
  host_action message
  if ! wait_for 10 has_window '^testhost$'; then
    import -window root "$scenario-$mode-$run-no-box.png"
    problem "the host's message box did not show ($scenario-$mode-$run-no-box.png)"
    return
  fi
  box=$(window_of '^testhost$')
  sleep 0.5
  host_does "$first A" || return
  sleep 1
  host_answers " inside its message box" || return
  stays A "while the host's message box ran above it"
  shown "$box" || problem "the host's message box closed with the editor"
  read -r bx by _ _ < <(window_rect "$box")
  xdotool mousemove "$((bx + 4))" "$((by + 4))" click 1 sleep 0.2 key Return
  wait_for 5 host_returned message || problem "the host's message box did not return within 5 s of OK"
  goes "${q_dialog[A]}" "the Open dialog, once its own loop ran again,"
  goes "${q_manager[A]}" "the closed editor's preset manager"
  host_answers " after OK" || return
  host_does "$again A" || return
  drag_heard A
  host_answers " at the end"
  not_spinning
}

# s: one instance, its bank Load dialog up; the host's own question owned by the thread's active
# window (the dialog), the editor closed before it (s) or from the host's timer inside its loop (s2);
# the question stays for the hand, which clicks Yes (odd runs) or No (even runs), and returns that
# click; then the dialog goes, the editor is opened again and a drag in it heard.
dialog_scenarios input_s "--action-file action --watch-on-timer" s s2
title[s]="bank Load's dialog up, the host closes the editor and asks Yes/No owned by the dialog: the question returns the hand's click, then the dialog goes, the editor reopened, a drag heard"
title[s2]="bank Load's dialog up, the host asks Yes/No owned by the dialog and closes the editor inside it: the question returns the hand's click, then the dialog goes, the editor reopened, a drag heard"
# answered: the button the host's question returned, as the host printed it (6 Yes, 7 No), if it did.
answered() {
  tr -d '\r' <"$log" | sed -n 's/^Host: ask returned at [0-9.]*, answered \([0-9]*\)$/\1/p' | tail -n 1
}
input_s() {
  local box owner label want code buttons bx by
  rm -f action action.tmp
  printf '%s' "$o_bytes" >session.cbf
  q_manager=() q_dialog=()
  load_dialog_of A || return
  q_before=$(bank_stores)
  # s: both in one turn of the host's timer, so that the dialog still stands when the host asks.
  if [ "$scenario" = s ]; then
    host_action "close A"$'\n'"ask"
  else
    host_action ask
  fi
  if ! wait_for 10 has_window '^testhost$'; then
    import -window root "$scenario-$mode-$run-no-box.png"
    problem "the host's question did not show ($scenario-$mode-$run-no-box.png)"
    return
  fi
  box=$(window_of '^testhost$')
  owner=$(tr -d '\r' <"$log" | sed -n 's/^Host: ask owned by "\(.*\)"$/\1/p' | tail -n 1)
  [ "$owner" = Open ] || problem "the host's question was owned by \"$owner\", not by the Open dialog"
  if [ "$scenario" = s2 ]; then
    sleep 0.5
    host_does "close A" || return
  elif ! wait_for 5 host_returned "close A"; then
    problem "the host's \"close A\" did not return"
    return
  fi
  sleep 1
  host_answers " inside its question" || return
  if ! shown "$box"; then
    import -window root "$scenario-$mode-$run-box.png"
    problem "the host's question closed before the hand answered it, answered $(answered)" \
      "($scenario-$mode-$run-box.png)"
  else
    stays A "while the host's question ran above it"
    label='&Yes' want=6
    [ $((run % 2)) = 0 ] && label='&No' want=7
    host_action buttons
    if ! wait_for 5 host_returned buttons; then
      problem "the host did not say where its question's buttons stand"
      return
    fi
    buttons=$(tr -d '\r' <"$log" | sed -n 's/^Host: buttons returned at [0-9.]*, //p' | tail -n 1)
    read -r bx by < <(tr ';' '\n' <<<"$buttons" | sed -n "s/^ *$label at \([0-9-]*\),\([0-9-]*\)\$/\1 \2/p")
    if [ -z "${bx:-}" ]; then
      problem "no $label button on the host's question: \"$buttons\""
      return
    fi
    run_info+="${run_info:+, }$label clicked"
    xdotool mousemove "$bx" "$by" sleep 0.2 click 1
    if ! wait_for 5 host_returned ask; then
      problem "the host's question did not return within 5 s of the click on $label"
      return
    fi
    code=$(answered)
    [ "$code" = "$want" ] || problem "the host's question returned ${code:-nothing}, not $want ($label), the button clicked"
  fi
  goes "${q_dialog[A]}" "the Open dialog, once its own loop ran again,"
  goes "${q_manager[A]}" "the closed editor's preset manager"
  host_answers " after the question" || return
  host_does "open A" || return
  drag_heard A
  host_answers " at the end"
  not_spinning
}

order=(a a2 a3 b b2 b3 c d d2 f g h i j k l m n o p q q2 q3 q4 q5 r r2 s s2)

# ---- Runs -------------------------------------------------------------------------------------

# outcome: what a run is compared by: each of the scenario's parameters' final normalised value
# and its counts of begin and end edits ("OGain 0.525000 1 1;...").
outcome() {
  local p out=""
  for p in ${params[$scenario]}; do
    out+="$p $(final "$p" | cut -d' ' -f1) $(edits "$p" | awk '{ print $2, $4 }');"
  done
  echo "$out"
}
# same_outcome A B: the same counts, and values no further apart than the scenario's tolerance.
same_outcome() {
  awk -v a="$1" -v b="$2" -v tol="${tolerance[$scenario]}" 'BEGIN {
    n = split(a, x, ";"); if (n != split(b, y, ";")) exit 1
    for (i = 1; i <= n; i++) {
      if (x[i] == "" && y[i] == "") continue
      split(x[i], p, " "); split(y[i], q, " ")
      if (p[1] != q[1] || p[3] != q[3] || p[4] != q[4] || p[2] == "" || q[2] == "") exit 1
      d = p[2] - q[2]; if (d < 0) d = -d; if (d > tol + 1e-7) exit 1
    }
  }'
}
# describe: a run's values and calls, for the failure lines.
describe() {
  local p out=""
  for p in ${params[$scenario]:-OGain}; do
    out+="$p $(final "$p") [$(edits "$p")] heard: $(heard "$p"); "
  done
  echo "${out}status $host_status"
}

# one_run SCENARIO MODE N: a run, its outcome in run_outcome, its problems in problems.
run_outcome=""
one_run() {
  scenario=$1 mode=$2 run=$3
  local options=() setting_list=() max
  read -r -a options <<<"${host_options[$scenario]:-}"
  [ "$mode" = pump ] && read -r -a options <<<"${host_options[$scenario]:-} ${pump_options[$scenario]}"
  read -r -a setting_list <<<"${settings[$scenario]}"
  run_outcome="" problems="" run_info=""
  if ! start_host "$scenario-$mode-$run.log" "${options[@]}" "${setting_list[@]}"; then
    stop_host
    return
  fi
  "${input_of[$scenario]}"
  max=${max_wait[$scenario]:-$((20 + ${quiet_ms[$scenario]} / 100))}
  quiet "${quiet_ms[$scenario]}" "$max" ||
    problem "the host still heard edit calls, or an edit without its end, $max s after the input"
  [ -n "${check_of[$scenario]:-}" ] && "${check_of[$scenario]}" "$mode"
  stop_host
  [ "$host_status" = 0 ] || problem "the host ended with status $host_status"
  [ -n "${check_after_of[$scenario]:-}" ] && "${check_after_of[$scenario]}" "$mode"
  run_outcome=$(outcome)
}

for scenario in "${order[@]}"; do
  case $chosen in "  " | *" $scenario "*) ;; *) continue ;; esac
  started=$SECONDS
  echo "== $scenario: ${title[$scenario]}"
  references=()
  step=""
  rm -f name-reference.png
  nopump_passed=0
  for n in $(seq 1 "$nopump_runs"); do
    one_run "$scenario" nopump "$n"
    if [ -n "$problems" ]; then
      fail "$scenario, no-pump run $n: $problems($(describe))"
    else
      nopump_passed=$((nopump_passed + 1))
    fi
    references+=("$run_outcome")
    echo "   no-pump run $n: $(describe)"
  done
  same_outcome "${references[0]}" "${references[-1]}" ||
    echo "   note: the no-pump runs differ among themselves by more than the tolerance"
  same=0 passed=0
  for n in $(seq 1 "$runs"); do
    one_run "$scenario" pump "$n"
    matches=""
    for r in "${references[@]}"; do same_outcome "$run_outcome" "$r" && matches=1; done
    [ -n "$matches" ] && same=$((same + 1))
    if [ -n "$matches" ] && [ -z "$problems" ]; then
      passed=$((passed + 1))
      [ -n "$run_info" ] && echo "   run $n: $run_info"
    else
      how="ended otherwise:"
      [ -n "$matches" ] && how="as without the pump, but:"
      echo "   run $n: $how $(describe)" \
        "${run_info:+; $run_info}${problems:+; $problems}"
    fi
  done
  nopump_count=""
  [ "$nopump_passed" = "$nopump_runs" ] ||
    nopump_count="; $nopump_passed of $nopump_runs no-pump runs passed their checks"
  echo "$scenario: $same of $runs runs ended as the no-pump run did," \
    "$passed of $runs passed every check$nopump_count ($((SECONDS - started)) s)"
  [ "$passed" = "$runs" ] || fail "$scenario: ${title[$scenario]}: $((runs - passed)) of $runs runs failed"
done

if [ $failures -gt 0 ]; then
  echo "editor-x-server-pump: $failures failed"
  exit 1
fi
echo "editor-x-server-pump: passed"
