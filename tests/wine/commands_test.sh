#!/bin/bash
# Opening items, their properties and their icons through the real plugin in the test host, on
# the FAT12 fixture (Q:) and the NTFS fixture (S:), recovering to W:.
#   tests/wine/commands_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="commands ($(basename "$build"))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_plugin_folder "$build" "$work/plugin" Quenrith.wfx
printf '[Main]\r\nFirst Time=0\r\n' > "$work/plugin/Quenrith.ini"
host_run() { wine "$build/wfxhost.exe" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
plugin=$work/plugin/Quenrith.wfx
rescan=' :: Rescan this disk ::'
sha_of() { awk -F'\t' -v p="$2" '$1 == "file" && $2 == p { print $4; exit }' "$fixtures/$1.erased"; }

# "open" on erased files: the destination dialog, then the file byte for byte in the chosen folder.
rm -rf "${out:?}/cmds-open" "$out/cmds-cancel"
mkdir -p "$out/cmds-open" "$out/cmds-cancel"
cat > "$work/open" <<'SCRIPT'
wait Quenrith Data Recovery
settext 100 W:\cmds-open
press 2101
gone
wait Quenrith Data Recovery
settext 100 W:\cmds-open
press 2101
gone
wait Quenrith Data Recovery
settext 100 W:\cmds-open
press 2101
gone
wait Quenrith Data Recovery
settext 100 W:\cmds-cancel
press 2100
gone
SCRIPT
log=$(host_run --answer "$(winpath "$work/open")" "$plugin" init \
      -- exec '\Q:\Site diagram.png' open -- exec '\q:\old stuff\inner file.txt' OPEN \
      -- exec '\S:\Docs\Small note.txt' open -- exec '\Q:\Holiday photo 2019.jpg' open)
expect_line "$log" 'FS_EXEC_OK \Q:\Site diagram.png' "open: recovered"
expect_line "$log" 'FS_EXEC_OK \q:\old stuff\inner file.txt' "open in another letter case, inside an erased folder"
expect_line "$log" 'FS_EXEC_OK \S:\Docs\Small note.txt' "open on NTFS"
expect_line "$log" 'FS_EXEC_ERROR \Q:\Holiday photo 2019.jpg' "open: destination cancelled"
expect_line "$log" 'robot: gone' "open: the robot's script ran"
for row in 'fat12:Site diagram.png:\Site diagram.png' 'fat12:Inner file.txt:\Old stuff\Inner file.txt' \
           'ntfs:Small note.txt:\Docs\Small note.txt'; do
    image=${row%%:*} rest=${row#*:}
    file=${rest%%:*} path=${rest#*:}
    want=$(sha_of "$image" "$path")
    [ -n "$want" ] || { fail "open: $path is not in the $image fixture's description"; continue; }
    got=$(sha256sum < "$out/cmds-open/$file" 2>/dev/null | cut -d' ' -f1)
    expect_eq "$got" "$want" "open: $file byte for byte"
done
expect_eq "$(ls -A "$out/cmds-cancel")" "" "open: nothing written after cancel"

# "open" into folders that do not exist yet: every missing folder is made first, and the path is
# remembered only once a file has been written there. A path of over 300 characters is used whole;
# one longer than 1023 is refused with a message, and so is a folder that cannot be made.
rm -rf "${out:?}/new" "$out/long" "$out/cmds-file"
printf 'not a folder' > "$out/cmds-file"
seg=$(printf 'x%.0s' $(seq 60))
long="W:\\long\\$seg\\$seg\\$seg\\$seg\\$seg"
toolong="W:\\long"
for _ in $(seq 17); do toolong="$toolong\\$seg"; done
cat > "$work/newfolder" <<SCRIPT
wait Quenrith Data Recovery
settext 100 W:\\new\\deeper
press 2101
gone
wait Quenrith Data Recovery
settext 100 $long
press 2101
gone
wait Quenrith Data Recovery
settext 100 $toolong
press 2101
wait Warning
texts
press 100
gone
wait Quenrith Data Recovery
press 2100
gone
wait Quenrith Data Recovery
settext 100 W:\\cmds-file\\sub
press 2101
wait Warning
texts
press 100
gone
SCRIPT
printf '[Main]\r\nFirst Time=0\r\n' > "$work/plugin/Quenrith.ini"
log=$(host_run --answer "$(winpath "$work/newfolder")" "$plugin" init \
      -- exec '\Q:\Site diagram.png' open -- exec '\Q:\Site diagram.png' open -- exec '\Q:\Site diagram.png' open \
      -- exec '\Q:\Site diagram.png' open)
want=$(sha_of fat12 '\Site diagram.png')
expect_eq "$(sha256sum < "$out/new/deeper/Site diagram.png" 2>/dev/null | cut -d' ' -f1)" "$want" \
    "open into W:\\new\\deeper: both folders made, the file byte for byte"
linux_long="$out/long/$seg/$seg/$seg/$seg/$seg"
expect_eq "${#long}" 312 "the long path has 312 characters"
expect_eq "$(sha256sum < "$linux_long/Site diagram.png" 2>/dev/null | cut -d' ' -f1)" "$want" \
    "open into a 312-character path: used whole, not cut"
expect_line "$log" 'robot: control 10 Static visible "The destination path is longer than 1023 characters."' \
    "a path over 1023 characters is refused with a message"
expect_line "$log" 'FS_EXEC_ERROR \Q:\Site diagram.png' "the refused path ends in a cancel"
expect_line "$log" 'robot: control 10 Static visible "Could not create folder W:\cmds-file"' \
    "a folder that cannot be made is named in its message"
expect_eq "$(find "$out/long" -type f | wc -l)" 1 "nothing was written under a cut path"
ini=$(tr -d '\r' < "$work/plugin/Quenrith.ini")
expect_line "$ini" "Recovery Path=$long" "the last path that took a file is the recovery path"
recent=$(printf '%s\n' "$ini" | sed -n '/^\[Recovery paths\]/,/^\[/p' | grep -v '^\[')
expect_eq "$recent" "$long"$'\n''W:\new\deeper' "the recent paths: the used ones, newest first, no refused one"
rm -rf "${out:?}/new" "$out/long" "$out/cmds-file"

# Verbs that are not ours do nothing; opening the root or what is not there fails.
printf 'nodialog 1500\n' > "$work/quiet"
log=$(host_run --answer "$(winpath "$work/quiet")" "$plugin" init \
      -- exec '\Q:\Site diagram.png' 'chmod 777' -- exec "\\S:\\$rescan" 'quote CMD' -- exec '\Q:\Site diagram.png' 'MODE I' \
      -- exec '\' open -- exec '\Q:\No such file.txt' open -- exec "\\Q:\\$rescan" open)
while IFS='|' read -r line why; do
    expect_line "$log" "$line" "$why"
done <<TABLE
FS_EXEC_OK \\Q:\\Site diagram.png|chmod does nothing
FS_EXEC_OK \\S:\\$rescan|quote does nothing, not even a rescan
FS_EXEC_ERROR \\|open on the plugin root
FS_EXEC_ERROR \\Q:\\No such file.txt|open on a missing entry
FS_EXEC_ERROR \\Q:\\$rescan|a FAT drive has no rescan entry
robot: no dialog|unknown verbs open nothing
TABLE
expect_eq "$(printf '%s\n' "$log" | grep -c '^FS_EXEC_OK \\Q:\\Site diagram.png$')" 2 "MODE I does nothing"

# The NTFS rescan entry: the host is sent to the folder that holds it, and the tree stands again.
log=$(host_run "$plugin" init -- tree '\S:' -- exec "\\S:\\$rescan" open -- tree '\S:' \
      -- exec "\\S:\\Docs\\$rescan" open -- ls '\S:\Docs')
expect_line "$log" 'FS_EXEC_SYMLINK \S:\' "rescan from the root"
expect_line "$log" 'FS_EXEC_SYMLINK \S:\Docs\' "rescan from a subfolder"
before=$(printf '%s\n' "$log" | sed -n '2,/^total /p')
after=$(printf '%s\n' "$log" | sed -n '/^FS_EXEC_SYMLINK \\S:\\$/,/^total /p' | sed 1d)
expect_line "$before" "00000000 0 - \\S:\\Docs\\$rescan" "the tree before holds the folder's rescan entry"
# What the engine makes up to show found entries has no time of its own: "-", not 1601-01-01.
expect_line "$before" "00000010 0 - \\S:\\## Broken Links" "the broken-links folder lists without a time"
orphans=$(printf '%s\n' "$before" | grep -c '^00000010 0 - \\S:\\## Broken Links\\#[0-9]* - Orphan$')
[ "$orphans" -gt 0 ] && pass || fail "the orphan folders list without a time"
expect_eq "$(printf '%s\n' "$before" | grep -cF ' 1601-01-01 ')" 0 "no entry of the tree is dated 1601-01-01"
expect_eq "$after" "$before" "the rebuilt tree"
expect_line "$log" "00000020 1500 2023-05-17 10:20:30 Same name.txt" "the folder lists after its rescan"

# Properties, in any letter case: the About box at the root, the disk's sheet for a drive item,
# the entry's sheet below it; each closes and answers FS_EXEC_OK. A missing entry shows nothing.
cat > "$work/props" <<'SCRIPT'
wait About
key escape
gone
wait Properties Q:\
texts
key escape
gone
wait Properties S:\
key escape
gone
wait Properties
texts
key escape
gone
wait Properties
texts
press 2
gone
nodialog 1500
SCRIPT
log=$(host_run --answer "$(winpath "$work/props")" "$plugin" init -- exec '\' properties -- exec '\Q:' Properties \
      -- exec '\s:' PROPERTIES -- exec '\Q:\Site diagram.png' properties -- exec '\S:\Docs\Small note.txt' properties \
      -- exec '\Q:\No such file.txt' properties)
while IFS='|' read -r line why; do
    expect_line "$log" "$line" "$why"
done <<'TABLE'
robot: dialog "About"|the About box at the root
FS_EXEC_OK \|the About box closed
robot: control 501 Static visible "QFAT12"|the FAT disk sheet
FS_EXEC_OK \Q:|the FAT disk sheet closed
robot: dialog "Properties S:\"|the NTFS disk sheet
FS_EXEC_OK \s:|the NTFS disk sheet closed
robot: control 1001 Static visible "Site diagram.png"|the FAT entry's sheet
FS_EXEC_OK \Q:\Site diagram.png|the FAT entry's sheet closed
robot: control 1001 Static visible "Small note.txt"|the NTFS entry's sheet
FS_EXEC_OK \S:\Docs\Small note.txt|the NTFS entry's sheet closed
FS_EXEC_OK \Q:\No such file.txt|properties of a missing entry
robot: no dialog|a missing entry shows nothing
TABLE

# Icons: the drive's own for drive items and rescan entries, the plugin's for erased folders.
log=$(host_run "$plugin" init -- mkdir 'Q:\DOCS' -- icon '\Q:\DOCS\' -- icon '\Q:\DOCS\' --small -- rmdir 'Q:\DOCS' \
      -- icon '\Q:\' -- icon '\Q:\' --small -- icon '\Q:\Old stuff\' -- icon '\Q:\Old stuff\' --small \
      -- icon '\Q:\Old stuff\..\' -- icon '\Q:\Site diagram.png' -- icon '\Q:\Site diagram.png' --small \
      -- icon '\S:\Old stuff\' --small -- icon "\\S:\\$rescan" -- icon "\\S:\\Docs\\$rescan" --small \
      -- icon '\S:\' --small -- icon '\')
while IFS='|' read -r line why; do
    expect_line "$log" "$line" "$why"
done <<TABLE
FS_ICON_USEDEFAULT \\Q:\\DOCS\\|an existing folder, large
FS_ICON_EXTRACTED_DESTROY \\Q:\\ 32x32|a drive item, large
FS_ICON_EXTRACTED_DESTROY \\Q:\\ 16x16|a drive item, small
FS_ICON_EXTRACTED \\Q:\\Old stuff\\ 32x32|an erased folder, large
FS_ICON_EXTRACTED \\Q:\\Old stuff\\ 16x16|an erased folder, small
FS_ICON_USEDEFAULT \\Q:\\Old stuff\\..\\|the way up
FS_ICON_USEDEFAULT \\Q:\\Site diagram.png|an erased file
FS_ICON_EXTRACTED \\S:\\Old stuff\\ 16x16|an erased NTFS folder
FS_ICON_EXTRACTED_DESTROY \\S:\\$rescan 32x32|the rescan entry
FS_ICON_EXTRACTED_DESTROY \\S:\\Docs\\$rescan 16x16|a subfolder's rescan entry
FS_ICON_EXTRACTED_DESTROY \\S:\\ 16x16|the NTFS drive item
FS_ICON_USEDEFAULT \\|the plugin root
TABLE
expect_eq "$(printf '%s\n' "$log" | grep -c '^FS_ICON_USEDEFAULT \\Q:\\DOCS\\$')" 2 "an existing folder, both sizes"
expect_eq "$(printf '%s\n' "$log" | grep -c '^FS_ICON_USEDEFAULT \\Q:\\Site diagram.png$')" 2 "an erased file, both sizes"

finish
