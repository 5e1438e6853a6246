# shellcheck shell=bash
# Sourced by the tests of the manual pages and the bash completions made from
# a tool's help. The sourcing script defines `fail MESSAGE`, which records a
# failure, and `offers WORD...`, which asks completion_offers about its tool.

# help_section PAGE TITLE: the lines of section TITLE, without the title, of
# a page that man rendered into the file PAGE.
help_section() {
    awk -v title="$2" '$0 == title { on = 1; next } /^[^ ]/ { on = 0 } on' "$1"
}

# completion_offers FOLDER COMPLETION TOOL WORD...: what bash's completion of
# TOOL offers in FOLDER for a command line of TOOL and the words, the last
# one being completed: sorted, on one line. COMPLETION is the file that
# defines it, or empty for the one bash-completion finds as it finds any
# installed command's.
completion_offers() {
    local folder=$1 completion=$2
    shift 2
    # shellcheck disable=SC2016 # expanded by the inner bash
    (cd "$folder" && bash -c '
        source /usr/share/bash-completion/bash_completion
        if [ -n "$0" ]; then
            source "$0"
        else
            __load_completion "$1" || { echo "no completion found for $1" >&2; exit 1; }
        fi
        function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_LINE=${COMP_LINE// = /=}
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' "$completion" "$@")
}

# check_offers EXPECTED WORD...: a failure unless offers gives EXPECTED.
check_offers() {
    local expected=$1
    shift
    [ "$(offers "$@")" = "$expected" ] ||
        fail "completion offers '$(offers "$@")' for '$*', not '$expected'"
}
