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
