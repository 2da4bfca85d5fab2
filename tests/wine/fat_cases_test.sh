#!/bin/bash
# The small FAT images of tests/fixtures/make-fat-cases in the real plugin under Wine (X:
# fatcase12, Y: fatcase16): the host's tree ends by itself and lists exactly the erased items
# The Sleuth Kit lists (fls -r -d), never "." or "..", and each erased file comes back byte for
# byte as icat -r gives it.
#   tests/wine/fat_cases_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="FAT cases ($(basename "$build"))"
# wfxhost's own exit status; 124 when it had not ended after two minutes.
host_run() { timeout 120 wine "$build/wfxhost.exe" "$build/Quenrith.dll" "$@" 2>/dev/null | tr -d '\r' | without_carved; return "${PIPESTATUS[0]}"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A path of fls as the listing names it: TSK shows the lost first character of an erased short
# name as '_', the plugin as '-'.
listed_path() { printf '\\%s' "$1" | tr / '\\' | sed 's/\\_/\\-/g'; }

for pair in X:fatcase12 Y:fatcase16; do
    letter=${pair%%:*} image=${pair#*:}
    host_run tree "\\$letter:" > "$work/$image.tree"
    expect_eq "$?" 0 "$image: tree ends by itself"
    expect_no_line "$(sed -E 's/.*\\//' "$work/$image.tree")" "." "$image: no \".\" entry"
    expect_no_line "$(sed -E 's/.*\\//' "$work/$image.tree")" ".." "$image: no \"..\" entry"
    # Erased items: every file, and the folders that carry a time (existing ones show "-").
    sed -E -n "s/^([0-9A-F]{8}) [0-9]+ ([0-9-]{10} [0-9:]{8}) \\\\$letter:(.*)$/\\1 \\3/p" "$work/$image.tree" |
        awk '{ kind = (substr($1, 7, 1) ~ /[13579BDF]/) ? "folder" : "file"; sub(/^[^ ]* /, ""); print kind " " $0 }' |
        sort > "$work/$image.listed"
    while IFS=$'\t' read -r inode path; do
        printf '%s %s\n' "$([ "${inode:0:1}" = d ] && echo folder || echo file)" "$(listed_path "$path")"
    done < "$fixtures/$image.fls" | sort > "$work/$image.fls"
    if [ -s "$work/$image.fls" ] && cmp -s "$work/$image.listed" "$work/$image.fls"; then pass; else
        fail "$image: the erased items listed differ from fls -r -d (< plugin, > fls)"
        diff "$work/$image.listed" "$work/$image.fls" | head -20 >&2
    fi

    # Every erased file, in one host run.
    rm -rf "${out:?}/$image"
    mkdir -p "$out/$image"
    args=(init) n=0
    while IFS=$'\t' read -r path size sha; do
        n=$((n + 1))
        args+=(-- get "\\$letter:$(listed_path "$path")" "W:\\$image\\$n")
    done < "$fixtures/$image.icat"
    log=$(host_run "${args[@]}")
    n=0
    while IFS=$'\t' read -r path size sha; do
        n=$((n + 1))
        if printf '%s\n' "$log" | grep -qF "FS_FILE_OK \\$letter:$(listed_path "$path") -> W:\\$image\\$n progress "; then
            pass; else fail "$image: get $path does not answer FS_FILE_OK"; fi
        expect_eq "$(sha256sum < "$out/$image/$n" 2>/dev/null | cut -d' ' -f1)" "$sha" "$image: $path as icat -r gives it"
    done < "$fixtures/$image.icat"
done

finish
