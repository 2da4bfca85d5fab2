#!/bin/bash
# The manuals as built and as packaged: Quenrith.chm and Languages/Deutsch.chm of both Windows
# builds and of the release zip list every file of their projects (chmls), hold a pop-up text for
# every help context id of the dialog templates compiled into the library and the German module,
# and have no broken link between their pages. (What the plugin hands to HTML Help is tested in
# tests/win/html_help_test.cpp.)
#   tests/wine/help_test.sh [ZIP]     (default build/package/Quenrith.zip)
set -uo pipefail
cd "$(dirname "$0")/../.."
suite=help
. tests/wine/lib.sh
zip=${1:-build/package/Quenrith.zip}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The decimal value of every HID_ name the source templates use, from the headers that define them.
source_ids() {
    grep -o 'HID_[A-Z0-9_]*' settings/dialogs.rc | sort -u | while read -r name; do
        sed -n "s/^#define $name \([0-9][0-9]*\).*/\1/p" ui/control_ids.h engine/property_ids.h
    done | sort -un | tr '\n' ' '
}

# The help ids of the controls of a library's built dialog templates (the last field of a DIALOGEX
# control line, after its extended style).
template_ids() { # LIBRARY
    x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null | sed -n '/ DIALOGEX /,/^END/p' |
        sed -n 's/.*, 0x[0-9a-fA-F]*, \([0-9][0-9]*\)$/\1/p' | grep -v '^0$' | sort -un | tr '\n' ' ' 
}

# check_manual CHM LANG_FOLDER IDS WHAT
check_manual() {
    local chm=$1 source=$2 ids=$3 what=$4
    if [ ! -f "$chm" ]; then fail "$what: $chm is missing"; return; fi
    local listing
    listing=$(chmls -n list "$chm" 2>/dev/null)
    local project
    project=$(ls "$source"/*.hhp)
    # Every file of the project's [FILES], and its contents and index.
    local files
    files=$(sed -n '/^\[FILES\]/,/^\[/{/^\[/d;/^$/d;p}' "$project" | tr -d '\r'
            sed -n 's/^\(Contents\|Index\) file=//p' "$project" | tr -d '\r')
    for f in $files; do expect_line "$listing" "/$f" "$what: chmls lists /$f"; done
    local out=$work/$(echo "$what" | tr -c 'A-Za-z0-9\n' _)
    mkdir -p "$out"
    chmls extractall "$chm" "$out" >/dev/null 2>&1
    # A text for every context id: ".topic N" followed by a line of text.
    local popups=$out/popups.txt
    if [ ! -s "$popups" ]; then fail "$what: no popups.txt"; return; fi
    for id in $ids; do
        local text
        text=$(tr -d '\r' < "$popups" | awk -v id="$id" '$0 == ".topic " id { getline; print; exit }')
        if [ -n "$text" ]; then pass; else fail "$what: no pop-up text for context id $id"; fi
    done
    local broken
    if broken=$(python3 tests/wine/check_help_links.py "$out"); then pass; else fail "$what: broken links:"; echo "$broken" | sed 's/^/    /' >&2; fi
}

expected=$(source_ids)
[ "$(echo "$expected" | wc -w)" -gt 0 ] || fail "no help ids found in settings/dialogs.rc"
for b in win32 win64; do
    english=$(template_ids "build/$b/Quenrith.dll")
    german=$(template_ids "build/$b/Languages/Deutsch.dll")
    # The ids read from the built templates are those the source names, in both modules.
    expect_eq "$english" "$expected" "$b: help ids of the library's templates"
    expect_eq "$german" "$expected" "$b: help ids of the German module's templates"
    check_manual "build/$b/Quenrith.chm" help/en "$english" "$b Quenrith.chm"
    check_manual "build/$b/Languages/Deutsch.chm" help/de "$german" "$b Deutsch.chm"
done

# The package ships both manuals where the help file rules look: beside the libraries, and beside
# the German module.
mkdir -p "$work/zip"
if unzip -q "$zip" -d "$work/zip"; then
    contents=$(unzip -Z1 "$zip")
    expect_line "$contents" "Quenrith.chm" "package: the English manual beside Quenrith.wfx"
    expect_line "$contents" "Languages/Deutsch.chm" "package: the German manual beside Deutsch.dll"
    check_manual "$work/zip/Quenrith.chm" help/en "$expected" "package Quenrith.chm"
    check_manual "$work/zip/Languages/Deutsch.chm" help/de "$expected" "package Deutsch.chm"
else
    fail "cannot unzip $zip"
fi
finish
