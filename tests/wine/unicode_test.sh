#!/bin/bash
# Names in every script, in the real DLL of both builds: the Unicode fixtures (FAT16 by mtools,
# NTFS by ntfs-3g) mapped as J: and K:, listed through the host's Unicode functions and through
# its ANSI ones (wfxhost --ansi), and every erased file copied out under its exact name onto a
# scratch NTFS volume mounted with ntfs-3g (NTFS takes names of 255 UTF-16 units, which a Linux
# file system of 255 bytes could not), where the names and bytes are checked from the Linux side.
#   tests/wine/unicode_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    work=$(mktemp -d)
    mnt=$work/target
    mkdir -p "$mnt"
    cleanup() { mountpoint -q "$mnt" && umount "$mnt"; rm -rf "$work"; }
    trap cleanup EXIT
    truncate -s 64M "$work/target.img"
    mkntfs -F -Q -q "$work/target.img" >/dev/null 2>&1 || { echo "cannot make the scratch NTFS volume" >&2; exit 1; }
    ntfs-3g "$work/target.img" "$mnt" || { echo "cannot mount the scratch NTFS volume" >&2; exit 1; }
    cd "$repo" && tools/with-drives J="$fixtures/unicode-fat16.img" K="$fixtures/unicode-ntfs.img" N="$mnt" \
        -- bash "$here/unicode_test.sh" --inside "$fixtures" "$mnt"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2 mnt=$3
messages=$(mktemp)
trap 'rm -f "$messages"' EXIT
suite="Unicode names (win32, win64)"
cd "$repo" || exit 1

for b in win32 win64; do
    # Wine's own messages go to a file, shown when a copy fails.
    host_run() { wine "build/$b/wfxhost.exe" "$@" "build/$b/Quenrith.dll" "${cmd[@]}" 2>"$messages" | tr -d '\r' | without_carved; }
    for pair in J:unicode-fat16 K:unicode-ntfs; do
        letter=${pair%%:*} image=${pair#*:}
        base=$fixtures/$image
        cmd=(tree "\\$letter:")
        host_run > "$mnt/$b-$letter.tree"
        cmd=(tree "\\$letter:")
        host_run --ansi > "$mnt/$b-$letter.ansi"

        # The listing shows the names exactly; names that are one to Windows are told apart.
        if python3 "$here/compare_unicode_listing.py" "$mnt/$b-$letter.tree" "$base" "$letter"; then pass; else
            fail "$b $image: the Unicode listing differs from the fixture's names"; fi

        # Every erased file, copied under the name the listing gives it, each into a folder of its
        # own; the copies are checked on the Linux side of the target volume.
        k=0
        mkdir -p "$mnt/$b-$letter"
        while IFS=$'\t' read -r remote sha; do
            k=$((k + 1))
            name=${remote##*\\}
            mkdir -p "$mnt/$b-$letter/$k"
            cmd=(get "\\$letter:$remote" "N:\\$b-$letter\\$k\\$name")
            line=$(host_run)
            if [ "$(printf '%s' "$name" | wc -c)" -gt 255 ]; then
                # Wine makes every name a Unix name of 255 bytes at most, so a name of 255
                # Cyrillic units cannot be created through it: the copy says so, and quenrith
                # shows the engines keep the name whole, onto the same volume.
                expect_eq "${line%% *}" FS_FILE_WRITEERROR "$b $image: get $remote, which Wine cannot create"
                mkdir -p "$mnt/native-$letter"
                "$repo/build/native/quenrith" get "$fixtures/$image.img" "$remote" "$mnt/native-$letter/$name" > /dev/null
                got=$(sha256sum "$mnt/native-$letter/$name" 2>/dev/null | cut -d' ' -f1)
                expect_eq "$got" "$sha" "$image: quenrith recovers $remote byte for byte under its name"
                continue
            fi
            expect_eq "${line%% *}" FS_FILE_OK "$b $image: get $remote"
            [ "${line%% *}" = FS_FILE_OK ] || { printf '%s\n' "$line"; cat "$messages"; } | sed 's/^/    /' >&2
            got=$(sha256sum "$mnt/$b-$letter/$k/$name" 2>/dev/null | cut -d' ' -f1)
            expect_eq "$got" "$sha" "$b $image: $remote recovered byte for byte under its name"
        done < <(python3 "$here/compare_unicode_listing.py" --files "$mnt/$b-$letter.tree" "$base" "$letter")

        # A folder with a Japanese name, copied as the host copies a folder: its own name on
        # the target too.
        cmd=(copy "\\$letter:\\写真フォルダ" "N:\\$b-$letter-copy\\写真フォルダ")
        host_run > /dev/null
        sha=$(awk -F'\t' '$2 == "\\写真フォルダ\\花見の写真.jpg" { print $4 }' "$base.erased")
        got=$(sha256sum "$mnt/$b-$letter-copy/写真フォルダ/花見の写真.jpg" 2>/dev/null | cut -d' ' -f1)
        expect_eq "$got" "$sha" "$b $image: a folder copy keeps the Unicode names"

        # The commands on items with Unicode paths: the rescan entry of a folder named in Japanese
        # sends the host back to that folder, and an erased folder has the plugin's icon.
        if [ "$letter" = K ]; then
            cmd=(exec "\\K:\\写真フォルダ\\ :: Rescan this disk ::" open)
            expect_eq "$(host_run)" "FS_EXEC_SYMLINK \\K:\\写真フォルダ\\" "$b $image: the rescan entry of a Unicode folder"
        fi
        cmd=(icon "\\$letter:\\写真フォルダ\\" --small)
        expect_eq "$(host_run)" "FS_ICON_EXTRACTED \\$letter:\\写真フォルダ\\ 16x16" "$b $image: the icon of an erased folder named in Japanese"

        # Through the ANSI functions the listing is what it always was: the same items, names in
        # the ANSI code page, and the two Cyrillic names that are one there told apart as such.
        ansi=$(iconv -f cp1252 -t utf-8 "$mnt/$b-$letter.ansi")
        expect_eq "$(grep -c . "$mnt/$b-$letter.ansi")" "$(grep -c . "$mnt/$b-$letter.tree")" "$b $image: as many items through the ANSI functions"
        expect_line "$(printf '%s\n' "$ansi" | sed -E 's/^[0-9A-F]{8} [0-9]+ (- |[0-9-]{10} [0-9:]{8} )//')" "\\$letter:\\????.txt" "$b $image: ANSI name of Файл.txt"
        expect_line "$(printf '%s\n' "$ansi" | sed -E 's/^[0-9A-F]{8} [0-9]+ (- |[0-9-]{10} [0-9:]{8} )//')" "\\$letter:\\???? (1).txt" "$b $image: ANSI name of Дело.txt, made unique"
        expect_no_line "$ansi" "$(grep -m1 'Файл.txt' "$mnt/$b-$letter.tree")" "$b $image: no Unicode name through the ANSI functions"
        # The first of the two is the file filed first, as in the Unicode listing.
        first=$(grep -E ' \\'"$letter"':\\(Файл|Дело)\.txt$' "$mnt/$b-$letter.tree" | head -1 | sed -E 's/.*\\//')
        cmd=(get "\\$letter:\\????.txt" "N:\\$b-$letter-ansi.bin")
        line=$(host_run --ansi)
        expect_eq "${line%% *}" FS_FILE_OK "$b $image: ANSI get of ????.txt"
        sha=$(awk -F'\t' -v p="\\$first" '$2 == p { print $4 }' "$base.erased")
        expect_eq "$(sha256sum "$mnt/$b-$letter-ansi.bin" 2>/dev/null | cut -d' ' -f1)" "$sha" "$b $image: ????.txt is $first"
    done
done
finish
