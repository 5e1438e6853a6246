#!/usr/bin/env bash
# Starts the real program on a virtual X server, takes a screenshot after a
# few seconds and checks that each of the four windows shows something other
# than one flat colour. The screenshot stays in the artefact folder.
set -euo pipefail

program=$1
artefacts=$2
mkdir -p "$artefacts"
shot=$artefacts/four_windows.png

source "$(dirname "$0")/x_server.sh"
x_server_start "smoke test" 800x800x24 xwininfo import convert

# Its temporary files go to a folder of the test's own, to be looked at.
mkdir "$work/tmp"
TMPDIR=$work/tmp "$program" >"$work/program.log" 2>&1 &
program_pid=$!
sleep 4
x_program_alive "smoke test"

import -window root "$shot"
echo "screenshot: $shot"

# Each client area (the Meters one below the menu bar) must show more than
# a flat colour: the frames and lines of the 1-bit views, the island's many
# colours in the 8-bit ones.
failed=0
check() {
    local title=$1 least=$2 geometry colours
    # Of the Meters window only its last 50 rows, under the menu bar.
    read -r geometry colours < <(x_window_colours "$shot" "$title" "$3")
    echo "$title: client $geometry shows $colours colours"
    if [ "$colours" -lt "$least" ]; then
        echo "smoke test: window \"$title\" shows too little ($colours colours, $least wanted)" >&2
        failed=1
    fi
}
check "Quenvale : Meters" 2 50
check "Brain" 2 0
check "Map" 16 0
check "Terrain" 16 0

# SIGTERM, as at the end of a session, ends the program as closing Meters
# does: exit status 0, and the folder it kept Qt's settings in is gone.
kill -TERM "$program_pid"
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "smoke test: the program did not end on SIGTERM" >&2
    failed=1
else
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    if [ "$status" -ne 0 ]; then
        echo "smoke test: SIGTERM ended the program with status $status" >&2
        cat "$work/program.log" >&2
        failed=1
    fi
    if [ -n "$(ls -A "$work/tmp")" ]; then
        echo "smoke test: the program left $(ls -A "$work/tmp") in its temporary folder" >&2
        failed=1
    fi
fi
exit $failed
