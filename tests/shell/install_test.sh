#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a desktop would
# find the program: both programs, a valid desktop entry that opens .qvs
# files with the program, its icon, and the file type of .qvs.
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
need() {
    if [ ! -e "$prefix/$1" ]; then
        echo "install test: $1 is not installed" >&2
        failed=1
    fi
}
need bin/quenvale
need bin/quenvale-cli
need share/applications/quenvale.desktop
need share/icons/hicolor/scalable/apps/quenvale.svg
need share/mime/packages/quenvale.xml
[ $failed -eq 0 ] || exit 1

entry=$prefix/share/applications/quenvale.desktop
desktop-file-validate "$entry"
grep -qx 'Exec=quenvale %f' "$entry" || { echo "install test: the entry does not pass the file" >&2; exit 1; }
grep -qx 'Icon=quenvale' "$entry" || { echo "install test: the entry names another icon" >&2; exit 1; }
type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$entry")

update-mime-database "$prefix/share/mime" 2>/dev/null
if ! grep -qx "[0-9]*:$type:\*\.qvs" "$prefix/share/mime/globs2"; then
    echo "install test: *.qvs is not of the type $type that the entry opens" >&2
    exit 1
fi
echo "installed: both programs, the entry for $type (*.qvs) and the icon"
