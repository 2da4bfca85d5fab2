#!/bin/bash
# NTFS of other geometries in the real DLL of both builds: mkntfs's volumes of 2 MiB clusters
# (K:) and of 4096-byte sectors with 4 KiB and 64 KiB clusters (L:, M:), and the partition of
# the disk Windows formatted with 2 MiB clusters (N:), each mapped as a drive. The erased items
# listed are those the fixture maker erased (and that fls -r -d lists, where The Sleuth Kit
# reads the volume), every erased file is copied out byte for byte, and the Windows volume lists
# its folders.
#   tests/wine/ntfs_geometry_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    cd "$repo" && tools/with-drives K="$fixtures/ntfs-2m.img" L="$fixtures/ntfs-4k.img" M="$fixtures/ntfs-4k64k.img" \
        N="$fixtures/ntfs-win2m.img" O="$out" -- bash "$here/ntfs_geometry_test.sh" --inside "$fixtures" "$out"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2 out=$3
suite="NTFS geometries (win32, win64)"
cd "$repo" || exit 1

# The paths below the drive that a tree listing shows, rescan entries and the made-up folder of
# files found by content (tests/wine/carve_test.sh's) left out.
listed() { sed -E 's/\r$//; s/^[0-9A-F]{8} [0-9]+ (- |[0-9-]{10} [0-9:]{8} )//' "$1" | grep -F "\\$2:\\" |
           grep -vF ' :: ' | sed "s/^\\\\$2://" | grep -v '^\\## Found by content\(\\\|$\)' | sort; }
# The erased items of a description, and its existing folders.
erased_paths() { described "$1.erased" | cut -f2 | sort; }
# The system folder $Extend is an existing folder on every volume.
present_folders() { { described "$1.present" | awk -F'\t' '$1 == "folder" { print $2 }'; echo '\$Extend'; } | sort; }
# fls -r -d -p's erased items as paths, without the unnamed records mkntfs keeps in reserve.
fls_paths() { grep -F ' * ' "$1" | cut -f2 | grep -v '^\$OrphanFiles/' | sed 's|/|\\|g; s|^|\\|' | sort; }

for b in win32 win64; do
    host() { wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }
    for pair in K:ntfs-2m L:ntfs-4k M:ntfs-4k64k; do
        letter=${pair%%:*} image=${pair#*:}
        base=$fixtures/$image
        host tree "\\$letter:" > "$out/$b-$letter.tree"
        # Everything listed is erased, but the existing folders that lead to erased items.
        expect_eq "$(comm -23 <(listed "$out/$b-$letter.tree" "$letter") <(present_folders "$base"))" \
            "$(erased_paths "$base")" "$b $image: the erased items listed"
        if [ -f "$base.fls" ]; then
            expect_eq "$(comm -23 <(listed "$out/$b-$letter.tree" "$letter") <(present_folders "$base"))" \
                "$(fls_paths "$base.fls")" "$b $image: the erased items fls -r -d lists"
        fi
        # Sizes as the listing gives them.
        while IFS=$'\t' read -r kind path size sha _; do
            [ "$kind" = file ] || continue
            expect_line "$(sed -E 's/^[0-9A-F]{8} ([0-9]+) [0-9-]{10} [0-9:]{8} (.*)$/\1 \2/' "$out/$b-$letter.tree")" \
                "$size \\$letter:$path" "$b $image: size of $path"
            target="$b-$letter-${path##*\\}"
            line=$(host get "\\$letter:$path" "O:\\$target")
            expect_eq "${line%% *}" FS_FILE_OK "$b $image: get $path"
            expect_eq "$(sha256sum "$out/$target" 2>/dev/null | cut -d' ' -f1)" "$sha" "$b $image: $path recovered byte for byte"
        done < <(described "$base.erased")
    done

    # The volume Windows formatted: its folders, and no file (nothing was erased on it).
    host tree '\N:' > "$out/$b-N.tree"
    while IFS= read -r folder; do
        expect_line "$(grep -F ' :: ' -v "$out/$b-N.tree")" "00000016 0 - \\N:$folder" "$b Windows 2 MiB sample: folder $folder"
    done < <(present_folders "$fixtures/ntfs-win2m")
    expect_eq "$(grep -cE '^[0-9A-F]{8} [0-9]+ [0-9-]{10} ' "$out/$b-N.tree")" 0 "$b Windows 2 MiB sample: no erased file"
    # quenrith finds the partition on the whole disk by its table and lists what the DLL lists.
    expect_eq "$(build/native/quenrith tree "$fixtures/ntfs-win2m-disk.raw" 2>&1 | entries_only)" "$(sed 's/\\N:\\/\\/' "$out/$b-N.tree" | entries_only)" \
        "$b Windows 2 MiB sample: quenrith on the whole disk lists what the DLL lists"
done
finish
