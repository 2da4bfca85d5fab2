#!/bin/bash
# The MFT fixtures of tests/fixtures/make-ntfs-mft-images in the real DLL of both builds: the
# ntfs-3g volume whose MFT lies in a hundred runs that split records (drive M:) listed as The
# Sleuth Kit lists it and every erased file copied out byte for byte, and the NTFS partition of the disk Windows made (drive P:) listed with $Extend's
# folders in $Extend and nothing under "## Broken Links".
#   tests/wine/ntfs_mft_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    mkdir -p "$repo/build"
    work=$(mktemp -d -p "$repo/build" ntfs-mft-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cd "$repo" && tools/with-drives M="$fixtures/ntfs-mft.img" P="$fixtures/ntfs-ptrn-part.img" W="$work" \
        -- bash "$here/ntfs_mft_test.sh" --inside "$fixtures" "$work"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2 work=$3
suite="NTFS MFT runs and system folders (win32, win64)"
cd "$repo" || exit 1
img=$fixtures/ntfs-mft.img
fls -r -d -p "$img" >"$work/fls" || fail "fls cannot read $img"
fls -r -u -D -p "$img" >"$work/folders" || fail "fls cannot read $img"
fls -r -u -D -p "$fixtures/ntfs-ptrn-part.img" >"$work/sample-folders" || fail "fls cannot read the sample"

for b in win32 win64; do
    host_run() { wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
    host_run init -- tree '\M:' -- copy '\M:' "W:\\$b" >"$work/$b.out"
    grep -v '^status \|^FS_FILE_' "$work/$b.out" >"$work/$b.tree"
    # The erased files where fls -r -d has them (records without a name of their own are no
    # entries), and the existing folders where fls -D has them.
    listed=$(sed -nE 's/^[0-9A-F]{8} [0-9]+ [0-9-]{10} [0-9:]{8} \\M:\\//p' "$work/$b.tree" | tr '\\' / | sort)
    expect_eq "$listed" "$(sed -nE 's|^-/r \* [0-9]+-[0-9]+-[0-9]+:\t||p' "$work/fls" | sort)" "$b ntfs-mft: the erased files fls lists"
    folders=$(sed -nE 's/^[0-9A-F]{8} [0-9]+ - \\M:\\//p' "$work/$b.tree" | grep -v ' :: .* ::$' | tr '\\' / | grep -v '^## Found by content\(/\|$\)' | sort)
    expect_eq "$folders" "$(sed -nE 's|^d/d [0-9]+-[0-9]+-[0-9]+:\t||p' "$work/folders" | sort)" \
        "$b ntfs-mft: the existing folders fls lists, \$Extend among them"
    expect_no_line "$(cut -d' ' -f4- "$work/$b.tree")" '\M:\## Broken Links' "$b ntfs-mft: nothing broken"
    # Every erased file as it was written, where its folder was.
    files=0 same=0
    while IFS=$'\t' read -r kind path size sha _; do
        [ "$kind" = file ] || continue
        files=$((files + 1))
        got=$(sha256sum "$work/$b$(printf '%s' "$path" | tr '\\' /)" 2>/dev/null | cut -d' ' -f1)
        if [ "$got" = "$sha" ]; then same=$((same + 1)); else echo "    not recovered: $path" >&2; fi
    done < <(grep -v '^#' "$fixtures/ntfs-mft.erased")
    [ "$files" -ge 300 ] || fail "ntfs-mft.erased describes only $files files"
    expect_eq "$same" "$files" "$b ntfs-mft: erased files recovered byte for byte"

    # The disk Windows made: $Extend's own folders in it, every existing folder The Sleuth Kit
    # has, and no orphans.
    tree=$(wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" init -- tree '\P:' 2>"$work/$b.err" | tr -d '\r')
    [ -n "$tree" ] || { fail "$b ntfs-ptrn: no listing"; sed 's/^/    /' "$work/$b.err" >&2; }
    paths=$(printf '%s\n' "$tree" | sed -nE 's/^[0-9A-F]{8} [0-9]+ - \\P:\\//p' | grep -v ' :: .* ::$' | tr '\\' / | grep -v '^## Found by content\(/\|$\)' | sort)
    tsk=$(sed -nE 's|^d/d [0-9]+-[0-9]+-[0-9]+:\t||p' "$work/sample-folders" | sort)
    expect_eq "$paths" "$tsk" "$b ntfs-ptrn: the existing folders where The Sleuth Kit has them"
    expect_line "$paths" '$Extend/$RmMetadata/$TxfLog' "$b ntfs-ptrn: \$TxfLog in \$Extend\\\$RmMetadata"
    expect_line "$paths" '$Extend/$Deleted' "$b ntfs-ptrn: \$Deleted in \$Extend"
    if printf '%s\n' "$tree" | grep -q 'Broken Links\|Orphan'; then fail "$b ntfs-ptrn: orphans listed"; else pass; fi
done
finish
