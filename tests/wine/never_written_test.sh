#!/bin/bash
# The scanned disks are never written, under Wine in the real DLL: each fixture drive is listed
# whole (tree) and everything erased on it copied out (copy, which analyses each entry before it
# recovers it), and each image's hash is the same afterwards. Recovery onto the source volume is
# refused in host mode on the NTFS drive as on FAT, under its own letter and, for the FAT12
# image, under its second letter V: the notice, nothing written there.
#   tests/wine/never_written_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="never written ($(basename "$build"))"
host_run() { wine "$build/wfxhost.exe" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drives="H:fat32hi P:fat16 Q:fat12 R:fat32 S:ntfs"

declare -A before
for pair in $drives; do before[${pair#*:}]=$(sha256sum < "$fixtures/${pair#*:}.img"); done

for pair in $drives; do
    letter=${pair%%:*} image=${pair#*:}
    rm -rf "${out:?}/written-$image"
    log=$(host_run "$build/Quenrith.dll" init -- tree "\\$letter:" -- copy "\\$letter:" "W:\\written-$image")
    count=$(find "$out/written-$image" -type f 2>/dev/null | wc -l)
    if [ "$count" -gt 0 ]; then pass; else fail "$image: nothing came back"; fi
    rm -rf "${out:?}/written-$image"
done

# The same disk: the notice once, FS_FILE_OK, nothing written.
cat > "$work/answer" <<'SCRIPT'
wait Quenrith for TC 2.3 beta 01
texts
press 100
gone
SCRIPT
notice='robot: control 10 Static visible "You are about to recover file(s) to the same disk it was erased from, which is not allowed."'
log=$(host_run --answer "$(winpath "$work/answer")" "$build/Quenrith.dll" init -- copy '\S:' 'S:\back' -- ls '\')
expect_line "$log" "$notice" "ntfs: copy onto its own drive is refused"
expect_line "$log" 'FS_FILE_OK \S:\Holiday photo 2019.jpg -> S:\back\Holiday photo 2019.jpg progress -1' "ntfs: refused as done"
log=$(host_run --answer "$(winpath "$work/answer")" "$build/Quenrith.dll" init -- get '\S:\Site diagram.png' 'S:\x.png')
expect_line "$log" "$notice" "ntfs: get onto its own drive is refused"
if [ -n "${SAME_VOLUME_LETTER:-}" ]; then
    log=$(host_run --answer "$(winpath "$work/answer")" "$build/Quenrith.dll" init -- copy '\Q:\DOCS' "$SAME_VOLUME_LETTER:\\DOCS")
    expect_line "$log" "$notice" "fat12: copy onto its second letter is refused"
    expect_line "$log" "FS_FILE_OK \\Q:\\DOCS\\Same name.txt -> $SAME_VOLUME_LETTER:\\DOCS\\Same name.txt progress -1" \
        "fat12: refused as done"
fi
# The host makes the target folders itself; no file may appear in them.
roots=$WINEPREFIX/with-drives-roots
same=${SAME_VOLUME_LETTER:-}
for l in s ${same,,}; do
    [ -d "$roots/$l" ] || continue
    expect_eq "$(find "$roots/$l" -type f | wc -l)" 0 "${l^^}: no file written there"
    find "$roots/$l" -mindepth 1 -depth -type d -empty -delete
done

for pair in $drives; do
    image=${pair#*:}
    expect_eq "$(sha256sum < "$fixtures/$image.img")" "${before[$image]}" "$image: image unchanged"
done
finish
