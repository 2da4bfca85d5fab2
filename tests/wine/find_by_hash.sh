# Sourced by the Wine tests (through lib.sh) and tools/demo: where a recovered file came back.
# shellcheck shell=bash

# find_by_hash FILE SHA COPIES: prints the first of FILE, "STEM (1).EXT" ... "STEM (COPIES).EXT"
# beside it whose bytes have the SHA-256 SHA (erased files of one name come back numbered);
# fails, printing nothing, when none has.
find_by_hash() {
    local file=$1 sha=$2 copies=$3 dir base stem ext candidate n
    dir=$(dirname "$file") base=$(basename "$file")
    stem=${base%.*} ext=${base##*.}
    for ((n = 0; n <= copies; n++)); do
        if [ "$n" -eq 0 ]; then candidate=$file; else candidate="$dir/$stem ($n).$ext"; fi
        [ -f "$candidate" ] || continue
        if [ "$(sha256sum < "$candidate" | cut -d' ' -f1)" = "$sha" ]; then
            printf '%s\n' "$candidate"
            return 0
        fi
    done
    return 1
}
