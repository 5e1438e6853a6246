#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a user would, and checks what
# a desktop, a shell and a reader find there with no step after the install:
# the programs, the desktop entry and its icons, the metadata, the file type
# of .qvs (also renamed), the manual pages with a section for every command,
# the completions of every command and option that --help lists, the
# documents and examples. A staged install (DESTDIR) leaves the system's
# caches alone.
set -euo pipefail

build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

failed=0
fail() {
    echo "install test: $*" >&2
    failed=1
}
# shellcheck source=tests/data/help_checks.sh
source "$source_dir/tests/data/help_checks.sh"
need() {
    [ -e "$prefix/$1" ] || fail "$1 is not installed"
}
for tool in man appstreamcli desktop-file-validate xdg-mime mimetype gio identify zsh; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
[ -f /usr/share/bash-completion/bash_completion ] ||
    fail "bash-completion is missing (scripts/install-deps installs it)"
[ $failed -eq 0 ] || exit 1

cli=$prefix/bin/quenvale-cli
need bin/quenvale
need bin/quenvale-cli
need share/applications/quenvale.desktop
need share/icons/hicolor/scalable/apps/quenvale.svg
need share/mime/packages/quenvale.xml
need share/man/man1/quenvale.1
need share/man/man1/quenvale-cli.1
need share/bash-completion/completions/quenvale-cli
need share/zsh/site-functions/_quenvale-cli
need share/doc/quenvale/README.md
need share/doc/quenvale/LICENSE
need share/doc/quenvale/CHANGELOG.md
for file in "$source_dir"/docs/* "$source_dir"/examples/*.qs; do
    need "share/doc/quenvale/${file#"$source_dir"/}"
done
[ $failed -eq 0 ] || exit 1

# The Python package, where the system's Python looks for the prefix's
# packages, gives the installed tool's bytes.
if [ -d "$build/python/quenvale" ]; then
    module=$(find "$prefix/lib" -name '_quenvale*.so' -print -quit)
    if [ -z "$module" ]; then
        fail "the Python package is not installed"
    else
        site=$(dirname "$(dirname "$module")")
        "$cli" new --seed 3 -o "$work/tool.qvs"
        PYTHONPATH=$site /usr/bin/python3 -c '
import sys, quenvale
assert quenvale.__file__.startswith(sys.argv[1]), quenvale.__file__
quenvale.World.new(seed=3).save(sys.argv[2])' "$site" "$work/py.qvs" ||
            fail "the installed Python package does not import or save"
        cmp -s "$work/tool.qvs" "$work/py.qvs" ||
            fail "the installed Python package saves other bytes than the tool"
        for typed in py.typed _quenvale.pyi; do
            [ -f "$site/quenvale/$typed" ] || fail "the Python package is installed without $typed"
        done
    fi
fi
[ $failed -eq 0 ] || exit 1

# The desktop entry, and the icons at every size of the hicolor theme.
entry=$prefix/share/applications/quenvale.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=quenvale %f' "$entry" || fail "the entry does not pass the file"
grep -qx 'Icon=quenvale' "$entry" || fail "the entry names another icon"
type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$entry")
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/quenvale.png
    if [ ! -f "$icon" ]; then
        fail "no $size x $size icon"
    elif [ "$(identify -format '%m %wx%h' "$icon")" != "PNG ${size}x$size" ]; then
        fail "the $size x $size icon is $(identify -format '%m %wx%h' "$icon")"
    fi
done

# The metadata, alone and against the installed entry and icons; its release
# is the programs' version.
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml')
[ "$(echo "$metainfo" | wc -l)" -eq 1 ] || fail "not one metainfo file: $metainfo"
appstreamcli validate --no-net "$metainfo" >"$work/validate.log" ||
    { cat "$work/validate.log" >&2; fail "the metainfo does not validate"; }
appstreamcli validate-tree --no-net "$prefix" >"$work/validate.log" ||
    { cat "$work/validate.log" >&2; fail "the installed tree does not validate"; }
version=$("$prefix/bin/quenvale" --version)
grep -q "<release version=\"${version#quenvale }\"" "$metainfo" ||
    fail "the metainfo's release is not $version"
# The license the metadata names is the one installed beside the documents.
grep -q "<project_license>Apache-2.0</project_license>" "$metainfo" ||
    fail "the metainfo's license is not Apache-2.0"
head -n 3 "$prefix/share/doc/quenvale/LICENSE" | grep -q "Apache License" ||
    fail "the installed LICENSE is not the Apache License"

# The file type, as a desktop's file manager and xdg-mime ask for it (the
# generic way through mimetype, and GNOME's through gio), straight after the
# install: by the extension, and by the first bytes when the name says nothing.
mkdir -p "$work/files" "$work/home/data" "$work/home/config"
"$cli" new --seed 7 -o "$work/files/world.qvs"
cp "$work/files/world.qvs" "$work/files/world"
tr -d '\r' <"$work/files/world.qvs" >"$work/files/world-lf"
printf '/* C source */\nint main(void) { return 0; }\n' >"$work/files/source"
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_DATA_DIRS=$prefix/share:/usr/share
for desktop in generic GNOME; do
    for file in world.qvs world world-lf source; do
        answer=$(cd "$work/files" && env -u DESKTOP_SESSION -u KDE_FULL_SESSION \
            -u GNOME_DESKTOP_SESSION_ID XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$file")
        expected=$type
        [ "$file" = source ] && expected=text/x-csrc
        [ "$answer" = "$expected" ] ||
            fail "xdg-mime ($desktop) takes $file for $answer, not $expected"
    done
done
default=$(LC_ALL=C PATH=$prefix/bin:$PATH gio mime "$type" | sed -n 's/^Default application.*: //p')
[ "$default" = quenvale.desktop ] || fail "the desktop opens $type with '$default'"

# The manual pages render without a warning; quenvale-cli(1) has a section
# for every command its --help lists, naming every option of the command.
for page in quenvale quenvale-cli; do
    file=$prefix/share/man/man1/$page.1
    if ! MANWIDTH=100 LC_ALL=C man --warnings=all -l "$file" >"$work/$page.txt" 2>"$work/$page.err" ||
        [ -s "$work/$page.err" ]; then
        cat "$work/$page.err" >&2
        fail "man -l $page.1 warns or fails"
    fi
    for title in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
        grep -qx "$title" "$work/$page.txt" || fail "$page(1) has no $title section"
    done
done
grep -q "^ *--version" "$work/quenvale.txt" || fail "quenvale(1) does not give --version"
# Installed elsewhere than the build's prefix, the pages name the documents
# and examples where they are.
grep -q "$prefix/share/doc/quenvale/examples/" "$work/quenvale-cli.txt" ||
    fail "quenvale-cli(1) does not name the examples under $prefix"
if grep -q "/usr/local/share/doc" "$prefix"/share/man/man1/*.1; then
    fail "a manual page names the build's default prefix, not $prefix"
fi
# One entry per exit status.
status=$(help_section "$work/quenvale-cli.txt" "EXIT STATUS")
for code in 0 1 2 3 130 143 129; do
    grep -Eq "^ {7}$code\b" <<<"$status" || fail "EXIT STATUS has no entry of its own for $code"
done

# The commands and options of a help text, read here without the generator.
commands_of() {
    "$cli" --help | awk '/^Subcommands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }'
}
options_of() {
    "$cli" "$@" --help | awk '/^Options:/ { on = 1; next } /^$/ { on = 0 }
        on && /^  -/ { n = split($1, names, ","); for (k = 1; k <= n; k++) print names[k] }'
}
commands=$(commands_of)
[ -n "$commands" ] || fail "quenvale-cli --help lists no commands"
for command in $commands; do
    title="QUENVALE-CLI ${command^^}"
    section=$(help_section "$work/quenvale-cli.txt" "$title")
    if [ -z "$section" ]; then
        fail "quenvale-cli(1) has no section $title"
        continue
    fi
    for option in $(options_of "$command"); do
        [ "$option" = -h ] || [ "$option" = --help ] && continue
        grep -q -- "$option\b" <<<"$section" || fail "$title does not give $option"
    done
done

# Bash finds the completion in the prefix as it finds any other, and offers
# every command and option that --help lists, the views, and files by kind.
offers() {
    completion_offers "$work/files" "" quenvale-cli "$@"
}
# Words sorted and on one line, as offers prints them.
words() {
    printf '%s\n' "$@" | sort | tr '\n' ' '
}
(cd "$work/files" && rm -f ./* && mkdir -p folder &&
    touch a.qvs b.qs c.csv d.png e.gif f.toml g.txt)
# shellcheck disable=SC2086
[ "$(offers "")" = "$(words $commands)" ] ||
    fail "completion offers '$(offers "")' for a command, not '$(echo $commands)'"
for command in $commands; do
    # shellcheck disable=SC2046
    expected=$(words $(options_of "$command"))
    [ "$(offers "$command" -)" = "$expected" ] ||
        fail "completion offers '$(offers "$command" -)' for '$command -', not '$expected'"
done
check_offers "$(words all brain map meters terrain)" render --view ""
check_offers "map meters " render --view = m
check_offers "a.qvs folder " run ""
check_offers "a.qvs folder " check x.qs --world ""
check_offers "b.qs folder " run a.qvs --script ""
check_offers "c.csv folder " run a.qvs --stats ""
check_offers "b.qs folder " check ""
check_offers "b.qs folder " compile ""
check_offers "d.png folder " render a.qvs --cycles 5 -o ""
check_offers "" new --seed ""
check_offers "$(words 3538944 4718592 6291456)" run a.qvs --arena ""
check_offers "--cycles " run a.qvs --cy

# Zsh, on a terminal, lists the commands and the views.
cat >"$work/complete.zsh" <<'EOF'
zmodload zsh/zpty
zpty -b shell zsh -f -i
zpty -w shell "PS1=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; print READY\$((6*7))"
zpty -r shell started '*READY42*'
shift
for line in "$@"; do
    # Tab lists the matches; the command after it marks the end of the list.
    zpty -w -n shell "$line"$'\t'$'\x15'$'print -r -- END$((6*7))\n'
    zpty -r shell listing '*END42*'
    print -r -- "=== $line"
    # Each control sequence of the terminal as a line end.
    print -r -- "$listing" | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[A-Za-z]/\n/g'
done
zpty -d shell
EOF
(cd "$work/files" && timeout 60 zsh -f "$work/complete.zsh" "$prefix/share/zsh/site-functions" \
    "quenvale-cli " "quenvale-cli render --view " "quenvale-cli run ") >"$work/zsh.txt" 2>&1 ||
    fail "zsh did not complete (see below)"
zsh_offers() {
    awk -v line="=== $1" '$0 == line { on = 1; next } /^=== / { on = 0 } on' "$work/zsh.txt"
}
for command in $commands; do
    zsh_offers "quenvale-cli " | grep -q "$command  *-- " || fail "zsh does not offer $command"
done
for view in meters brain terrain map; do
    zsh_offers "quenvale-cli render --view " | grep -qw "$view" || fail "zsh does not offer $view"
done
zsh_offers "quenvale-cli run " | grep -qw "a.qvs" || fail "zsh does not offer a.qvs for run"
zsh_offers "quenvale-cli run " | grep -qw "b.qs" && fail "zsh offers b.qs for run"
[ $failed -eq 0 ] || { cat "$work/zsh.txt" >&2; exit 1; }

# A staged install for a package: every file under DESTDIR, and no cache made
# there or in the prefix it is staged for, since the package's triggers make
# them. The prefix here is a scratch one whose folders exist already.
stage=$work/stage
target=$work/target
mkdir -p "$target/share/mime/packages" "$target/share/applications"
DESTDIR=$stage cmake --install "$build" --prefix "$target" >"$work/stage.log"
for file in share/mime/packages/quenvale.xml share/man/man1/quenvale-cli.1 bin/quenvale-cli; do
    [ -f "$stage$target/$file" ] || fail "DESTDIR: $file is not staged"
done
for root in "$stage$target" "$target"; do
    [ ! -e "$root/share/mime/mime.cache" ] || fail "DESTDIR: a MIME database was made in $root"
    [ ! -e "$root/share/applications/mimeinfo.cache" ] || fail "DESTDIR: entries indexed in $root"
done

[ $failed -eq 0 ] || exit 1
echo "installed: both programs, the entry for $type (*.qvs and by content) with its icons" \
    "and metadata, the manual pages and completions of: $(echo $commands)"
