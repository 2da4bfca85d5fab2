#!/bin/bash
# A used Windows USB stick (G:, tests/fixtures/make-fat32-stick): FAT32 with more than 65,536
# clusters, where almost every erased entry lost the upper half of its start cluster. The host's
# copy of the whole drive, with the default settings, must bring back at least MIN_PERCENT of the
# intact erased files byte for byte, and every one of a type the signature table confirms. The
# table by kind of file is printed whatever the outcome. quenrith lists the image as the plugin
# lists the drive and recovers each intact file as the plugin's copy did.
#   tests/wine/fat32_stick_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
# Share of the intact erased files that must come back byte for byte, in percent.
MIN_PERCENT=95
# Extensions whose files the signature table confirms at their true start cluster: each one of
# them that is intact must come back.
CONFIRMED="jpg png pdf txt db zip"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
q=$(readlink -f "$here/../../build/native/quenrith")
suite="used FAT32 stick ($(basename "$build"))"
img=$fixtures/fat32stick.img
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_run() { wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; }

[ -f "$img" ] || { fail "no $img (tests/fixtures/make-fat32-stick makes it)"; finish; exit 1; }

# Every erased entry is listed where it belongs, with its size and time.
host_run tree '\G:' > "$work/tree"
fls -r -d -p "$img" > "$work/fls"
if python3 "$here/compare_listing.py" "$work/tree" "$fixtures/fat32stick" "$work/fls" G; then pass; else fail "listing differs (above)"; fi

# quenrith prints what the plugin prints (wfxhost names items below the drive, quenrith below the image).
sed 's/ \\G:\\/ \\/' "$work/tree" | entries_only > "$work/tree.host"
"$q" tree "$img" 2> "$work/tree.err" | entries_only > "$work/tree.cli"
if [ -s "$work/tree.host" ] && cmp -s "$work/tree.host" "$work/tree.cli"; then pass; else
    fail "quenrith tree differs from the plugin's listing"; diff "$work/tree.host" "$work/tree.cli" | head -20 >&2; fi

rm -rf "${out:?}/fat32stick"
host_run copy '\G:' 'W:\fat32stick' > "$work/copy"

group_of() {
    case "${1,,}" in
        jpg|jpeg|png) echo image ;;
        pdf) echo pdf ;;
        txt) echo text ;;
        csv) echo csv ;;
        docx|xlsx) echo office ;;
        db|sqlite) echo sqlite ;;
        bin|dat) echo binary ;;
        *) echo "${1,,}" ;;
    esac
}

declare -A total=() back=() cli=()
all=0 came=0
n=0
while IFS=$'\t' read -r kind path size sha intact location layout flags; do
    [ "$kind" = file ] && [ "$intact" = yes ] && [ "$size" -gt 0 ] || continue
    listed=$path
    # An erased 8.3 entry has lost its first character.
    if [[ ,$flags, == *,8.3,* ]]; then base=${path##*\\}; listed="${path%\\*}\\-${base:1}"; fi
    ext=${path##*.} g=$(group_of "${path##*.}")
    file="$out/fat32stick$(printf '%s' "$listed" | tr '\\' /)"
    got=$( [ -f "$file" ] && sha256sum < "$file" | cut -d' ' -f1 )
    total[$g]=$(( ${total[$g]:-0} + 1 )) all=$((all + 1))
    if [ "$got" = "$sha" ]; then back[$g]=$(( ${back[$g]:-0} + 1 )) came=$((came + 1)); fi
    if [[ " $CONFIRMED " == *" ${ext,,} "* ]]; then
        expect_eq "$got" "$sha" "$path (a type the signature table confirms) byte for byte"
    fi
    # quenrith gives the bytes the plugin gave, whatever they are.
    n=$((n + 1))
    "$q" get "$img" "$listed" "$work/get.$n" > "$work/get.$n.line"
    if [ -f "$file" ] && cmp -s "$file" "$work/get.$n"; then cli[$g]=$(( ${cli[$g]:-0} + 1 )); pass; else
        fail "$path: quenrith get differs from the plugin's copy ($(cat "$work/get.$n.line"))"; fi
done < <(described "$fixtures/fat32stick.erased")

echo "$suite: intact erased files recovered byte for byte, by kind"
printf '    %-8s %6s %9s %8s\n' kind intact recovered percent
for g in $(printf '%s\n' "${!total[@]}" | sort); do
    printf '    %-8s %6d %9d %7d%%\n' "$g" "${total[$g]}" "${back[$g]:-0}" $(( 100 * ${back[$g]:-0} / ${total[$g]} ))
done
printf '    %-8s %6d %9d %7d%%\n' all "$all" "$came" $(( all ? 100 * came / all : 0 ))
[ "$all" -ge 25 ] && pass || fail "only $all intact erased files described"
if [ $((100 * came)) -ge $((MIN_PERCENT * all)) ]; then pass; else
    fail "$came of $all intact erased files came back byte for byte, fewer than $MIN_PERCENT %"; fi

finish
