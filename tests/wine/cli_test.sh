#!/bin/bash
# The command-line program against the real plugin: on every fixture drive, `quenrith tree` prints
# the lines that wfxhost prints for the plugin (P: FAT16, Q: FAT12, R: FAT32, S: NTFS, H: FAT32
# with cleared upper halves, X: and Y: the FAT cases), and `quenrith get` of every listed file
# brings each intact erased file back byte for byte, under the name the listing gives it, with its
# write time.
#   tests/wine/cli_test.sh NATIVE_BUILD WIN_BUILD FIXTURES
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
native=$(readlink -f "$1") build=$(readlink -f "$2") fixtures=$(readlink -f "$3")
suite="quenrith against the plugin ($(basename "$native"), $(basename "$build"))"
q=$native/quenrith
work=$(mktemp -d)
# Nothing may land in the current folder, whatever goes wrong.
cd "$work" || exit 1
trap 'rm -rf "$work"' EXIT
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r'; }

# wfxhost names items below the drive (\S:\Docs); quenrith below the image (\Docs).
for pair in P:fat16 Q:fat12 R:fat32 S:ntfs H:fat32hi; do
    letter=${pair%%:*} image=${pair#*:}
    img=$fixtures/$image.img
    host_run tree "\\$letter:" | sed "s/ \\\\$letter:\\\\/ \\\\/" | entries_only > "$work/$image.host"
    "$q" tree "$img" 2> "$work/$image.err" | entries_only > "$work/$image.cli"
    if [ -s "$work/$image.host" ] && cmp -s "$work/$image.host" "$work/$image.cli"; then pass; else
        fail "$image: quenrith tree differs from the plugin's listing"; diff "$work/$image.host" "$work/$image.cli" | head -20 >&2; fi
    expect_eq "$(cat "$work/$image.err")" "" "$image: nothing on stderr when it is not a terminal"
    # One folder, by a lower-case path with slashes, as the host lists it.
    folder=$(grep -v '^total' "$work/$image.cli" | awk '$1 == "00000010" || $1 == "00000030"' | head -1 | sed -E 's/^[0-9A-F]{8} [0-9]+ (- |[0-9-]{10} [0-9:]{8} )//')
    if [ -n "$folder" ]; then
        lower=$(printf '%s' "$folder" | tr 'A-Z\\' 'a-z/')
        expect_eq "$("$q" ls "$img" "$lower")" "$(host_run ls "\\$letter:$folder")" "$image: ls $lower"
    fi

    # Every file the tree lists, recovered; then each intact erased file must be among them.
    out=$work/$image.out
    mkdir -p "$out"
    n=0
    : > "$work/$image.got"
    while IFS=$'\t' read -r attr remote; do
        n=$((n + 1))
        local_file=$out/$n
        line=$("$q" get "$img" "$remote" "$local_file")
        case $line in
            "FS_FILE_OK "*) ;;
            "FS_FILE_READERROR "*) continue ;;
            *) fail "$image: get $remote: $line"; continue ;;
        esac
        [ -f "$local_file" ] || continue
        printf '%s\t%s\t%s\n' "$(sha256sum < "$local_file" | cut -d' ' -f1)" "${remote##*\\}" \
            "$(TZ=UTC stat -c %y "$local_file" | cut -c1-19)" >> "$work/$image.got"
    done < <(sed -E -n 's/^([0-9A-F]{8}) [0-9]+ (- |[0-9-]{10} [0-9:]{8} )(.*)$/\1\t\3/p' "$work/$image.cli" |
             awk -F'\t' '$1 !~ /[13579BDF][0-9A-F]$/ && $2 !~ / :: Rescan this disk ::$/')
    while IFS=$'\t' read -r kind path size sha intact location layout flags; do
        [ "$kind" = file ] && [ "$intact" = yes ] && [ "$size" -gt 0 ] || continue
        base=${path##*\\}
        # A lost upper half is found again only for types with a dependable signature.
        [[ ,$flags, == *,hiword-cleared,* && ! ${base##*.} =~ ^(jpg|png|pdf)$ ]] && continue
        # An erased 8.3 entry has lost its first character.
        [[ ,$flags, == *,8.3,* ]] && base=-${base:1}
        stem=${base%.*} ext=${base##*.}
        if awk -F'\t' -v sha="$sha" -v a="$base" -v b="$stem (1).$ext" -v c="$stem (2).$ext" \
            '$1 == sha && ($2 == a || $2 == b || $2 == c) && $3 == "2023-05-17 10:20:30" { found = 1 } END { exit !found }' \
            "$work/$image.got"; then pass; else fail "$image: $path not recovered byte for byte with its time"; fi
    done < <(described "$fixtures/$image.erased")
done

# The small FAT images of tests/fixtures/make-fat-cases (X: fatcase12, Y: fatcase16): the tree
# ends by itself and is the plugin's, and each erased file comes back as icat -r gives it.
for pair in X:fatcase12 Y:fatcase16; do
    letter=${pair%%:*} image=${pair#*:}
    img=$fixtures/$image.img
    host_run tree "\\$letter:" | sed "s/ \\\\$letter:\\\\/ \\\\/" | entries_only > "$work/$image.host"
    timeout 60 "$q" tree "$img" | entries_only > "$work/$image.cli"
    expect_eq "${PIPESTATUS[0]}" 0 "$image: quenrith tree ends by itself"
    if [ -s "$work/$image.host" ] && cmp -s "$work/$image.host" "$work/$image.cli"; then pass; else
        fail "$image: quenrith tree differs from the plugin's listing"; diff "$work/$image.host" "$work/$image.cli" | head -20 >&2; fi
    n=0
    while IFS=$'\t' read -r path size sha; do
        n=$((n + 1))
        remote=$(printf '\\%s' "$path" | tr / '\\' | sed 's/\\_/\\-/g')
        "$q" get "$img" "$remote" "$work/$image.$n" > /dev/null
        expect_eq "$(sha256sum < "$work/$image.$n" 2>/dev/null | cut -d' ' -f1)" "$sha" "$image: quenrith get $remote"
    done < "$fixtures/$image.icat"
done

# What the host hears of a recovery: the last percentage is that of the last cluster.
c=$(described_key "$fixtures/fat12.erased" cluster)
pct=$(( 100 * ((40000 + c - 1) / c - 1) / (40000 / c + 1) ))
expect_eq "$("$q" get "$fixtures/fat12.img" '\Holiday photo 2019.jpg' "$work/photo")" \
    "FS_FILE_OK \\Holiday photo 2019.jpg -> $work/photo progress $pct" "get reports the last cluster's share"
expect_eq "$("$q" get "$fixtures/fat12.img" '\Holiday photo 2019.jpg' "$work/photo")" \
    "FS_FILE_EXISTS \\Holiday photo 2019.jpg -> $work/photo progress -1" "an existing target is not overwritten"
# The image named relative to the working folder, the target in another folder.
mkdir -p "$work/elsewhere"
expect_eq "$(cd "$fixtures" && "$q" get fat12.img '\Holiday photo 2019.jpg' "$work/elsewhere/photo")" \
    "FS_FILE_OK \\Holiday photo 2019.jpg -> $work/elsewhere/photo progress $pct" "a relative image path serves a target elsewhere"
if cmp -s "$work/photo" "$work/elsewhere/photo"; then pass; else fail "the relative image path recovers other bytes"; fi
# A target in folders that do not exist yet: they are made, as the plugin makes them.
expect_eq "$("$q" get "$fixtures/fat12.img" '\Holiday photo 2019.jpg' "$work/new/deeper/photo")" \
    "FS_FILE_OK \\Holiday photo 2019.jpg -> $work/new/deeper/photo progress $pct" "missing folders are made"
if cmp -s "$work/photo" "$work/new/deeper/photo"; then pass; else fail "the file in new folders differs"; fi
expect_eq "$("$q" get "$fixtures/fat12.img" '\No such file.jpg' "$work/none")" \
    "FS_FILE_NOTFOUND \\No such file.jpg -> $work/none progress -1" "a missing entry is not found"
expect_eq "$("$q" ls "$fixtures/fat12.img" '\No such folder')" "not found" "a missing folder is not found"
"$q" tree "$fixtures/ext2.img" > /dev/null 2>&1
expect_eq "$?" 2 "an ext2 image is refused"

finish
