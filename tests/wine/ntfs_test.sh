#!/bin/bash
# The host's copy command on the NTFS fixture drive under Wine (S:): every intact erased file
# comes back byte for byte with the entry's write time, under the name the listing gives it.
#   tests/wine/ntfs_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="NTFS recovery ($(basename "$build"))"
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }

rm -rf "${out:?}/ntfs"
log=$(host_run init -- copy '\S:' 'W:\ntfs')
expect_no_line "$log" "" "ntfs: copy ran"
while IFS=$'\t' read -r kind path size sha intact location layout flags; do
    [ "$kind" = file ] || continue
    local_path="$out/ntfs$(printf '%s' "$path" | tr '\\' /)"
    dir=$(dirname "$local_path") base=$(basename "$local_path")
    # A file whose folder's record was reused is filed under the old folder's record number.
    if [[ ,$flags, == *,orphan,* ]]; then
        dir=$(printf '%s\n' "$out/ntfs/## Broken Links/#"*" - Orphan" | while read -r d; do
            [ -e "$d/$base" ] && { echo "$d"; break; }; done)
        [ -n "$dir" ] || dir="$out/ntfs/## Broken Links"
        local_path="$dir/$base"
    fi
    # Two erased files of one name come back as name and name (1).
    check_recovered "$local_path" "$size" "$intact" "$sha" 1 "ntfs: $path ($layout)"
done < <(described "$fixtures/ntfs.erased")
finish
