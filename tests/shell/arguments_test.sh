#!/usr/bin/env bash
# The arguments of the desktop program and of the headless demonstration:
# --help and --version answer at once, with no display and no window, and a
# mistyped argument is a usage error rather than a file to open.
#
#   arguments_test.sh VERSION QUENVALE [QUENVALE-DEMO]
set -euo pipefail

version=$1
quenvale=$2
demo=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work

failed=0
# expect STATUS OUT ERR DISPLAY PROGRAM ARGUMENT...: runs the program with
# no display at all or on Qt's offscreen platform; the status must be
# STATUS, standard output begin with OUT and standard error hold ERR (or
# be empty when ERR is).
expect() {
    local status=$1 out=$2 err=$3 display=$4
    shift 4
    local -a environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
    [ "$display" = offscreen ] && environment+=(QT_QPA_PLATFORM=offscreen)
    local got=0
    # A program that opened its windows would still be running at the limit.
    timeout 20 "${environment[@]}" "$@" >"$work/out" 2>"$work/err" || got=$?
    local what="${*##*/} (${display})"
    if [ "$got" != "$status" ]; then
        echo "arguments test: $what exited with $got, not $status" >&2
        cat "$work/err" >&2
        failed=1
    elif [[ "$(cat "$work/out")" != "$out"* ]]; then
        echo "arguments test: $what printed '$(head -c 200 "$work/out")', not '$out'" >&2
        failed=1
    elif if [ -z "$err" ]; then [ -s "$work/err" ]; else ! grep -qF -- "$err" "$work/err"; fi; then
        echo "arguments test: $what said '$(cat "$work/err")', not '$err'" >&2
        failed=1
    fi
}

usage="Watches and steers a Quenvale simulation in four windows.
Usage: quenvale [OPTIONS] [IN]"
expect 0 "$usage" "" none "$quenvale" --help
expect 0 "$usage" "" none "$quenvale" -h
expect 0 "$usage" "" offscreen "$quenvale" world.qvs --help
expect 0 "quenvale $version" "" none "$quenvale" --version
expect 0 "quenvale $version" "" offscreen "$quenvale" --version
expect 1 "" "no display to open its windows on" none "$quenvale"
expect 2 "" "quenvale: unknown option '--hepl' (see 'quenvale --help')" offscreen "$quenvale" --hepl
expect 2 "" "unknown option '-x'" none "$quenvale" -platform offscreen -x
expect 2 "" "quenvale: one simulation file at most" offscreen "$quenvale" a.qvs b.qvs
# A usage error is told as one, display or not; Qt's own options pass, with
# their values, and only then is the display looked for.
expect 2 "" "quenvale: unknown option '--bogus' (see 'quenvale --help')" none "$quenvale" --bogus
expect 2 "" "unknown option '-x'" none "$quenvale" world.qvs -x
expect 2 "" "unknown option '-qmljsdebugger'" none "$quenvale" -qmljsdebugger
expect 2 "" "unknown option '-reverse=1'" none "$quenvale" -reverse=1
expect 2 "" "quenvale: option '-platform' needs a value" none "$quenvale" -platform
expect 2 "" "quenvale: one simulation file at most" none "$quenvale" a.qvs b.qvs
no_display="no display to open its windows on"
expect 1 "" "$no_display" none "$quenvale" -style fusion --reverse --stylesheet=a.qss world.qvs
expect 1 "" "$no_display" none "$quenvale" -qwindowtitle -x -qmljsdebugger=port:1 -- --bogus
expect 1 "" "$no_display" none "$quenvale" -
if [ -w /dev/full ]; then
    got=0
    env -u DISPLAY "$quenvale" --help >/dev/full 2>/dev/null || got=$?
    [ "$got" = 1 ] || { echo "arguments test: help to a full disk exited with $got" >&2; failed=1; }
fi

if [ -n "$demo" ]; then
    usage="Runs a Quenvale world for two days without a display"
    expect 0 "$usage" "" none "$demo" --help
    expect 0 "$usage" "" none "$demo" 7 -h
    expect 0 "quenvale-demo $version" "" none "$demo" --version
    expect 0 "Quenvale headless demonstration, seed 4294967295:" "" none "$demo" 4294967295
    for seed in abc 12x 4294967296 "" 0x10; do
        expect 2 "" "quenvale-demo: the seed is a whole number from 0 to 4294967295, not '$seed'" \
            none "$demo" "$seed"
    done
    expect 2 "" "quenvale-demo: unknown option '--seed'" none "$demo" --seed
    expect 2 "" "quenvale-demo: one seed at most, not also '2'" none "$demo" 1 2
fi

[ $failed -eq 0 ] || exit 1
echo "arguments: --help, --version and usage errors of quenvale${demo:+ and quenvale-demo}"
