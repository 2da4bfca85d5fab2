#!/bin/bash
# The bad-input table under Wine, in the real DLL: every image tests/fixtures/make-bad-images made
# is mapped as a drive (tools/with-drives) and listed with the host's tree command, then copied out
# with its copy command, each in a wfxhost of its own. Each command shows the user exactly the
# messages the table gives for Wine (the dialog robot reads and closes them; any other dialog
# would never close), wfxhost ends by itself (no crash, no hang), erased files come back where
# the table says some do (as many as from the undamaged fixture image where it says all), and
# no image changes.
#   tests/wine/bad_input_test.sh BUILD_DIR BAD_IMAGES FIXTURES   (needs root and an X display;
#   maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd) bad=$(cd "$2" && pwd) fixtures=$(cd "$3" && pwd)
suite="bad-input table ($(basename "$build"))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_plugin_folder "$build" "$work/plugin" Quenrith.wfx

# The English text of a text id.
text_of() {
    local name
    name=$(awk -v id="$1" '$1 == "#define" && $3 == id { print $2 }' "$repo/settings/text_ids.h")
    sed -n "s/^ *$name, \"\(.*\)\"\$/\1/p" "$repo/settings/strings_en.rc"
}

names=() wines=() files=()
declare -A image
while IFS=$'\t' read -r name engine messages some wine what; do
    names+=("$name") wines+=("$wine") files+=("$some") image[$name]=$bad/$name.img
    # The robot waits for each message by its caption, reads it and closes it.
    : > "$work/$name.answer"
    if [ "$wine" != - ]; then
        for m in ${wine//,/ }; do
            printf 'wait %s\ntexts\npress 100\ngone\n' "$(text_of "${m%%:*}")" >> "$work/$name.answer"
        done
    fi
done < "$bad/table.tsv"
# The undamaged images the "all" lines are made from, copied out the same way.
for source in $(awk -F'\t' '$4 == "all" { sub(/-.*/, "", $1); print $1 }' "$bad/table.tsv" | sort -u); do
    names+=("fixture-$source") wines+=(-) files+=(some) image[fixture-$source]=$fixtures/$source.img
    : > "$work/fixture-$source.answer"
done
for name in "${names[@]}"; do sha256sum < "${image[$name]}" > "$work/$name.sha"; done

# Drives D: to Y: in batches; each command gets two minutes.
letters=(D E F G H I J K L M N O P Q R S T U V W X Y)
for ((first = 0; first < ${#names[@]}; first += ${#letters[@]})); do
    maps=() runner=$work/batch-$first.sh
    echo "cd '$repo'" > "$runner"
    for ((i = first; i < ${#names[@]} && i - first < ${#letters[@]}; i++)); do
        l=${letters[i - first]} name=${names[i]}
        maps+=("$l=${image[$name]}")
        options=()
        [ -s "$work/$name.answer" ] && options=(--answer "$(winpath "$work/$name.answer")")
        mkdir -p "$work/out/$name"
        for command in tree copy; do
            args=(wine "$build/wfxhost.exe" "${options[@]}" "$(winpath "$work/plugin/Quenrith.wfx")" init -- "$command" "\\$l:")
            [ $command = copy ] && args+=("$(winpath "$work/out/$name")")
            log=$work/$name.$command
            printf 'timeout 120 %s 2>/dev/null | tr -d "\\r" > %q; echo "exit ${PIPESTATUS[0]}" >> %q\n' \
                "$(printf '%q ' "${args[@]}")" "$log" "$log" >> "$runner"
        done
    done
    "$repo/tools/with-drives" "${maps[@]}" -- bash "$runner" || fail "with-drives batch $first"
done

for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[i]} wine=${wines[i]}
    for command in tree copy; do
        log=$(cat "$work/$name.$command" 2>/dev/null)
        expect_line "$log" "exit 0" "$name: $command ends by itself"
        expect_no_line "$log" "robot: failed" "$name: $command shows no other dialog"
        shown=$(printf '%s\n' "$log" | grep -c '^robot: control 10 Static visible')
        expected=0
        if [ "$wine" != - ]; then
            for m in ${wine//,/ }; do
                expect_line "$log" "robot: control 10 Static visible \"$(text_of "${m#*:}")\"" "$name: $command tells the user"
                expected=$((expected + 1))
            done
        fi
        expect_eq "$shown" "$expected" "$name: $command messages"
    done
    count=$(find "$work/out/$name" -type f | wc -l)
    case ${files[i]} in
        all) expect_eq "$count" "$(find "$work/out/fixture-${name%%-*}" -type f | wc -l)" "$name: files written" ;;
        some) if [ "$count" -gt 0 ]; then pass; else fail "$name: no erased file came back"; fi ;;
        *) expect_eq "$count" 0 "$name: files written" ;;
    esac
    expect_eq "$(sha256sum < "${image[$name]}")" "$(cat "$work/$name.sha")" "$name: image unchanged"
done
finish
