#!/bin/bash
# The host's copy command on the FAT fixture drives under Wine (P: FAT16, Q: FAT12, R: FAT32):
# every erased file whose clusters were not reused comes back byte for byte with the entry's
# times; the same disk is refused once per batch; the host hears the truth about failures.
#   tests/wine/fat_recovery_test.sh BUILD_DIR FIXTURES OUT_FOLDER   (OUT_FOLDER is drive W:)
# With SAME_VOLUME_LETTER set, that letter is a second drive of Q:'s image.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$1 fixtures=$2 out=$3
suite="FAT recovery ($(basename "$build"))"
host_run() { wine "$build/wfxhost.exe" "$@" "$build/Quenrith.dll" "${args[@]}" 2>/dev/null | tr -d '\r' | without_carved; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for pair in P:fat16 Q:fat12 R:fat32; do
    letter=${pair%%:*} image=${pair#*:}
    rm -rf "${out:?}/$image"
    args=(init -- copy "\\$letter:" "W:\\$image")
    log=$(host_run)
    expect_no_line "$log" "" "$image: copy ran"
    # Every intact erased file, under the name the listing gives it, with its bytes and times.
    while IFS=$'\t' read -r kind path size sha intact location layout flags; do
        [ "$kind" = file ] || continue
        name=$path
        # An erased 8.3 entry has lost its first character.
        if [[ ",$flags," == *",8.3,"* ]]; then name="${path%\\*}\\-$(printf '%s' "${path##*\\}" | cut -c2-)"; fi
        # Two erased files of one name come back as name and name (1).
        check_recovered "$out/$image$(printf '%s' "$name" | tr '\\' /)" "$size" "$intact" "$sha" 2 "$image: $name"
    done < <(described "$fixtures/$image.erased")
    # The last percentage the host hears is that of the last cluster: 100 (n - 1) / (size div c + 1).
    c=$(described_key "$fixtures/$image.erased" cluster)
    pct=$(( 100 * ((40000 + c - 1) / c - 1) / (40000 / c + 1) ))
    expect_line "$log" "FS_FILE_OK \\$letter:\\Holiday photo 2019.jpg -> W:\\$image\\Holiday photo 2019.jpg progress $pct" \
        "$image: progress reaches the last cluster's share"
done

# The same disk: refused once per batch with text 412, nothing written, FS_FILE_OK.
cat > "$work/answer" <<'SCRIPT'
wait Quenrith for TC 2.3 beta 01
texts
press 100
gone
nodialog 1500
SCRIPT
# The host makes the folders itself; they go again afterwards (Q:'s root is a plain folder).
args=(init -- copy '\Q:\DOCS' 'Q:\DOCS-copy' -- rmdir 'Q:\DOCS-copy\Letters\2019' -- rmdir 'Q:\DOCS-copy\Letters' \
      -- rmdir 'Q:\DOCS-copy')
log=$(host_run --answer "$(winpath "$work/answer")")
expect_line "$log" 'robot: control 10 Static visible "You are about to recover file(s) to the same disk it was erased from, which is not allowed."' "same disk: the notice"
expect_line "$log" 'FS_FILE_OK \Q:\DOCS\Same name.txt -> Q:\DOCS-copy\Same name.txt progress -1' "same disk: skipped as done"
expect_no_line "$log" "robot: failed: unexpected dialog \"Quenrith for TC 2.3 beta 01\"" "same disk: notice shown once"

# A second letter for the same volume (as SUBST or a second mount gives one) is the same disk.
if [ -n "${SAME_VOLUME_LETTER:-}" ]; then
    cat > "$work/answer" <<'SCRIPT'
wait Quenrith for TC 2.3 beta 01
press 100
gone
SCRIPT
    args=(init -- get '\Q:\Site diagram.png' "$SAME_VOLUME_LETTER:\\x.png")
    log=$(host_run --answer "$(winpath "$work/answer")")
    expect_line "$log" "FS_FILE_OK \\Q:\\Site diagram.png -> $SAME_VOLUME_LETTER:\\x.png progress -1" "another letter of the source volume"
    expect_line "$log" 'robot: gone' "another letter of the source volume: the notice"
fi

# An abort from the host's progress keeps what was written and answers FS_FILE_USERABORT.
rm -f "$out/abort.jpg"
args=(init -- get '\Q:\Holiday photo 2019.jpg' 'W:\abort.jpg')
log=$(host_run --abort-at 50)
expect_line "$log" 'FS_FILE_USERABORT \Q:\Holiday photo 2019.jpg -> W:\abort.jpg progress 50' "abort answers USERABORT"
size=$(stat -c %s "$out/abort.jpg" 2>/dev/null || echo 0)
if [ "$size" -gt 0 ] && [ "$size" -lt 40000 ]; then pass; else fail "abort: partial file of $size bytes"; fi

# An existing target: EXISTS first, written with the overwrite flag; cut to the entry's size.
head -c 100000 /dev/zero > "$out/exists.png"
args=(init -- get '\Q:\Site diagram.png' 'W:\exists.png')
log=$(host_run)
expect_line "$log" 'FS_FILE_EXISTS \Q:\Site diagram.png -> W:\exists.png progress -1' "existing target"
args=(init -- get '\Q:\Site diagram.png' 'W:\exists.png' --overwrite)
log=$(host_run)
expect_line "$log" 'FS_FILE_OK \Q:\Site diagram.png -> W:\exists.png progress 97' "overwrite"
expect_eq "$(stat -c %s "$out/exists.png")" 20000 "overwritten file cut to the entry's size"

# A target in folders that do not exist yet is written after they are made; one whose folder
# cannot be made (a file of that name is in the way) answers FS_FILE_WRITEERROR; a missing entry
# FS_FILE_NOTFOUND.
rm -rf "$out/no such folder" "$out/in the way"
printf 'a file' > "$out/in the way"
args=(init -- get '\Q:\Site diagram.png' 'W:\no such folder\deeper\x.png' -- get '\Q:\Site diagram.png' 'W:\in the way\x.png' \
      -- get '\Q:\None.png' 'W:\none.png')
log=$(host_run)
expect_line "$log" 'FS_FILE_OK \Q:\Site diagram.png -> W:\no such folder\deeper\x.png progress 97' "missing folders are made"
expect_eq "$(stat -c %s "$out/no such folder/deeper/x.png" 2>/dev/null)" 20000 "the file in the folders made for it"
expect_line "$log" 'FS_FILE_WRITEERROR \Q:\Site diagram.png -> W:\in the way\x.png progress -1' "write error"
expect_line "$log" 'FS_FILE_NOTFOUND \Q:\None.png -> W:\none.png progress -1' "not found"

# Renaming inside the plugin is refused with a notice.
cat > "$work/answer" <<'SCRIPT'
wait Quenrith for TC 2.3 beta 01
texts
press 100
gone
SCRIPT
args=(init -- rename '\Q:\Site diagram.png' '\Q:\x.png')
log=$(host_run --answer "$(winpath "$work/answer")")
expect_line "$log" 'robot: control 10 Static visible "Unsupported operation on erased content."' "rename notice"
expect_line "$log" 'FS_FILE_NOTSUPPORTED' "a refused rename answers NOTSUPPORTED, so the host neither counts it done nor deletes the source"

# A search for text inside the erased files is refused: notice, then empty listings.
cat > "$work/answer" <<'SCRIPT'
wait Quenrith for TC 2.3 beta 01
texts
press 100
gone
SCRIPT
args=(init -- status '\Q:' start SEARCH_TEXT -- ls '\Q:\DOCS' -- status '\Q:' end SEARCH_TEXT -- ls '\Q:\DOCS')
log=$(host_run --answer "$(winpath "$work/answer")")
expect_line "$log" "robot: control 10 Static visible \"Can't search for text in erased files\"" "text search notice"
expect_eq "$(printf '%s\n' "$log" | grep -E '^(empty|total)')" $'empty\ntotal 4' "no listing during a text search"

finish
