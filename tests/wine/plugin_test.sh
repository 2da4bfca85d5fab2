#!/bin/bash
# The real plugin library in the test host, under Wine: exports, start-up, the root listing,
# settings and language modules, and the drive messages. Run by tests/run inside tools/with-drives
# with the fixture images on Q: (FAT12), R: (FAT32) and S: (NTFS) and a folder drive on T:.
#   tests/wine/plugin_test.sh BUILD_DIR OBJDUMP T_FOLDER
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 objdump=$2 tfolder=$3
suite="plugin ($(basename "$build"))"
host="$build/wfxhost.exe"
work=$(mktemp -d)
# The test host's stdout without Windows line ends; Wine's own notices on stderr are dropped.
host_run() { wine "$host" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
# A plugin folder made read-only by a bind mount is released on every way out.
trap 'awk -v w="$work/" "index(\$2, w) == 1 { print \$2 }" /proc/mounts | while read -r m; do umount "$m"; done; rm -rf "$work"' EXIT

# Exports under their plain names, imports only from Windows itself.
dump=$($objdump -p "$build/Quenrith.dll")
for f in FsInit FsGetDefRootName FsFindFirst FsFindNext FsFindClose FsGetFile FsRenMovFile FsStatusInfo \
         FsExecuteFile FsExtractCustomIcon FsSetDefaultParams FsInitW FsFindFirstW FsFindNextW FsGetFileW \
         FsRenMovFileW FsStatusInfoW FsExecuteFileW FsExtractCustomIconW; do
    if printf '%s\n' "$dump" | grep -qE "^[[:space:]]+\[ *[0-9]+\] $f\$"; then pass; else fail "export $f"; fi
done
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
expect_line "$imports" "kernel32.dll" "imports: kernel32"
for dll in $imports; do
    case $dll in
        kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|shell32.dll|ole32.dll|advapi32.dll|msvcrt.dll) pass ;;
        *) fail "imports $dll, which is not a part of Windows itself" ;;
    esac
done

for name in Quenrith.wfx Quenrith.wfx64; do
    folder="$work/$name"
    make_plugin_folder "$build" "$folder" "$name"
    plugin="$folder/$name"

    out=$(host_run "$plugin" rootname)
    expect_eq "$out" "Erased files" "$name: root name without FsInit"
    out=$(host_run "$plugin" init)
    expect_eq "$out" "Erased files" "$name: init"
    # The first start without a settings file shows the About box once, then never again.
    rm -f "$folder/Quenrith.ini"
    printf 'wait About\npress 100\ngone\n' > "$work/first"
    out=$(host_run --answer "$(winpath "$work/first")" "$plugin" init)
    expect_line "$out" 'robot: dialog "About"' "$name: first-run About box"
    expect_line "$out" "Erased files" "$name: init after the About box"
    if grep -q '^First Time=0' "$folder/Quenrith.ini"; then pass; else fail "$name: First Time not cleared"; fi
    printf 'nodialog 1500\n' > "$work/again"
    out=$(host_run --answer "$(winpath "$work/again")" "$plugin" init)
    expect_line "$out" 'robot: no dialog' "$name: no About box on the next start"

    # A read-only plugin folder: the settings go to the folder of the host's INI file, once, and
    # are read from there afterwards; a writable one keeps them beside the library.
    hostini="$work/hostini-$name"
    mkdir -p "$hostini"
    rm -f "$folder/Quenrith.ini"
    mount --bind "$folder" "$folder" && mount -o remount,ro,bind "$folder" || fail "$name: cannot make the plugin folder read-only"
    out=$(host_run --answer "$(winpath "$work/first")" --ini "$(winpath "$hostini")\\wincmd.ini" "$plugin" init)
    expect_line "$out" 'robot: dialog "About"' "$name: read-only folder: the first-run About box"
    if grep -q '^First Time=0' "$hostini/Quenrith.ini" 2>/dev/null; then pass; else fail "$name: read-only folder: no Quenrith.ini beside the host's"; fi
    printf '[Main]\r\nFirst Time=0\r\nLanguage=Deutsch.dll\r\n' > "$hostini/Quenrith.ini"
    out=$(host_run --answer "$(winpath "$work/again")" --ini "$(winpath "$hostini")\\wincmd.ini" "$plugin" init)
    expect_line "$out" 'robot: no dialog' "$name: read-only folder: no About box on the next start"
    out=$(host_run --ini "$(winpath "$hostini")\\wincmd.ini" "$plugin" ls '\S:')
    expect_line "$out" "00000000 0 -  :: Laufwerk neu durchsuchen ::" "$name: read-only folder: the settings are read from there"
    umount "$folder"
    [ ! -e "$folder/Quenrith.ini" ] && pass || fail "$name: read-only folder: a file appeared beside the library"
    printf '[Main]\r\nFirst Time=0\r\n' > "$folder/Quenrith.ini"
    rm -f "$hostini/Quenrith.ini"
    out=$(host_run --answer "$(winpath "$work/again")" --ini "$(winpath "$hostini")\\wincmd.ini" "$plugin" init)
    expect_line "$out" 'robot: no dialog' "$name: writable folder: its own settings"
    [ ! -e "$hostini/Quenrith.ini" ] && pass || fail "$name: writable folder: settings written beside the host's INI"

    out=$(host_run "$plugin" ls '\')
    for d in Q R S T; do expect_line "$out" "00000010 0 - $d:" "$name: root lists $d:"; done
    expect_line "$out" "00000010 0 - C:" "$name: the prefix's own fixed drive"

    # FAT and NTFS drives are read: the NTFS root lists its folders and ends with the rescan entry.
    out=$(host_run "$plugin" ls '\Q:' -- ls '\S:')
    expect_line "$out" "00000010 0 - DOCS" "$name: inside a FAT drive"
    expect_line "$out" "00000030 0 - Docs" "$name: inside the NTFS drive"
    expect_line "$out" "00000000 0 -  :: Rescan this disk ::" "$name: the NTFS rescan entry"

    # A drive whose root went away after start-up: the warning names its letter.
    cat > "$work/answer" <<'SCRIPT'
wait Warning
texts
press 100
gone
SCRIPT
    mkdir -p "$tfolder"
    out=$(host_run --answer "$(winpath "$work/answer")" "$plugin" init -- rmdir "$(winpath "$tfolder")" -- ls '\T:')
    expect_line "$out" 'robot: control 10 Static visible "Disk T: is not ready."' "$name: not-ready warning"
    expect_line "$out" 'robot: control 100 Button visible "&OK"' "$name: OK button"
    expect_line "$out" "not found" "$name: listing refused"

    # The German module, named in the settings file, supplies the texts and the dialog.
    printf '[Main]\r\nFirst Time=0\r\nLanguage=Deutsch.dll\r\n' > "$folder/Quenrith.ini"
    sed -i 's/^wait Warning$/wait Warnung/' "$work/answer"
    mkdir -p "$tfolder"
    out=$(host_run --answer "$(winpath "$work/answer")" "$plugin" init -- rmdir "$(winpath "$tfolder")" -- ls '\T:')
    expect_line "$out" 'robot: dialog "Warnung"' "$name: German caption"
    expect_line "$out" 'robot: control 10 Static visible "Laufwerk T: ist nicht bereit."' "$name: German text"
    expect_line "$out" 'robot: control 200 Button hidden "&Abbrechen"' "$name: German template"

    # A module of another release is refused: English again.
    printf '[Main]\r\nFirst Time=0\r\nLanguage=BadVersion.dll\r\n' > "$folder/Quenrith.ini"
    sed -i 's/^wait Warnung$/wait Warning/' "$work/answer"
    mkdir -p "$tfolder"
    out=$(host_run --answer "$(winpath "$work/answer")" "$plugin" init -- rmdir "$(winpath "$tfolder")" -- ls '\T:')
    expect_line "$out" 'robot: control 10 Static visible "Disk T: is not ready."' "$name: refused module"
    mkdir -p "$tfolder"
done

finish
