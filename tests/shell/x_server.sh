# Sourced by the desktop tests that need a display: x_server_start NAME
# SCREEN checks the tools it is given after the screen size, makes a work
# folder ($work), starts a virtual X server on a free display and points
# DISPLAY at it; the trap it sets kills the server, and the program in
# $program_pid if one was started, by their process ids and removes $work.

work=""
xvfb_pid=""
program_pid=""

x_server_finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$work" ] && rm -rf "$work"
}

x_server_start() {
    local name=$1 screen=$2 tool
    shift 2
    for tool in Xvfb "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$name: $tool is missing (scripts/install-deps installs it)" >&2
            exit 1
        fi
    done
    work=$(mktemp -d)
    trap x_server_finish EXIT
    # The server picks a free display number and writes it to the file.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number=""
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    number=$(tr -d '[:space:]' <"$work/display")
    if [ -z "$number" ]; then
        echo "$name: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$number
    export XDG_RUNTIME_DIR=$work
    unset QT_QPA_PLATFORM
}

# Ends the test NAME, with the program's log, if the program is no longer
# running.
x_program_alive() {
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "$1: the program ended early" >&2
        cat "$work/program.log" >&2
        exit 1
    fi
}

# How many colours the screenshot SHOT shows within the window titled TITLE,
# or within only its last ROWS rows when ROWS is given.
x_window_colours() {
    local shot=$1 title=$2 rows=${3:-0} geometry
    geometry=$(xwininfo -name "$title" | awk -v rows="$rows" '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {if (rows > 0) {y += h - rows; h = rows}; print w "x" h "+" x "+" y}')
    echo "$geometry $(convert "$shot" -crop "$geometry" +repage -format '%k' info:)"
}
