#!/usr/bin/env python3
"""Compares the plugin's `tree \\X:` output for a FAT fixture with the image's descriptions
(.erased, .present) and with The Sleuth Kit's list of deleted entries (fls -r -d -p).

    compare_listing.py TREE_OUTPUT FIXTURE_BASE FLS_OUTPUT DRIVE
Prints one line per disagreement and exits 1 when there is any."""
import re
import sys

tree_file, base, fls_file, drive = sys.argv[1:5]
problems = []

listed = []  # (attributes, size, time, path below the drive)
for line in open(tree_file, encoding='latin-1'):
    line = line.rstrip('\r\n')
    m = re.match(r'^([0-9A-F]{8}) (\d+) (- |\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )(.*)$', line)
    if not m:
        continue
    path = m.group(4)
    prefix = '\\' + drive + ':'
    if not path.upper().startswith(prefix.upper()):
        problems.append(f'item outside the drive: {path}')
        continue
    # The made-up folder of files found by content and what it holds (tests/wine/carve_test.sh).
    below = path[len(prefix):]
    if below == '\\## Found by content' or below.startswith('\\## Found by content\\'):
        continue
    listed.append((int(m.group(1), 16), int(m.group(2)), m.group(3).strip(), below))

def undecorated(path):
    return re.sub(r' \(\d+\)(\.[^.\\]*)?$', r'\1', path)

def described(name):
    rows = []
    for line in open(f'{base}.{name}', encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        rows.append(f)
    return rows

erased_rows = described('erased')
present_rows = described('present')

# What the fixture says must be shown: erased entries with their sizes, and existing folders.
expected = []
for f in erased_rows:
    kind, path, size, flags = f[0], f[1], int(f[2]), f[7] if len(f) > 7 else '-'
    if '8.3' in flags.split(','):
        cut = path.rfind('\\') + 1
        path = path[:cut] + '-' + path[cut + 1:]
    expected.append(('folder' if kind == 'folder' else 'file', path, 0 if kind == 'folder' else size, True))
for f in present_rows:
    if f[0] == 'folder':
        expected.append(('folder', f[1], 0, False))

seen = []
for attributes, size, time, path in listed:
    folder = bool(attributes & 0x10)
    # Existing folders carry no time; every file and erased folder carries its write time.
    erased = not folder or time != '-'
    seen.append(('folder' if folder else 'file', undecorated(path), size, erased))
    if erased and time != '2023-05-17 10:20:30':
        problems.append(f'{path}: time {time}, the fixture wrote 2023-05-17 10:20:30')

remaining = list(seen)
for item in expected:
    if item in remaining:
        remaining.remove(item)
    else:
        problems.append(f'not listed: {item}')
for item in remaining:
    problems.append(f'listed but not in the description: {item}')
paths = [p for _, _, _, p in listed]
for p in set(paths):
    if paths.count(p) > 1:
        problems.append(f'listed twice under one name: {p}')

# The Sleuth Kit's deleted entries: every one must be listed (its '_' is our '-').
for line in open(fls_file, encoding='latin-1'):
    m = re.match(r'^(\S)/\S \* \d+(?:\(realloc\))?:\t(.*)$', line.rstrip('\n'))
    if not m:
        continue
    # TSK's own folder for entries it could not place; the plugin files them where they belong.
    if m.group(2).startswith('$OrphanFiles'):
        continue
    path = '\\' + m.group(2).replace('/', '\\')
    cut = path.rfind('\\') + 1
    if path[cut:cut + 1] == '_':
        path = path[:cut] + '-' + path[cut + 1:]
    if not any(p == path for _, p, _, e in seen if e):
        problems.append(f'The Sleuth Kit lists a deleted entry the plugin does not: {path}')

for p in problems:
    print(f'{base}: {p}')
print(f'{base}: {len(listed)} items compared, {len(problems)} disagreements')
sys.exit(1 if problems else 0)
