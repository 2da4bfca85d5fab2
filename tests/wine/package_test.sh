#!/bin/bash
# The release package as a user gets it: unzipped into a folder of its own, both plugins load in
# the test host from there, find their language module and their settings file, and list a
# drive. Run by tests/run inside tools/with-drives with the FAT12 fixture on Q: and NTFS on S:.
#   tests/wine/package_test.sh ZIP HOST32 HOST64
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"
zip=$1 host32=$2 host64=$3
suite="release package"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The layout the host's installer expects, and nothing else in the zip.
names=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
expect_eq "$names" "$(printf 'Languages/Deutsch.chm\nLanguages/Deutsch.dll\nQuenrith.chm\nQuenrith.wfx\nQuenrith.wfx64\npluginst.inf')" "zip contents"
folder="$work/Quenrith"
mkdir -p "$folder"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$folder" || fail "unzip"

inf=$(tr -d '\r' < "$folder/pluginst.inf")
expect_line "$inf" "[plugininstall]" "pluginst.inf section"
for line in type=wfx file=Quenrith.wfx defaultdir=Quenrith; do expect_line "$inf" "$line" "pluginst.inf $line"; done
if printf '%s\n' "$inf" | grep -q '^description=.\{10,\}'; then pass; else fail "pluginst.inf description"; fi

# Each library of its machine type, with MAINICON as the first icon group (the root's icon).
case $(file -b "$folder/Quenrith.wfx") in *"PE32 executable"*"Intel 80386"*) pass ;; *) fail "Quenrith.wfx is not 32-bit" ;; esac
case $(file -b "$folder/Quenrith.wfx64") in *"PE32+ executable"*"x86-64"*) pass ;; *) fail "Quenrith.wfx64 is not 64-bit" ;; esac
for lib in Quenrith.wfx Quenrith.wfx64; do
    first=$("$repo/tools/make-package" --icons "$folder/$lib" | head -n 1)
    expect_eq "$first" "MAINICON" "$lib: first icon group"
done

printf 'wait About\npress 100\ngone\n' > "$work/first"
for pair in "Quenrith.wfx:$host32" "Quenrith.wfx64:$host64"; do
    lib=${pair%%:*} host=${pair#*:}
    plugin="$folder/$lib"
    run() { wine "$host" "$@" 2>/dev/null | tr -d '\r'; }
    rm -f "$folder/Quenrith.ini"

    # No settings file yet: the first start shows the About box and writes the file beside the plugin.
    out=$(run --answer "$(winpath "$work/first")" "$plugin" init)
    expect_line "$out" 'robot: dialog "About"' "$lib: first-run About box"
    if grep -q '^First Time=0' "$folder/Quenrith.ini" 2>/dev/null; then pass; else fail "$lib: settings file beside the plugin"; fi

    # A drive is listed.
    out=$(run "$plugin" ls '\Q:')
    expect_line "$out" "00000010 0 - DOCS" "$lib: lists the FAT drive"

    # The settings file chooses the German module from the package's Languages folder.
    printf '[Main]\r\nFirst Time=0\r\nLanguage=Deutsch.dll\r\n' > "$folder/Quenrith.ini"
    out=$(run "$plugin" ls '\S:')
    expect_line "$out" "00000030 0 - Docs" "$lib: lists the NTFS drive"
    expect_line "$out" "00000000 0 -  :: Laufwerk neu durchsuchen ::" "$lib: German texts"
done
rm -f "$folder/Quenrith.ini"

finish
