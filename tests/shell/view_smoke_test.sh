#!/usr/bin/env bash
# Starts the real program on a virtual X server, opens the Inspector and the
# Population window from the View menu with the keys, lets the run go on for
# a few seconds and takes a screenshot, which stays in the artefact folder.
# Each of the two windows must show more than one flat colour.
set -euo pipefail

program=$1
artefacts=$2
mkdir -p "$artefacts"
shot=$artefacts/view_windows.png

source "$(dirname "$0")/x_server.sh"
x_server_start "view smoke test" 1080x800x24 xwininfo xdotool import convert

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
meters=""
for _ in $(seq 100); do
    meters=$(xdotool search --name '^Quenvale : Meters$' 2>/dev/null | head -1) && [ -n "$meters" ] && break
    sleep 0.1
done
if [ -z "$meters" ]; then
    echo "view smoke test: the Meters window did not appear" >&2
    cat "$work/program.log" >&2
    exit 1
fi
# Alt+V opens the View menu; I and P choose its first two items. A busy
# machine may take the keys before the menu is up: until its window shows,
# each is tried again, for ten seconds at most.
shown() {
    xwininfo -name "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}
for pair in i:Inspector p:Population; do
    item=${pair%%:*} title=${pair#*:}
    for _ in $(seq 20); do
        xdotool windowfocus --sync "$meters"
        xdotool key --window "$meters" alt+v
        sleep 0.2
        xdotool key "$item"
        for _ in $(seq 5); do
            shown "$title" && break 2
            sleep 0.1
        done
        # The menu may still be open without its item chosen.
        xdotool key Escape
    done
done
# The run goes on for a few seconds, so the chart has a curve to show.
sleep 4
x_program_alive "view smoke test"

import -window root "$shot"
echo "screenshot: $shot"

failed=0
for title in Inspector Population; do
    if ! shown "$title"; then
        echo "view smoke test: the $title window is not shown" >&2
        failed=1
        continue
    fi
    read -r geometry colours < <(x_window_colours "$shot" "$title")
    echo "$title: $geometry shows $colours colours"
    if [ "$colours" -lt 8 ]; then
        echo "view smoke test: the $title window shows too little ($colours colours)" >&2
        failed=1
    fi
done
exit $failed
