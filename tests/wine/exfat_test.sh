#!/bin/bash
# exFAT volumes (tests/fixtures/make-exfat-images: 4 KiB, 32 KiB and 1 MiB clusters, 4096-byte
# sectors) in the real DLL of both builds, each image mapped as a drive of its own. Wine reports
# them as "NTFS", so the drive table must go by the boot sector. The drives are in the root
# listing; the host's tree (through the Unicode functions) lists exactly the erased items of
# fls -r -d with their sizes and write times; every intact erased file comes back byte for byte
# with its write time; and `quenrith tree` of each image is the plugin's listing.
#   tests/wine/exfat_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
drives=(J:exfat4k K:exfat32k L:exfat1m M:exfat4ks)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    maps=()
    for pair in "${drives[@]}"; do
        [ -f "$fixtures/${pair#*:}.img" ] || { echo "FAIL: no $fixtures/${pair#*:}.img (tests/fixtures/make-exfat-images makes it)" >&2; exit 1; }
        maps+=("${pair%%:*}=$fixtures/${pair#*:}.img")
    done
    cd "$repo" && tools/with-drives "${maps[@]}" -- bash "$here/exfat_test.sh" --inside "$fixtures"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2
suite="exFAT drives (win32, win64)"
cd "$repo" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for b in win32 win64; do
    args=(ls '\')
    for pair in "${drives[@]}"; do
        letter=${pair%%:*} image=${pair#*:}
        args+=(-- tree "\\$letter:")
        mkdir -p "$work/$b/$image"
        n=0
        while IFS=$'\t' read -r kind path size sha intact location layout flags; do
            [ "$kind" = file ] && [ "$intact" = yes ] || continue
            n=$((n + 1))
            args+=(-- get "\\$letter:$path" "$(winpath "$work/$b/$image")\\$n")
        done < <(described "$fixtures/$image.erased")
    done
    timeout 120 wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" "${args[@]}" 2>/dev/null | tr -d '\r' | without_carved > "$work/$b.log"
    expect_eq "${PIPESTATUS[0]}" 0 "$b: wfxhost ends by itself"

    for pair in "${drives[@]}"; do
        letter=${pair%%:*} image=${pair#*:}
        expect_line "$(cat "$work/$b.log")" "00000010 0 - $letter:" "$b $image: the drive in the root listing"
        # Erased items (those with a time; the live folders above them show "-"): kind, path,
        # size (a folder's as 0) and write time, against fls -l, whose first time is the
        # modification time. fls's $OrphanFiles are its guesses at free clusters, not entries.
        sed -E -n "s/^([0-9A-F]{8}) ([0-9]+) ([0-9-]{10} [0-9:]{8}) \\\\$letter:(.*)$/\\1\t\\2\t\\3\t\\4/p" "$work/$b.log" |
            awk -F'\t' '{ d = substr($1, 7, 1) ~ /[13579BDF]/; print (d ? "folder" : "file") "\t" $4 "\t" (d ? 0 : $2) "\t" $3 }' | sort > "$work/$b-$image.listed"
        awk -F'\t' '$2 !~ /^\$OrphanFiles/ {
                d = substr($1, 1, 1) == "d"; p = $2; gsub("/", "\\", p)
                print (d ? "folder" : "file") "\t\\" p "\t" (d ? 0 : $7) "\t" substr($3, 1, 19) }' \
            "$fixtures/$image.fls" | sort > "$work/$image.fls"
        if [ -s "$work/$image.fls" ] && cmp -s "$work/$b-$image.listed" "$work/$image.fls"; then pass; else
            fail "$b $image: the erased items listed differ from fls -r -d -l (< plugin, > fls)"
            diff "$work/$b-$image.listed" "$work/$image.fls" | head -20 >&2
        fi
        # Every item of the description by its exact name and size.
        while IFS=$'\t' read -r kind path size sha intact location layout flags; do
            [ "$kind" = file ] || size=0
            if cut -f1-3 "$work/$b-$image.listed" | grep -qxF "$kind	$path	$size"; then pass; else
                fail "$b $image: $kind $path ($size bytes) not listed"; fi
        done < <(described "$fixtures/$image.erased")

        n=0
        while IFS=$'\t' read -r kind path size sha intact location layout flags; do
            [ "$kind" = file ] && [ "$intact" = yes ] || continue
            n=$((n + 1))
            if grep -qF "FS_FILE_OK \\$letter:$path -> " "$work/$b.log"; then pass; else fail "$b $image: get $path does not answer FS_FILE_OK"; fi
            check_recovered "$work/$b/$image/$n" "$size" yes "$sha" 0 "$b $image: $path"
        done < <(described "$fixtures/$image.erased")
        [ "$n" -ge 8 ] && pass || fail "$image: only $n intact erased files described"
    done
done

# quenrith over each image prints what the plugin lists of its drive.
for pair in "${drives[@]}"; do
    letter=${pair%%:*} image=${pair#*:}
    timeout 60 wine build/win64/wfxhost.exe build/win64/Quenrith.dll tree "\\$letter:" 2>/dev/null | tr -d '\r' | entries_only |
        sed "s/ \\\\$letter:\\\\/ \\\\/" > "$work/$image.host"
    timeout 60 build/native/quenrith tree "$fixtures/$image.img" 2> "$work/$image.err" | entries_only > "$work/$image.cli"
    expect_eq "${PIPESTATUS[0]}" 0 "$image: quenrith tree ends well"
    if [ -s "$work/$image.host" ] && cmp -s "$work/$image.host" "$work/$image.cli"; then pass; else
        fail "$image: quenrith tree differs from the plugin's listing (< plugin, > quenrith)"
        diff "$work/$image.host" "$work/$image.cli" | head -20 >&2
    fi
done

finish
