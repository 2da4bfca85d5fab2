#!/usr/bin/env python3
"""Compares the plugin's `tree \\X:` output, through the host's Unicode functions (UTF-8), with a
Unicode fixture's descriptions (.erased, .present): every erased file and folder is listed under
its exact name (a name that Windows holds to be a sibling's, differing only in case, with " (n)"
before its extension), every existing folder too, nothing else but the rescan entries, and no
two siblings have one name to Windows.

    compare_unicode_listing.py TREE_OUTPUT FIXTURE_BASE DRIVE
    compare_unicode_listing.py --files TREE_OUTPUT FIXTURE_BASE DRIVE
The second form prints, for each erased file with content, its path as listed and its SHA-256,
tab-separated. The first prints one line per disagreement and exits 1 when there is any."""
import re
import sys

args = sys.argv[1:]
files_only = args[0] == '--files'
if files_only:
    args = args[1:]
tree_file, base, drive = args
prefix = '\\' + drive + ':'
problems = []

listed = []  # (attributes, size, path below the drive)
for line in open(tree_file, encoding='utf-8'):
    m = re.match(r'^([0-9A-F]{8}) (\d+) (- |\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )(.*)$', line.rstrip('\r\n'))
    if not m:
        continue
    path = m.group(4)
    if not path.startswith(prefix):
        problems.append(f'item outside the drive: {path}')
        continue
    below = path[len(prefix):]
    # The made-up folder of files found by content and what it holds (tests/wine/carve_test.sh).
    if below == '\\## Found by content' or below.startswith('\\## Found by content\\'):
        continue
    listed.append((int(m.group(1), 16), int(m.group(2)), below))


def rows(suffix):
    out = []
    for line in open(base + suffix, encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        out.append((f[0], f[1], int(f[2]), f[3]))
    return out


def undecorated(path):
    return re.sub(r' \(\d+\)(\.[^.\\]*)?$', r'\1', path)


erased = rows('.erased')
present = rows('.present')
unused = list(range(len(listed)))
matched = {}
# Exact names first, so that a decorated one is not taken for a name listed plainly.
for exact in (True, False):
    for i, (kind, path, size, sha) in enumerate(erased):
        if i in matched:
            continue
        for j in unused:
            attributes, lsize, lpath = listed[j]
            folder = bool(attributes & 0x10)
            if folder != (kind == 'folder') or (not folder and lsize != size):
                continue
            if (lpath == path) if exact else (undecorated(lpath) == path):
                matched[i] = j
                unused.remove(j)
                break
for i, (kind, path, size, sha) in enumerate(erased):
    if i not in matched:
        problems.append(f'erased {kind} not listed under its name: {path}')
for kind, path, size, sha in present:
    if kind != 'folder':
        continue
    j = next((j for j in unused if listed[j][2] == path and listed[j][0] & 0x10), None)
    if j is None:
        problems.append(f'existing folder not listed: {path}')
    else:
        unused.remove(j)
# NTFS's system folder $Extend is an existing folder on every volume; it is not described.
for j in unused:
    system = listed[j][2] == '\\$Extend' and listed[j][0] & 0x10
    if not system and not listed[j][2].endswith(' :: Rescan this disk ::'):
        problems.append(f'listed but not described: {listed[j][2]}')

# Siblings differ in the upper case of every unit, as Windows compares names.
seen = {}
for attributes, size, path in listed:
    key = path.upper()
    if key in seen:
        problems.append(f'two items of one name: {seen[key]} and {path}')
    seen[key] = path

if files_only:
    for i, (kind, path, size, sha) in enumerate(erased):
        if kind == 'file' and size > 0 and i in matched:
            print(f'{listed[matched[i]][2]}\t{sha}')
    sys.exit(0)
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
