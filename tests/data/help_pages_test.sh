#!/usr/bin/env bash
# The manual page and the completions made from the help of a tool with
# commands that quenvale-cli does not have yet: every command gets its
# section and is offered, each option's value and each argument is completed
# by its kind (.toml, .gif, a behaviour script, the views), and the help's
# layout is read right where a term fills its column.
#
#   help_pages_test.sh PYTHON DATA-FOLDER
set -euo pipefail

python=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/fake_tool.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "help pages test: $*" >&2
    failed=1
}
# shellcheck source=tests/data/help_checks.sh
source "$here/help_checks.sh"

"$python" "$data/make_man.py" "$tool" --date 2026-01-01 -o "$work/fake-tool.1"
"$python" "$data/make_completion.py" "$tool" --bash "$work/fake-tool" --zsh "$work/_fake-tool"

# The page: one section per command, each option with its own description.
page=$work/page.txt
MANWIDTH=100 LC_ALL=C man --warnings=all -l "$work/fake-tool.1" >"$page" 2>"$work/page.err"
[ ! -s "$work/page.err" ] || fail "man warns: $(cat "$work/page.err")"
for title in "FAKE-TOOL SWEEP" "FAKE-TOOL RECORD" "EXIT STATUS"; do
    [ -n "$(help_section "$page" "$title")" ] || fail "no section $title"
done
# The tag of a term one short of the column stands alone, its text below it.
grep -qx "       --results-folder RESULT-DIR" "$page" ||
    fail "the term that fills its column is not read apart from its text"
grep -qx "              Where the results go" "$page" ||
    fail "the text of the term that fills its column is lost"
# The text of a term too long for the column is on the next line of the help.
help_section "$page" "FAKE-TOOL RECORD" | grep -A1 -- "--view meters|brain|terrain|map" |
    grep -q "The view to record" || fail "the text of a long term is lost"
help_section "$page" "FAKE-TOOL SWEEP" | grep -q -- "--help" &&
    fail "a command's section repeats --help"
for status in 0 1 2; do
    help_section "$page" "EXIT STATUS" | grep -q "^       $status  " ||
        fail "no exit status $status"
done
grep -q "^       fake-tool - sweeps and records worlds$" "$page" || fail "the NAME line"

# The bash completion, on the files of every kind.
mkdir -p "$work/files/folder"
(cd "$work/files" && touch a.qvs b.qs c.csv d.png e.gif f.toml g.txt)
offers() {
    completion_offers "$work/files" "$work/fake-tool" fake-tool "$@"
}
check_offers "record sweep " ""
check_offers "record sweep " --threads 4 ""
check_offers "" --threads ""
check_offers "--help --threads --version -h " -
check_offers "f.toml folder " sweep ""
check_offers "f.toml folder " --threads 2 sweep ""
check_offers "b.qs folder " sweep --behaviour ""
check_offers "folder " sweep --results-folder ""
check_offers "--behaviour --help --results-folder -h " sweep a.toml -
check_offers "a.qvs folder " record ""
check_offers "e.gif folder " record a.qvs -o ""
check_offers "e.gif folder " record --output ""
check_offers "brain map meters terrain " record --view ""
check_offers "" record --frames ""
check_offers "--frames --help --loop --output --view -h -o " record a.qvs --frames 3 ""
check_offers "" unknown ""

# The zsh completion is a function zsh reads.
zsh -n "$work/_fake-tool" || fail "the zsh completion does not parse"
for word in sweep record "_files -g \"\\*.toml(-.)\"" "_files -g \"\\*.gif(-.)\"" \
    "(meters brain terrain map)"; do
    grep -qF -- "${word//\\/}" "$work/_fake-tool" || fail "the zsh completion lacks $word"
done

[ $failed -eq 0 ] || exit 1
echo "help pages: a section and completions for each command of the stand-in tool"
