#!/bin/bash
# FAT volumes of 4096-byte sectors and of the largest clusters (tests/fixtures/make-fat-geometry-images)
# in the real DLL of both builds, each image mapped as a drive of its own: the host's tree lists
# exactly the erased items The Sleuth Kit lists (fls -r -d), and every intact erased file comes
# back byte for byte. One wfxhost run per build lists and copies all the drives.
#   tests/wine/fat_geometry_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# Drive letter and image, one pair per fixture.
drives=(J:fatgeo12 K:fatgeo16 L:fatgeo32 M:fatgeo12x N:fatgeo16x O:fatgeo32x P:fatgeo16k Q:fatgeo32k)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    maps=()
    for pair in "${drives[@]}"; do
        [ -f "$fixtures/${pair#*:}.img" ] || { echo "FAIL: no $fixtures/${pair#*:}.img (tests/fixtures/make-fat-geometry-images makes it)" >&2; exit 1; }
        maps+=("${pair%%:*}=$fixtures/${pair#*:}.img")
    done
    cd "$repo" && tools/with-drives "${maps[@]}" -- bash "$here/fat_geometry_test.sh" --inside "$fixtures"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2
suite="FAT sector and cluster sizes (win32, win64)"
cd "$repo" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A path of fls as the listing names it: TSK shows the lost first character of an erased short
# name as '_', the plugin as '-'.
listed_path() { printf '\\%s' "$1" | tr / '\\' | sed 's/\\_/\\-/g'; }
# An item of a description as the listing names it: an erased 8.3 entry has lost its first
# character.
described_path() { if [[ ,$2, == *,8.3,* ]]; then local b=${1##*\\}; printf '%s\\-%s' "${1%\\*}" "${b:1}"; else printf '%s' "$1"; fi; }

for b in win32 win64; do
    args=(init)
    for pair in "${drives[@]}"; do
        letter=${pair%%:*} image=${pair#*:}
        args+=(-- tree "\\$letter:")
        mkdir -p "$work/$b/$image"
        n=0
        while IFS=$'\t' read -r kind path size sha intact location layout flags; do
            [ "$kind" = file ] && [ "$intact" = yes ] || continue
            n=$((n + 1))
            args+=(-- get "\\$letter:$(described_path "$path" "$flags")" "$(winpath "$work/$b/$image")\\$n")
        done < <(described "$fixtures/$image.erased")
    done
    timeout 120 wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" "${args[@]}" 2>/dev/null | tr -d '\r' | without_carved > "$work/$b.log"
    expect_eq "${PIPESTATUS[0]}" 0 "$b: wfxhost ends by itself"

    for pair in "${drives[@]}"; do
        letter=${pair%%:*} image=${pair#*:}
        # Erased items: every file, and the folders that carry a time (existing ones show "-").
        sed -E -n "s/^([0-9A-F]{8}) [0-9]+ ([0-9-]{10} [0-9:]{8}) \\\\$letter:(.*)$/\\1 \\3/p" "$work/$b.log" |
            awk '{ kind = (substr($1, 7, 1) ~ /[13579BDF]/) ? "folder" : "file"; sub(/^[^ ]* /, ""); print kind " " $0 }' |
            sort > "$work/$b-$image.listed"
        while IFS=$'\t' read -r inode path; do
            printf '%s %s\n' "$([ "${inode:0:1}" = d ] && echo folder || echo file)" "$(listed_path "$path")"
        done < "$fixtures/$image.fls" | sort > "$work/$image.fls"
        if [ -s "$work/$image.fls" ] && cmp -s "$work/$b-$image.listed" "$work/$image.fls"; then pass; else
            fail "$b $image: the erased items listed differ from fls -r -d (< plugin, > fls)"
            diff "$work/$b-$image.listed" "$work/$image.fls" | head -20 >&2
        fi

        n=0
        while IFS=$'\t' read -r kind path size sha intact location layout flags; do
            [ "$kind" = file ] && [ "$intact" = yes ] || continue
            n=$((n + 1))
            remote="\\$letter:$(described_path "$path" "$flags")"
            if grep -qF "FS_FILE_OK $remote -> " "$work/$b.log"; then pass; else fail "$b $image: get $path does not answer FS_FILE_OK"; fi
            expect_eq "$(sha256sum < "$work/$b/$image/$n" 2>/dev/null | cut -d' ' -f1)" "$sha" "$b $image: $path byte for byte"
        done < <(described "$fixtures/$image.erased")
        [ "$n" -ge 5 ] && pass || fail "$image: only $n intact erased files described"
    done
done

finish
