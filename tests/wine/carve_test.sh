#!/bin/bash
# Files found by their content, in the real DLL of both builds: the quick-formatted carving images
# (tests/fixtures/make-carve-images: FAT32, NTFS, exFAT) mapped as J:, K: and L:. Each drive's root
# lists "## Found by content"; entering it carves the free clusters; the folder begins with its
# rescan entry and holds a folder per format. Every carved file is copied out (FsGetFile), each
# as long as the listing says, and at least 95 % of the samples the description says should come
# back whole (contiguous and intact) come back byte for byte (tests/fixtures/compare-carved).
# Opening the rescan entry answers FS_EXEC_SYMLINK to the folder, and the folder listed again
# carves again to the same files. Then `quenrith carve` of each image, held to the same 95 %.
#   tests/wine/carve_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
drives=(J:carve-fat32 K:carve-ntfs L:carve-exfat)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    maps=()
    for pair in "${drives[@]}"; do
        [ -f "$fixtures/${pair#*:}.img" ] || { echo "FAIL: no $fixtures/${pair#*:}.img (tests/fixtures/make-carve-images makes it)" >&2; exit 1; }
        maps+=("${pair%%:*}=$fixtures/${pair#*:}.img")
    done
    cd "$repo" && tools/with-drives "${maps[@]}" -- bash "$here/carve_test.sh" --inside "$fixtures"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2
suite="files found by content (win32, win64)"
cd "$repo" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
content='## Found by content'
rescan=' :: Rescan this disk ::'

for b in win32 win64; do
    for pair in "${drives[@]}"; do
        letter=${pair%%:*} image=${pair#*:}
        folder="\\$letter:\\$content"
        what="$b $image"
        # The root, then the content folder's tree: entering it carves.
        timeout 600 wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" ls "\\$letter:" -- tree "$folder" 2>/dev/null |
            tr -d '\r' > "$work/$b-$image.first"
        expect_eq "${PIPESTATUS[0]}" 0 "$what: wfxhost ends by itself"
        first=$(cat "$work/$b-$image.first")
        expect_line "$first" "00000010 0 - $content" "$what: the root lists the content folder"
        # The tree's lines below the folder: "ATTRIBUTES SIZE TIME PATH" (TIME is "-" or a date
        # and a time), the path from the folder on.
        # (The folder goes through the environment: awk -v would take its backslashes as escapes.)
        F="$folder\\" awk '/^[0-9A-F]+ [0-9]+ / && (i = index($0, " " ENVIRON["F"])) {
                print $1 "\t" $2 "\t" substr($0, i + 1 + length(ENVIRON["F"])) }' "$work/$b-$image.first" > "$work/$b-$image.items"
        expect_eq "$(head -n 1 "$work/$b-$image.items")" "00000000	0	$rescan" "$what: the rescan entry comes first"
        # The folders by format, and the files in them (no deeper).
        awk -F'\t' 'substr($1, 7, 1) ~ /[13579BDF]/ { print $3 }' "$work/$b-$image.items" > "$work/$b-$image.formats"
        awk -F'\t' 'substr($1, 7, 1) !~ /[13579BDF]/ && $3 ~ /\\/ { print $3 "\t" $2 }' "$work/$b-$image.items" > "$work/$b-$image.files"
        [ -s "$work/$b-$image.files" ] && pass || fail "$what: no carved file listed"
        if awk -F'\t' '{ n = split($1, p, "\\"); if (n != 2 || p[2] !~ ("^c[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]\\." p[1] "$")) exit 1 }' "$work/$b-$image.files"; then
            pass; else fail "$what: a carved file is not named cNNNNNNNN.EXT in the folder of its extension"; fi

        # Every format folder copied out, then the rescan entry opened and the folder listed again.
        out=$work/$b/$image
        mkdir -p "$out"
        args=()
        while read -r format; do
            args+=(copy "$folder\\$format" "$(winpath "$out")\\$format" --)
        done < "$work/$b-$image.formats"
        timeout 900 wine "build/$b/wfxhost.exe" "build/$b/Quenrith.dll" tree "$folder" -- "${args[@]}" \
            exec "$folder\\$rescan" open -- tree "$folder" 2>/dev/null | tr -d '\r' > "$work/$b-$image.second"
        expect_eq "${PIPESTATUS[0]}" 0 "$what: wfxhost ends by itself after the copies"
        second=$(cat "$work/$b-$image.second")
        expect_line "$second" "FS_EXEC_SYMLINK $folder\\" "$what: the rescan entry leads back to the folder"
        # The three listings of the folder are the same: the first process's, and this one's
        # before and after the rescan.
        F="$folder\\" awk 'index($0, ENVIRON["F"]) && /^[0-9A-F]+ [0-9]+ /' "$work/$b-$image.second" > "$work/$b-$image.both"
        half=$(($(wc -l < "$work/$b-$image.both") / 2))
        head -n "$half" "$work/$b-$image.both" > "$work/$b-$image.before"
        tail -n +"$((half + 1))" "$work/$b-$image.both" > "$work/$b-$image.after"
        listed=$(grep -F "$folder\\" "$work/$b-$image.first" | grep -E '^[0-9A-F]{8} ')
        if [ -n "$listed" ] && [ "$listed" = "$(cat "$work/$b-$image.before")" ] && [ "$listed" = "$(cat "$work/$b-$image.after")" ]; then
            pass; else
            fail "$what: the folder listed after the rescan differs (< before, > after)"
            diff <(printf '%s\n' "$listed") "$work/$b-$image.after" | head -20 >&2
        fi
        # Each file came back (FS_FILE_OK), as long as the listing said.
        while IFS=$'\t' read -r path size; do
            if grep -qF "FS_FILE_OK $folder\\$path -> $(winpath "$out")\\$path progress " <<< "$second"; then pass; else
                fail "$what: the copy of $path does not answer FS_FILE_OK"; fi
            local_file=$out/${path//\\//}
            if [ -f "$local_file" ]; then expect_eq "$(stat -c %s "$local_file")" "$size" "$what: size of $path"; else
                fail "$what: $path not written"; fi
        done < "$work/$b-$image.files"
        # At least 95 % of the samples that should come back whole came back byte for byte.
        if tests/fixtures/compare-carved --require 95 "$fixtures/$image.carved" "$out" > "$work/$b-$image.compare" 2>&1; then
            pass; else
            fail "$what: fewer than 95 % of the samples that should come back whole came back:"
            sed 's/^/    /' "$work/$b-$image.compare" >&2
        fi
    done
done

# quenrith carve over the same images: every file it writes is listed as written, and the samples
# come back as through the plugin.
q=build/native/quenrith
for image in carve-fat32 carve-ntfs carve-exfat; do
    out=$work/quenrith-$image
    rm -rf "$out"
    "$q" carve "$fixtures/$image.img" "$out" > "$work/quenrith-$image.log" 2> "$work/quenrith-$image.err"
    expect_eq "$?" 0 "quenrith carve $image: every file written"
    written=$(grep -c '^FS_FILE_OK ' "$work/quenrith-$image.log")
    expect_eq "$(find "$out" -type f | wc -l)" "$written" "quenrith carve $image: one file for each line"
    if tests/fixtures/compare-carved --require 95 "$fixtures/$image.carved" "$out" > "$work/quenrith-$image.compare" 2>&1; then
        pass; else
        fail "quenrith carve $image: fewer than 95 % of the samples that should come back whole came back:"
        sed 's/^/    /' "$work/quenrith-$image.compare" >&2
    fi
done

finish
