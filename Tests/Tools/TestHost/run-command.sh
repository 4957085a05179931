#!/usr/bin/env bash
# The run command as a user meets it: Tools/run-plugin.sh --native over the test vehicle, from the
# folder of the input files (so their names are relative paths), a table of command lines with the
# exit status and a piece of the message each must give, then the processed files' shape.
#
#   run-command.sh ROOT TREE    (ROOT: the checkout; TREE: the native build tree)
set -uo pipefail
root=$1
tree=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wavs=$root/Tests/Fuzz/Regressions/wav # the WAV parser's regression inputs: a mono and a 6-channel file
failures=0

# run STATUS TEXT ARGUMENTS...: runs the command; its status must be STATUS and its output hold TEXT.
run() {
  local want=$1 text=$2
  shift 2
  local output status
  output=$(cd "$wavs" && "$root/Tools/run-plugin.sh" --native --tree "$tree" --seconds 0.25 \
             --out "$work/out.wav" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$output" ||
     grep -qE "AddressSanitizer|runtime error" <<<"$output"; then
    echo "FAILED: $* gave status $status (expected $want and \"$text\"):"
    printf '%s\n' "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

# shape CHANNELS FRAMES: the last processed file is 32-bit float with that many channels and frames.
shape() {
  local channels size
  channels=$(od -An -tu2 -j22 -N2 "$work/out.wav" | tr -d ' ')
  size=$(stat -c %s "$work/out.wav")
  if [ "$channels" != "$1" ] || [ "$size" -ne $((44 + $1 * $2 * 4)) ]; then
    echo "FAILED: the processed file has $channels channels and $size bytes (expected $1 channels of $2 frames)"
    failures=$((failures + 1))
  fi
}

# Where every stage is off the output is the input: the latency taken off the front, the tail run
# out, the input's channels and length (0.25 s of the built-in signal: 11025 frames).
run 0 "Output - input: ch1 peak -inf dBFS ch2 peak -inf dBFS" PhEnab=Off
shape 2 11025
run 0 "correlation 1.0000" DlyEnab=On DelayL=0.5
# A mono file, by a relative path, feeds both inputs and comes back mono.
run 0 "Output - input: ch1 peak -inf dBFS" mono-pcm16.wav
shape 1 4410
run 0 "  PhInvL   On" mono-pcm16.wav PhInvL=On
shape 1 4410
# --raw: every output as the effect gave it, latency included.
run 0 "ch4 -inf dBFS" --raw
shape 4 11025
# Names and switch texts in any case.
run 0 "  DlyEnab  On" dlyenab=ON DELAYR=-20
# Refused before anything is processed, naming what would be taken.
run 1 "it takes files of 1 to 4 channels" six-channels-pcm16.wav
run 2 "cannot open" missing.wav
run 2 "DelayR takes a number from -20.000 to 20.000 ms; 20.5 is outside" DelayR=20.5
run 2 "OGain takes a number from -12.0 to 12.0 dB; \"-inf\" is not a number" OGain=-inf
run 2 "\"0.5ms\" is not a number" DelayL=0.5ms
# A number as a user types it: a leading '+', blanks around it, an exponent; the value the run
# shows is the number typed, never the default in its place.
run 0 "  DelayR   0.500 ms" DlyEnab=On DelayR=+0.5
run 0 "  DelayR   0.500 ms" DlyEnab=On "DelayR= 0.5"
run 0 "  DelayR   0.500 ms" DlyEnab=On "DelayR=0.5 "
run 0 "  DelayR   0.500 ms" DlyEnab=On DelayR=5e-1
run 0 "  DelayR   -2.500 ms" DlyEnab=On DelayR=-25E-1
run 0 "  DelayR   12.000 ms" DlyEnab=On DelayR=+1.2e+1
run 0 "  OGain    -3.5 dB" OGain=-3.50
run 2 "\"abc\" is not a number" DelayR=abc
run 2 "\"0x1p-1\" is not a number" DelayR=0x1p-1
run 2 "\"5e\" is not a number" DelayR=5e
run 2 "\"+\" is not a number" DelayR=+
run 2 "\"nan\" is not a number" DelayR=nan
run 2 "\"1.2.3\" is not a number" DelayR=1.2.3
run 2 "no parameter named Delay; the parameters are Bypass, FMono," Delay=1
run 2 "PhEnab takes Off or On; \"Maybe\" is none of them" PhEnab=Maybe
run 2 "not NAME=VALUE: DelayL" DelayL
run 2 "unknown option --bogus" --bogus
run 1 "answered its version query (audioMasterVersion) with 0" --host-version 0
# The editor opened and closed twice in a row, each time's steps printed (what they cost is not judged).
run 0 "Editor open 2: frame" --editor-opens 2
# Option values are whole numbers or finite numbers, nothing else.
run 2 "--editor takes a number, not \"abc\"" --editor abc
run 2 "--block takes a number, not \"512.5\"" --block 512.5
run 2 "--editor-opens takes a number, not \"1.5\"" --editor-opens 1.5
run 2 "the editor's opens must not be negative" --editor-opens -1
run 2 "--rate takes a number, not \"44100x\"" --rate 44100x
run 2 "--seconds takes a number, not \"inf\"" --seconds inf
run 2 "--host-version takes a number, not \"99999999999\"" --host-version 99999999999
run 2 "--pump-end takes a number, not \"0.5\"" --pump-end 0.5
# A host that pumps inside its calls, or stops on a file, plays live.
run 2 "--pump-end and --close-in-begin need --live" --pump-begin 60
run 2 "need --live" --editor 1 --stop-file stop
run 2 "--watch-on-timer, --reopen-file, --second-instance and --action-file need --live" --editor 1 --watch-on-timer
run 2 "--watch-on-timer, --reopen-file, --second-instance and --action-file need --live" --editor 1 --reopen-file reopen
run 2 "--watch-on-timer, --reopen-file, --second-instance and --action-file need --live" --editor 1 --second-instance
run 2 "--watch-on-timer, --reopen-file, --second-instance and --action-file need --live" --editor 1 --action-file act
# An option that takes a value, given last without one.
run 2 "--tree needs a value" --tree

[ "$failures" -eq 0 ] && echo "every command line behaved" || echo "$failures failed"
exit $((failures > 0))
