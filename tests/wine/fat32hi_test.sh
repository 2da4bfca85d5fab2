#!/bin/bash
# A FAT32 drive (H:) whose erased entries lost the upper 16 bits of their start clusters, as
# Windows leaves them: folder matching finds the erased folders and lists their contents; type
# matching finds the files of types the signature table knows, which come back byte for byte.
#   tests/wine/fat32hi_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="FAT32 with cleared upper halves ($(basename "$build"))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }

# Every erased entry is listed where it belongs, the folders' contents included.
host_run tree '\H:' > "$work/tree"
fls -r -d -p "$fixtures/fat32hi.img" > "$work/fls"
if python3 "$here/compare_listing.py" "$work/tree" "$fixtures/fat32hi" "$work/fls" H; then pass; else fail "listing differs (above)"; fi

rm -rf "${out:?}/fat32hi"
host_run copy '\H:' 'W:\fat32hi' > "$work/copy"
known=0 told=0
while IFS=$'\t' read -r kind path size sha intact location layout flags; do
    [ "$kind" = file ] && [ "$intact" = yes ] && [ "$size" -gt 0 ] || continue
    [[ ",$flags," == *",hiword-cleared,"* ]] || continue
    file="$out/fat32hi$(printf '%s' "$path" | tr '\\' /)"
    got=$( [ -f "$file" ] && sha256sum < "$file" | cut -d' ' -f1 )
    case "${path##*.}" in
        jpg|png|pdf)
            known=$((known + 1))
            expect_eq "$got" "$sha" "$path (found by its type) byte for byte" ;;
        *)
            # A type without a dependable signature: the start cluster stays as the entry has it.
            [ "$got" = "$sha" ] && told=$((told + 1)) ;;
    esac
done < <(described "$fixtures/fat32hi.erased")
echo "$suite: $known files of known types checked; $told of the others came back whole as well"
[ "$known" -ge 40 ] && pass || fail "only $known files of known types were checked"

finish
