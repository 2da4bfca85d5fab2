# Shared by the Wine test scripts: assertions that count, and the plugin folder a test runs in.
# shellcheck shell=bash

. "$(dirname "${BASH_SOURCE[0]}")/find_by_hash.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../fixtures/description.sh"

passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*" >&2; }

# expect_line OUTPUT LINE MESSAGE: OUTPUT holds LINE as one whole line.
expect_line() {
    if printf '%s\n' "$1" | grep -qxF -- "$2"; then pass; else fail "$3: no line '$2' in:"; printf '%s\n' "$1" | sed 's/^/    /' >&2; fi
}

# expect_no_line OUTPUT LINE MESSAGE
expect_no_line() {
    if printf '%s\n' "$1" | grep -qxF -- "$2"; then fail "$3: unexpected line '$2'"; else pass; fi
}

expect_eq() {
    if [ "$1" = "$2" ]; then pass; else fail "$3: expected '$2', got '$1'"; fi
}

finish() {
    echo "$suite: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# A plugin folder of its own, as the file manager's plugins folder would be: the library under
# the host's name, and the Languages folder beside it.
# The host's lines without the folder of files found by content and what is in it: the tests of
# the file systems' own entries leave it to tests/wine/carve_test.sh.
without_carved() { sed '/## Found by content/d'; }
# For quenrith's tree beside the plugin's: quenrith lists that folder without entering it (carving
# is asked for by name), the host's walk enters it as a file manager does; both are compared
# without it and without their counts.
entries_only() { sed '/## Found by content/d; /^total [0-9]*$/d'; }

# SHA-256 of a file through hashlib (sha256sum takes two to three times as long over 5 GiB), and
# the KiB a file takes on the disk (a sparse copy's holes take none).
file_sha256() {
    python3 -c 'import hashlib, sys
h = hashlib.sha256()
with open(sys.argv[1], "rb") as f:
    for b in iter(lambda: f.read(1 << 22), b""): h.update(b)
print(h.hexdigest())' "$1" 2>/dev/null
}
disk_kib() { du -k "$1" 2>/dev/null | cut -f1; }

make_plugin_folder() { # BUILD_DIR DEST NAME
    mkdir -p "$2/Languages"
    cp "$1/Quenrith.dll" "$2/$3"
    cp "$1/Languages/Deutsch.dll" "$2/Languages/"
    cp "$1/test-languages/BadVersion.dll" "$2/Languages/"
    # Past the first start, whose About box would wait for a click.
    printf '[Main]\r\nFirst Time=0\r\n' > "$2/Quenrith.ini"
}

# Windows path of a Linux path (Wine maps / to Z:).
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }

# check_recovered FILE SIZE INTACT SHA COPIES WHAT: an erased file of SIZE bytes as a copy left it
# at FILE (or at a numbered name beside it, find_by_hash): an empty one is not written, an intact
# one came back byte for byte with the fixtures' write time. WHAT names it in failures.
check_recovered() {
    local file=$1 size=$2 intact=$3 sha=$4 copies=$5 what=$6 found
    if [ "$size" -eq 0 ]; then
        if [ -e "$file" ]; then fail "$what: empty, but written"; else pass; fi
        return
    fi
    [ "$intact" = yes ] || return 0
    if ! found=$(find_by_hash "$file" "$sha" "$copies"); then fail "$what: not recovered byte for byte"; return; fi
    pass
    expect_eq "$(TZ=UTC stat -c %y "$found" | cut -c1-19)" "2023-05-17 10:20:30" "$what: write time"
}
