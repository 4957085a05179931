#!/usr/bin/env python3
"""Requests to Wine's server per frame of the editor, from a trace of the test host's idle run.

    QOR_WINEPREFIX=build/wineprefix-trace WINEDEBUG=+server cmake/wine-run.sh \\
        build/win64/Tools/TestHost/testhost.exe build/win64/Module/LYR-305.dll \\
        --idle 4 --idle-editor --idle-audio 2> trace.txt
    Tools/server-requests.py trace.txt [THREAD]

THREAD is the server's id of the thread that runs the editor (default 0024: the host's first
thread in a fresh prefix). A frame is a render pass that invalidated the window: a run of
redraw_window requests. The first and last 20 frames (opening and closing) are left out; the
requests between the remaining frames are counted by name and divided by their number.
"""
import collections
import re
import sys


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    thread = sys.argv[2] if len(sys.argv) > 2 else "0024"
    request = re.compile(r"^([0-9a-f]{4}): ([a-z_]+)\(")
    names = []
    with open(sys.argv[1], errors="replace") as trace:
        for line in trace:
            match = request.match(line)
            # Replies read "name() = ..."; requests carry their arguments.
            if match and match.group(1) == thread and not line.startswith(match.group(0) + ")"):
                names.append(match.group(2))
    frames = [i for i, name in enumerate(names) if name == "redraw_window" and (i == 0 or names[i - 1] != name)]
    if len(frames) < 60:
        print(f"only {len(frames)} frames with invalidations in the trace of thread {thread}")
        return 1
    first, last = frames[20], frames[-20]
    count = len(frames) - 40
    totals = collections.Counter(names[first:last])
    print(f"thread {thread}: {count} frames, {sum(totals.values()) / count:.1f} requests a frame")
    for name, n in totals.most_common():
        print(f"  {name:<24} {n / count:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
