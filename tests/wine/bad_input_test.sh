#!/bin/bash
# The bad-input table under Wine, in the real DLL: every image tests/fixtures/make-bad-images made
# is mapped as a drive (tools/with-drives) and listed with the host's tree command, then copied out
# with its copy command, each in a wfxhost of its own, once through the Unicode functions and once
# through the ANSI ones (--ansi). Each command shows the user exactly the messages the table gives
# for Wine (the dialog robot reads and closes them; any other dialog would never close), wfxhost
# ends by itself (no crash, no hang), erased files come back where the table says some do (as
# many as from the undamaged fixture image where it says all), and no image changes. An entry the
# table names is listed under its Unicode path by the Unicode functions and under its ANSI path by
# the ANSI ones, and each copies it out by that path; through the Unicode functions a file of some
# bytes is then on the disk under its Unicode name.
#   tests/wine/bad_input_test.sh BUILD_DIR BAD_IMAGES FIXTURES   (needs root and an X display;
#   maps its own drives)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd) bad=$(cd "$2" && pwd) fixtures=$(cd "$3" && pwd)
suite="bad-input table ($(basename "$build"))"
work=$(mktemp -d)
trap '[ -n "${QUENRITH_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
make_plugin_folder "$build" "$work/plugin" Quenrith.wfx

# The English text of a text id.
text_of() {
    local name
    name=$(awk -v id="$1" '$1 == "#define" && $3 == id { print $2 }' "$repo/settings/text_ids.h")
    sed -n "s/^ *$name, \"\(.*\)\"\$/\1/p" "$repo/settings/strings_en.rc"
}

names=() wines=() files=() named=()
declare -A image
while IFS=$'\t' read -r name engine messages some wine listed what; do
    names+=("$name") wines+=("$wine") files+=("$some") named+=("$listed") image[$name]=$bad/$name.img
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
    names+=("fixture-$source") wines+=(-) files+=(some) named+=(-) image[fixture-$source]=$fixtures/$source.img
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
        mkdir -p "$work/out/$name" "$work/ansi-out/$name"
        for command in tree copy ansi-tree ansi-copy; do
            args=(wine "$build/wfxhost.exe")
            [ "${command#ansi-}" != "$command" ] && args+=(--ansi)
            args+=("${options[@]}" "$(winpath "$work/plugin/Quenrith.wfx")" init -- "${command#ansi-}" "\\$l:")
            [ $command = copy ] && args+=("$(winpath "$work/out/$name")")
            [ $command = ansi-copy ] && args+=("$(winpath "$work/ansi-out/$name")")
            log=$work/$name.$command
            printf 'timeout 120 %s 2>/dev/null | tr -d "\\r" > %q; echo "exit ${PIPESTATUS[0]}" >> %q\n' \
                "$(printf '%q ' "${args[@]}")" "$log" "$log" >> "$runner"
        done
        # Each named entry fetched by its ANSI path alone, to a local name of its own: a folder on
        # that path may have a name no local folder can have ("?" for a character the ANSI code
        # page lacks), which the copy above cannot make.
        if [ "${named[i]}" != - ]; then
            mkdir -p "$work/ansi-get/$name"
            args=(wine "$build/wfxhost.exe" --ansi "${options[@]}" "$(winpath "$work/plugin/Quenrith.wfx")" init)
            IFS='|' read -ra entries <<< "${named[i]}"
            for ((k = 0; k < ${#entries[@]}; k++)); do
                args+=(-- get "\\$l:${entries[k]#*=}" "$(winpath "$work/ansi-get/$name")\\$k")
            done
            log=$work/$name.ansi-get
            printf 'timeout 120 %s 2>/dev/null | tr -d "\\r" > %q; echo "exit ${PIPESTATUS[0]}" >> %q\n' \
                "$(printf '%q ' "${args[@]}")" "$log" "$log" >> "$runner"
        fi
    done
    "$repo/tools/with-drives" "${maps[@]}" -- bash "$runner" || fail "with-drives batch $first"
done

# The lines of standard input that end with TEXT, taken as it is.
ends_with() { TEXT=$1 awk 'BEGIN { t = ENVIRON["TEXT"] } substr($0, length($0) - length(t) + 1) == t'; }

for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[i]} wine=${wines[i]}
    commands=(tree copy ansi-tree ansi-copy)
    [ "${named[i]}" != - ] && commands+=(ansi-get)
    for command in "${commands[@]}"; do
        log=$(cat "$work/$name.$command" 2>/dev/null)
        expect_line "$log" "exit 0" "$name: $command ends by itself"
        expect_no_line "$log" "robot: failed" "$name: $command shows no other dialog"
        shown=$(printf '%s\n' "$log" | grep -c '^robot: control 10 Static visible')
        expected=0
        if [ "$wine" != - ]; then
            for m in ${wine//,/ }; do
                text=$(text_of "${m#*:}")
                if [[ $text == *%s* ]]; then
                    # A text with a part filled in (%s): the rest as it is, anything in its place.
                    pattern="robot: control 10 Static visible \"${text//%s/*}\""
                    if printf '%s\n' "$log" | { while IFS= read -r l; do [[ $l == $pattern ]] && exit 0; done; exit 1; }; then pass; else
                        fail "$name: $command tells the user: no line like '$pattern'"; fi
                else
                    expect_line "$log" "robot: control 10 Static visible \"$text\"" "$name: $command tells the user"
                fi
                expected=$((expected + 1))
            done
        fi
        expect_eq "$shown" "$expected" "$name: $command messages"
    done
    for out in out ansi-out; do
        # Through the ANSI functions the entries the table names may lie in folders whose ANSI
        # names no local folder can have: they are fetched one by one below instead.
        [ $out = ansi-out ] && [ "${named[i]}" != - ] && continue
        count=$(find "$work/$out/$name" -type f | wc -l)
        case ${files[i]} in
            all) expect_eq "$count" "$(find "$work/$out/fixture-${name%%-*}" -type f | wc -l)" "$name: files written ($out)" ;;
            some) if [ "$count" -gt 0 ]; then pass; else fail "$name: no erased file came back ($out)"; fi ;;
            *) expect_eq "$count" 0 "$name: files written ($out)" ;;
        esac
    done
    [ "${named[i]}" = - ] && continue
    # The named entries: "UNICODE=ANSI" paths, "|" between them. The drive is the batch's letter.
    l=${letters[i % ${#letters[@]}]}
    IFS='|' read -ra entries <<< "${named[i]}"
    for entry in "${entries[@]}"; do
        unicode=${entry%%=*} ansi=${entry#*=}
        line=$(ends_with " \\$l:$unicode" < "$work/$name.tree")
        if [ -z "$line" ]; then fail "$name: $unicode not listed by the Unicode functions"; continue; fi
        pass
        ansi_line=$(ends_with " \\$l:$ansi" < "$work/$name.ansi-tree")
        if [ -n "$ansi_line" ]; then pass; else fail "$name: $ansi not listed by the ANSI functions"; fi
        read -r attributes size _ <<< "$line"
        [ $((0x$attributes & 0x10)) -ne 0 ] && continue
        expect_line "$(grep -F -- "FS_FILE_OK \\$l:$unicode -> " "$work/$name.copy" | sed 's/ -> .*//')" \
            "FS_FILE_OK \\$l:$unicode" "$name: $unicode copied by its Unicode path"
        expect_line "$(sed 's/ -> .*//' "$work/$name.ansi-get")" "FS_FILE_OK \\$l:$ansi" "$name: $ansi fetched by its ANSI path"
        if [ "$size" -gt 0 ]; then
            if [ -f "$work/out/$name${unicode//\\//}" ]; then pass; else fail "$name: $unicode not written under its name"; fi
        fi
    done
    expect_eq "$(sha256sum < "${image[$name]}")" "$(cat "$work/$name.sha")" "$name: image unchanged"
done
finish
