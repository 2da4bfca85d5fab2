#!/bin/bash
# The exFAT image of tests/fixtures/make-exfat-big-images in the real DLL of both builds, as drive
# N: (a loop device). The find data gives the erased 5 GiB file its whole size in both halves,
# through the Unicode and the ANSI functions, and utc.bin its write time in UTC (its stamps are
# local times with offsets); every erased file comes back byte for byte onto a scratch folder:
# the 5 GiB one whole, vdl.bin with zeros past its valid data length (its clusters there still
# hold data), left holes on the target. quenrith does the same through stdio.
#   tests/wine/exfat_big_test.sh FIXTURES   (needs root; maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ "${1:-}" != --inside ]; then
    fixtures=$(cd "$1" && pwd)
    [ -f "$fixtures/exfat-big.img" ] || { echo "FAIL: no $fixtures/exfat-big.img (tests/fixtures/make-exfat-big-images makes it)" >&2; exit 1; }
    # The copies go beside the build, on a file system that keeps holes.
    mkdir -p "$repo/build/tmp"
    work=$(mktemp -d "$repo/build/tmp/exfat-big.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$repo" && tools/with-drives N="$fixtures/exfat-big.img" O="$work" \
        -- bash "$here/exfat_big_test.sh" --inside "$fixtures" "$work"
    exit $?
fi

. "$here/lib.sh"
fixtures=$2 work=$3
suite="exFAT files past 4 GiB, short valid lengths, UTC offsets (win32, win64)"
cd "$repo" || exit 1

desc=$fixtures/exfat-big.erased
field() { P=$1 awk -F'\t' '$2 == ENVIRON["P"] { print $'"$2"' }' "$desc"; }   # PATH COLUMN
size5=$(field '\big5g.bin' 3)
[ -n "$size5" ] && [ "$size5" -gt $((5 << 30)) ] || { echo "no 5 GiB file in $desc" >&2; exit 1; }
stamp='2023-05-17 10:20:30'
utc_write=$(described_key "$desc" utc-write)
files=(big5g.bin vdl.bin utc.bin)

# The copy of each file: its size, its bytes, its write time; vdl.bin's clusters past its valid
# data length (all but its last) are holes of the copy.
check_copies() { # WHO PREFIX
    local who=$1 f copy used
    for f in "${files[@]}"; do
        copy=$work/$2-$f
        expect_eq "$(stat -c %s "$copy" 2>/dev/null)" "$(field "\\$f" 3)" "$who: $f's size"
        expect_eq "$(file_sha256 "$copy")" "$(field "\\$f" 4)" "$who: $f byte for byte"
    done
    expect_eq "$(TZ=UTC stat -c %y "$work/$2-utc.bin" | cut -c1-19)" "$utc_write" "$who: utc.bin's write time in UTC"
    used=$(disk_kib "$work/$2-vdl.bin")
    if [ -n "$used" ] && [ "$used" -lt 512 ]; then pass; else fail "$who: vdl.bin's copy takes $used KiB: the zeros past its valid length were written"; fi
    rm -f "$work/$2-"*
}

for b in win32 win64; do
    host_run() { wine "build/$b/wfxhost.exe" "$@" 2>/dev/null | tr -d '\r'; }
    for form in "" --ansi; do
        listing=$(host_run $form "build/$b/Quenrith.dll" ls '\N:')
        # wfxhost prints the size from both halves of the find data.
        expect_line "$listing" "00000020 $size5 $stamp big5g.bin" "$b ${form:-unicode}: the 5 GiB file's size"
        expect_line "$listing" "00000020 $(field '\vdl.bin' 3) $stamp vdl.bin" "$b ${form:-unicode}: vdl.bin's size"
        expect_line "$listing" "00000020 $(field '\utc.bin' 3) $utc_write utc.bin" "$b ${form:-unicode}: utc.bin in UTC"
    done
    args=()
    for f in "${files[@]}"; do args+=(-- get "\\N:\\$f" "O:\\$b-$f"); done
    log=$(host_run "build/$b/Quenrith.dll" "${args[@]:1}")
    for f in "${files[@]}"; do
        if grep -qF "FS_FILE_OK \\N:\\$f -> O:\\$b-$f " <<<"$log"; then pass; else fail "$b: get $f does not answer FS_FILE_OK"; fi
    done
    check_copies "$b" "$b"
done

# quenrith writes through stdio: the same files, the same holes.
listing=$(build/native/quenrith ls "$fixtures/exfat-big.img" '\')
expect_line "$listing" "00000020 $size5 $stamp big5g.bin" "quenrith: the 5 GiB file's size"
expect_line "$listing" "00000020 $(field '\utc.bin' 3) $utc_write utc.bin" "quenrith: utc.bin in UTC"
for f in "${files[@]}"; do
    line=$(build/native/quenrith get "$fixtures/exfat-big.img" "\\$f" "$work/native-$f")
    expect_eq "${line%% *}" FS_FILE_OK "quenrith: get $f"
done
check_copies quenrith native
finish
