#!/bin/bash
# The real plugin lists the FAT fixture drives (P: FAT16, Q: FAT12, R: FAT32) under Wine; each
# listing is checked against the image's descriptions and against The Sleuth Kit. Also the path
# rules of the host's listing: case, a path through a file, a folder shown empty.
#   tests/wine/fat_listing_test.sh BUILD_DIR FIXTURES
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2
suite="FAT listing ($(basename "$build"))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }

for pair in P:fat16 Q:fat12 R:fat32; do
    letter=${pair%%:*} image=${pair#*:}
    host_run tree "\\$letter:" > "$work/$image.tree"
    # The fixture's names are ASCII: the ANSI functions list them exactly as the Unicode ones.
    wine "$build/wfxhost.exe" --ansi "$build/Quenrith.dll" tree "\\$letter:" 2>/dev/null | tr -d '\r' | without_carved > "$work/$image.ansi"
    if [ -s "$work/$image.ansi" ] && cmp -s "$work/$image.ansi" "$work/$image.tree"; then pass; else
        fail "$image: the ANSI listing differs from the Unicode one"; diff "$work/$image.ansi" "$work/$image.tree" | head >&2; fi
    fls -r -d -p "$fixtures/$image.img" > "$work/$image.fls"
    if python3 "$here/compare_listing.py" "$work/$image.tree" "$fixtures/$image" "$work/$image.fls" "$letter"; then
        pass; else fail "$image: listing differs (above)"; fi
done

out=$(host_run ls '\q:\docs')
expect_line "$out" "00000010 0 - Letters" "a lower-case path finds DOCS"
expect_line "$out" "total 4" "DOCS holds its folder and three erased files"
out=$(host_run ls '\Q:\Reuse\Old folder')
expect_eq "$out" "empty" "an erased folder whose cluster is in use"
out=$(host_run ls '\Q:\Holiday photo 2019.jpg' -- ls '\Q:\No such folder' -- ls '\Q:\DOCS\Letters\2019')
expect_eq "$out" $'not found\nnot found\n00000020 2500 2023-05-17 10:20:30 Old letter to bank.txt\ntotal 1' \
    "a file or a missing folder is not found; the tree is read again afterwards"

finish
