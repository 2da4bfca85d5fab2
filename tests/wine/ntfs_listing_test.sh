#!/bin/bash
# The NTFS fixture drive under Wine (S:) against The Sleuth Kit and ntfsundelete on the same
# image: the plugin's tree lists what fls -r -d and ntfsundelete --scan find, every difference
# explained by a rule of compare_ntfs_listing.py, and the files its copy recovers are the bytes
# icat gives.
#   tests/wine/ntfs_listing_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="NTFS listing against TSK and ntfsundelete ($(basename "$build"))"
img=$fixtures/ntfs.img
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }

rm -rf "${out:?}/ntfs-tsk"
host_run init -- tree '\S:' >"$work/tree"
# The fixture's names are ASCII: the ANSI functions list them exactly as the Unicode ones.
wine "$build/wfxhost.exe" --ansi "$build/Quenrith.dll" init -- tree '\S:' 2>/dev/null | tr -d '\r' | without_carved >"$work/ansi"
if [ -s "$work/ansi" ] && cmp -s "$work/ansi" "$work/tree"; then pass; else
    fail "the ANSI listing differs from the Unicode one"; diff "$work/ansi" "$work/tree" | head >&2; fi
host_run init -- copy '\S:' 'W:\ntfs-tsk' >"$work/copy"
fls -r -d -l -p -z UTC "$img" >"$work/fls" || fail "fls cannot read $img"
fls -r -u -D -p "$img" >"$work/folders" || fail "fls cannot read $img"
/sbin/ntfsundelete --scan "$img" >"$work/undelete" 2>&1 || fail "ntfsundelete cannot read $img"
if report=$(python3 "$here/compare_ntfs_listing.py" "$work/tree" "$work/fls" "$work/folders" \
        "$work/undelete" "$img" "$out/ntfs-tsk" S); then
    pass
else
    fail "ntfs listing:"
fi
printf '%s\n' "$report" | sed 's/^/    /'
rm -rf "${out:?}/ntfs-tsk"
finish
