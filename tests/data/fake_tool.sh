#!/usr/bin/env bash
# A stand-in for a command-line tool with commands that quenvale-cli does not
# have yet, printing its help in the layout of CLI11: a term padded to 28
# columns, or alone on its line when it is longer.
entry() {
    if [ ${#1} -ge 28 ]; then
        printf '  %s\n%30s%s\n' "$1" "" "$2"
    else
        printf '  %-28s%s\n' "$1" "$2"
    fi
}
footer() {
    printf '\nExit status: 0 on success, 1 when a file cannot be read, 2 for a usage error.\n\n'
}
case "$*" in
--version) echo "fake-tool 1.2" ;;
--help)
    echo "Sweeps and records worlds."
    echo "Usage: fake-tool [OPTIONS] SUBCOMMAND"
    echo
    echo "Options:"
    entry "-h,--help" "Print this help message and exit"
    entry "--version" "Display program version information and exit"
    entry "--threads N" "Worker threads for every command"
    echo
    echo "Subcommands:"
    entry "sweep" "Run a grid of worlds from a configuration."
    entry "record" "Run a world and record a view as an animation."
    footer
    ;;
"sweep --help")
    echo "Run a grid of worlds from a configuration."
    echo "Usage: fake-tool sweep [OPTIONS] CONFIG"
    echo
    echo "Positionals:"
    entry "CONFIG CONFIG.toml" "The grid to run"
    echo
    echo "Options:"
    entry "-h,--help" "Print this help message and exit"
    entry "--behaviour BEHAVIOUR" "A behaviour script for every world"
    # 27 characters: CLI11 leaves one space before the description.
    entry "--results-folder RESULT-DIR" "Where the results go"
    footer
    ;;
"record --help")
    echo "Run a world and record a view as an animation."
    echo "Usage: fake-tool record [OPTIONS] IN"
    echo
    echo "Positionals:"
    entry "IN IN.qvs" "Simulation file to read"
    echo
    echo "Options:"
    entry "-h,--help" "Print this help message and exit"
    entry "--view meters|brain|terrain|map" "The view to record"
    entry "--frames N" "Frames to record, one a cycle"
    entry "--loop" "Make the animation loop"
    entry "-o,--output OUT.gif" "Animation to write"
    footer
    ;;
*)
    echo "fake-tool: unknown arguments: $*" >&2
    exit 2
    ;;
esac
