#!/usr/bin/env bash
# The quenrith program on the partitioned disk images of tests/fixtures/make-partitioned-images:
# "parts" lists their partitions with the file system in each, and the erased files of every
# partition, named as DISK@N, by --partition N and by --offset BYTES, are listed by "tree" and
# recovered byte for byte (against the hashes the maker recorded, and against icat -o when The
# Sleuth Kit is there).
#
#   tools/quenrith/parts_test.sh QUENRITH [FIXTURES]    (FIXTURES: default $QUENRITH_FIXTURES)
set -uo pipefail
q=$1
fixtures=${2:-${QUENRITH_FIXTURES:?name the fixture folder}}
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

if [ ! -f "$fixtures/partitioned.erased" ]; then
    echo "missing $fixtures/partitioned.erased (tests/fixtures/make-partitioned-images makes it)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect_parts() {  # DISK EXPECTED...
    local disk=$1; shift
    "$q" parts "$fixtures/$disk" >"$work/parts" 2>&1 || bad "quenrith parts $disk failed"
    printf '%s\n' "$@" >"$work/parts.expected"
    diff -u "$work/parts.expected" "$work/parts" || bad "quenrith parts $disk lists other partitions"
}
expect_parts mbr-disk.img MBR '1 1048576 41943040 0x0C FAT32' '2 44040192 16777216 0x07 NTFS'
expect_parts gpt-disk.img GPT '1 1048576 41943040 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 FAT32' \
    '2 42991616 16777216 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 NTFS'

# A disk with two supported partitions is not opened without a number.
if "$q" tree "$fixtures/mbr-disk.img" >/dev/null 2>"$work/err"; then bad "tree on a disk of two partitions without @N"; fi
grep -q 'IMAGE@N' "$work/err" || bad "no hint to name a partition: $(cat "$work/err")"
if "$q" tree "$fixtures/mbr-disk.img@3" >/dev/null 2>&1; then bad "tree on a partition that is not there"; fi

n=0
while IFS=$'\t' read -r disk part start path size sha; do
    n=$((n + 1))
    img="$fixtures/$disk-disk.img"
    for form in "@" "--partition" "--offset"; do
        case $form in
            @) args=("$img@$part") ;;
            --partition) args=("$img" --partition "$part") ;;
            --offset) args=("$img" --offset "$start") ;;
        esac
        "$q" tree "${args[@]}" >"$work/tree" 2>"$work/err" || bad "tree $disk $form $part: $(cat "$work/err")"
        grep -qF " $size 2023-05-17 10:20:30 $path" "$work/tree" || bad "tree $disk $form $part does not list $path ($size bytes)"
        rm -f "$work/got"
        "$q" get "${args[@]}" "$path" "$work/got" >"$work/get" 2>&1 || bad "get $disk $form $part $path: $(cat "$work/get")"
        got=$(sha256sum <"$work/got" 2>/dev/null | cut -d' ' -f1)
        [ "$got" = "$sha" ] || bad "get $disk $form $part $path recovered other bytes"
    done
    # The Sleuth Kit reads the same bytes at the partition's offset.
    if command -v fls >/dev/null && command -v icat >/dev/null; then
        sector=$((start / 512))
        base=${path##*\\}
        inode=$(fls -r -d -o "$sector" "$img" | grep -F "$base" | head -1 | sed 's/.*[*] *\([0-9-]*\)\(([^)]*)\)*:.*/\1/')
        if [ -n "$inode" ]; then
            icat -o "$sector" "$img" "$inode" | head -c "$size" | sha256sum | cut -d' ' -f1 >"$work/tsk"
            [ "$(cat "$work/tsk")" = "$sha" ] || bad "icat -o $sector reads other bytes of $path than the maker wrote"
        else
            bad "fls -o $sector lists no erased $path"
        fi
    fi
done <"$fixtures/partitioned.erased"
[ "$n" -ge 6 ] || bad "partitioned.erased names $n files, not 6"
[ $fail = 0 ] && echo "partitioned disks: ok"
exit $fail
