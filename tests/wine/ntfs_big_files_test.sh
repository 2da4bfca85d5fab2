#!/bin/bash
# Files of 2 GiB and more in the real DLL of both builds (tests/fixtures/make-ntfs-big-images):
# ntfs-big.img as L: and its copy whose cut.bin says more than its runs hold as M:. The find data
# gives the 5 GiB and 2.5 GiB files their whole sizes in both halves, through the Unicode and the
# ANSI functions; the 5 GiB file is copied onto a scratch folder and comes back byte for byte,
# its holes left holes (the copy takes well under 5 GiB of the disk); cut.bin is a read error with
# its readable part kept. quenrith, whose target is a stdio file, keeps the holes too.
#   tests/wine/ntfs_big_files_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    # The copies go beside the build, on a file system that keeps holes.
    mkdir -p "$repo/build/tmp"
    work=$(mktemp -d "$repo/build/tmp/big.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$repo" && tools/with-drives L="$fixtures/ntfs-big.img" M="$fixtures/ntfs-big-cut.img" O="$work" \
        -- bash "$here/ntfs_big_files_test.sh" --inside "$fixtures" "$work"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2 work=$3
suite="NTFS files of 2 GiB and more (win32, win64)"
cd "$repo" || exit 1

field() { P=$2 awk -F'\t' '$2 == ENVIRON["P"] { print $'"$3"' }' "$1"; }   # DESCRIPTION PATH COLUMN
# Disk blocks a file takes, in KiB: a copy that filled its holes takes its size.

big=$fixtures/ntfs-big.erased
cut=$fixtures/ntfs-big-cut.erased
size5=$(field "$big" '\big5g.bin' 3)
size25=$(field "$big" '\big2g5.bin' 3)
[ -n "$size5" ] && [ "$size5" -gt $((5 << 30)) ] || { echo "no 5 GiB file in $big" >&2; exit 1; }

for b in win32 win64; do
    host_run() { wine "build/$b/wfxhost.exe" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
    for form in "" --ansi; do
        listing=$(host_run $form "build/$b/Quenrith.dll" ls '\L:' | sed -E 's/^([0-9A-F]{8} [0-9]+) [0-9-]{10} [0-9:]{8} /\1 /')
        # wfxhost prints the size from both halves of the find data.
        expect_line "$listing" "00000020 $size5 big5g.bin" "$b ${form:-unicode}: the 5 GiB file's size"
        expect_line "$listing" "00000020 $size25 big2g5.bin" "$b ${form:-unicode}: the 2.5 GiB file's size"
    done
    line=$(host_run "build/$b/Quenrith.dll" get '\L:\big5g.bin' "O:\\$b-big5g.bin")
    expect_eq "${line%% *}" FS_FILE_OK "$b: get of the 5 GiB file"
    expect_eq "$(stat -c %s "$work/$b-big5g.bin" 2>/dev/null)" "$size5" "$b: the copy's size"
    expect_eq "$(file_sha256 "$work/$b-big5g.bin")" "$(field "$big" '\big5g.bin' 4)" "$b: the 5 GiB file byte for byte"
    used=$(disk_kib "$work/$b-big5g.bin")
    if [ -n "$used" ] && [ "$used" -lt $((64 << 10)) ]; then pass; else fail "$b: the copy takes $used KiB: its holes were filled"; fi
    rm -f "$work/$b-big5g.bin"

    # cut.bin: what its runs hold, and a read error for the rest.
    line=$(host_run "build/$b/Quenrith.dll" get '\M:\cut.bin' "O:\\$b-cut.bin")
    expect_eq "${line%% *}" FS_FILE_READERROR "$b: get of a file whose runs end before its size"
    expect_eq "$(stat -c %s "$work/$b-cut.bin" 2>/dev/null)" "$(described_key "$cut" readable-bytes)" "$b: cut.bin keeps its readable part"
    expect_eq "$(head -c "$(described_key "$cut" original-size)" "$work/$b-cut.bin" | sha256sum | cut -d' ' -f1)" \
        "$(described_key "$cut" original-sha256)" "$b: cut.bin's own bytes"
done

# quenrith writes through stdio: the same file, the same holes.
line=$(build/native/quenrith get "$fixtures/ntfs-big.img" '\big5g.bin' "$work/native-big5g.bin")
expect_eq "${line%% *}" FS_FILE_OK "quenrith: get of the 5 GiB file"
expect_eq "$(file_sha256 "$work/native-big5g.bin")" "$(field "$big" '\big5g.bin' 4)" "quenrith: the 5 GiB file byte for byte"
used=$(disk_kib "$work/native-big5g.bin")
if [ -n "$used" ] && [ "$used" -lt $((64 << 10)) ]; then pass; else fail "quenrith: the copy takes $used KiB: its holes were filled"; fi
listing=$(build/native/quenrith ls "$fixtures/ntfs-big.img" '\' | sed -E 's/^([0-9A-F]{8} [0-9]+) [0-9-]{10} [0-9:]{8} /\1 /')
expect_line "$listing" "00000020 $size5 big5g.bin" "quenrith: the 5 GiB file's size"
finish
