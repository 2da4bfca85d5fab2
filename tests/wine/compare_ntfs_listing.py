#!/usr/bin/env python3
"""Compares the plugin's `tree \\X:` output for an NTFS image, and the files its `copy` recovered,
with The Sleuth Kit (fls -r -d -l -p -z UTC, fls -r -u -D -p, istat, icat) and with ntfs-3g's
ntfsundelete --scan on the same image. Every difference must be one a named rule explains:

  rescan        the plugin's own " :: ... ::" entry, the last child of every folder
  own-folder    "## Broken Links" and its "#NNNNNNNN - Orphan" folders are the plugin's
  orphan        an erased file whose folder's record now holds another file (the sequence
                numbers differ): TSK puts it in $OrphanFiles, the plugin in
                "## Broken Links\\#<its parent record> - Orphan"
  no-name       a record without a $FILE_NAME (TSK: $OrphanFiles/OrphanFile-N, ntfsundelete:
                <none>) is no entry
  extension     an extension record is part of the file its base reference names, not a file
                of its own (ntfsundelete lists it by itself)
  name-in-extension  a base record whose name lies in an extension record: ntfsundelete shows
                <none>, the plugin lists it under the extension record's name
  existing-folder  the plugin shows the existing folders (fls -d does not), and all of them;
                of the system's own folders those in $Extend too, where their files lie
  empty         an empty erased file is not written by the copy

    compare_ntfs_listing.py TREE FLS_DELETED FLS_FOLDERS UNDELETE IMAGE RECOVERED DRIVE
Prints one line per disagreement and a count per rule; exits 1 on any disagreement."""
import collections
import os
import re
import subprocess
import sys

tree_file, fls_file, folders_file, undelete_file, image, recovered, drive = sys.argv[1:8]
problems = []
rules = collections.Counter()


def istat(record):
    return subprocess.run(['istat', image, str(record)], capture_output=True, text=True,
                          errors='replace').stdout


def icat(record):
    return subprocess.run(['icat', image, str(record)], capture_output=True).stdout


def undecorated(path):
    return re.sub(r' \(\d+\)(\.[^.\\]*)?$', r'\1', path)


# The plugin's tree: (attributes, size, time, path below the drive), in listing order.
listed = []
prefix = '\\' + drive + ':'
for line in open(tree_file, encoding='latin-1'):
    m = re.match(r'^([0-9A-F]{8}) (\d+) (- |\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )(.*)$', line.rstrip('\r\n'))
    if m and m.group(4).upper().startswith(prefix.upper()):
        below = m.group(4)[len(prefix):]
        # The made-up folder of files found by content and what it holds (tests/wine/carve_test.sh).
        if below == '\\## Found by content' or below.startswith('\\## Found by content\\'):
            continue
        listed.append((int(m.group(1), 16), int(m.group(2)), m.group(3).strip(), below))
if not listed:
    problems.append('the tree lists nothing')

RESCAN = re.compile(r'^ :: .* ::$')
BROKEN = '\\## Broken Links'
ORPHAN_FOLDER = re.compile(r'^\\## Broken Links\\#(\d{8,}) - Orphan$')

# rescan: exactly one per folder, the last child.
children = collections.defaultdict(list)
for a, size, time, path in listed:
    children[path[:path.rfind('\\')]].append(path[path.rfind('\\') + 1:])
folders = [''] + [p for a, s, t, p in listed if a & 0x10]
for f in folders:
    names = children.get(f, [])
    if not names or not RESCAN.match(names[-1]) or sum(bool(RESCAN.match(n)) for n in names) != 1:
        problems.append(f'folder {f or "(root)"}: the rescan entry is not its one last child')
    else:
        rules['rescan'] += 1

# Plugin items to pair: erased files and folders, and existing folders.
erased = []    # [kind, path, size, time, attributes]
existing = []
for a, size, time, path in listed:
    name = path[path.rfind('\\') + 1:]
    if RESCAN.match(name):
        continue
    if path == BROKEN or ORPHAN_FOLDER.match(path):
        rules['own-folder'] += 1
        continue
    if a & 0x10 and time == '-':
        existing.append(path)
    else:
        erased.append(['folder' if a & 0x10 else 'file', path, size, time, a])

# existing-folder: the allocated folders TSK sees, without the system's own but $Extend's.
tsk_folders = set()
for line in open(folders_file, encoding='latin-1'):
    m = re.match(r'^d/d \d+-\d+-\d+:\t(.*)$', line.rstrip('\n'))
    if m and (m.group(1) == '$Extend' or m.group(1).startswith('$Extend/') or
              (not m.group(1).startswith('$') and '/$' not in m.group(1))):
        tsk_folders.add('\\' + m.group(1).replace('/', '\\'))
if set(existing) != tsk_folders:
    problems.append(f'existing folders differ: plugin only {sorted(set(existing) - tsk_folders)}, '
                    f'TSK only {sorted(tsk_folders - set(existing))}')
else:
    rules['existing-folder'] += len(existing)

# fls -d: every deleted entry is one of the plugin's, or a rule says why not.
paired = {}    # index into erased -> MFT record
def take(kind, path, size, time, record, by_path=True, name_only=None):
    for i, (k, p, s, t, a) in enumerate(erased):
        if i in paired or k != kind or (kind == 'file' and s != size) or (time is not None and t != time):
            continue
        if (by_path and undecorated(p) == path) or (name_only is not None and undecorated(p) == name_only):
            paired[i] = record
            return True
    return False

for line in open(fls_file, encoding='latin-1'):
    f = line.rstrip('\n').split('\t')
    m = re.match(r'^(\S)/(\S) \* (\d+)(?:-\d+-\d+)?(\(realloc\))?:$', f[0])
    if not m or len(f) < 7:
        continue
    kind = 'folder' if m.group(2) == 'd' else 'file'
    record, path = int(m.group(3)), '\\' + f[1].replace('/', '\\')
    time, size = f[2].replace(' (UTC)', ''), int(f[6])
    info = istat(record)
    if re.fullmatch(r'\\\$OrphanFiles\\OrphanFile-\d+', path):
        if '$FILE_NAME' in info:
            problems.append(f'fls: {path} has a $FILE_NAME, yet TSK gave it no name')
        else:
            rules['no-name'] += 1
        continue
    if path.startswith('\\$OrphanFiles\\'):
        p = re.search(r'Parent MFT Entry: (\d+) \tSequence: (\d+)', info)
        now = re.search(r'^Entry: \d+ +Sequence: (\d+)', istat(p.group(1)), re.M) if p else None
        if not p or not now or now.group(1) == p.group(2):
            problems.append(f'fls: {path} (record {record}) is in $OrphanFiles, yet its folder record is its own')
            continue
        folder = '\\## Broken Links\\#%08d - Orphan' % int(p.group(1))
        if take(kind, folder + path[len('\\$OrphanFiles'):], size, time, record):
            rules['orphan'] += 1
        else:
            problems.append(f'fls: {path} (record {record}) is not in {folder}')
        continue
    if not take(kind, path, size, time, record):
        problems.append(f'fls: erased {kind} {path} (record {record}, {size} bytes, {time}) is not listed')
for i, (k, p, s, t, a) in enumerate(erased):
    if i not in paired:
        problems.append(f'listed, but not erased for fls: {k} {p}')

# ntfsundelete: every record it finds is an entry or a rule says why not; flags agree.
by_record = {r: i for i, r in paired.items()}
found = set()
for line in open(undelete_file, encoding='latin-1'):
    m = re.match(r'^(\d+)\s+([FD])([NR.])([CE.])([!.])\s+(\d+)%\s+(\S+)\s+(\S+)\s+(\d+)\s+(.*)$', line.rstrip('\n'))
    if not m:
        continue
    record, size, name = int(m.group(1)), int(m.group(9)), m.group(10)
    info = istat(record)
    base = re.search(r'^Base File Record: (\d+)', info, re.M)
    if base:
        if int(base.group(1)) not in by_record:
            problems.append(f'ntfsundelete: extension record {record} of {base.group(1)}, which is not listed')
        else:
            rules['extension'] += 1
        continue
    if record not in by_record:
        if name == '<none>' and '$FILE_NAME' not in info:
            rules['no-name'] += 1
        else:
            problems.append(f'ntfsundelete: record {record} ({name}) is not listed')
        continue
    found.add(record)
    k, p, s, t, a = erased[by_record[record]]
    if name == '<none>':
        # Its $FILE_NAME is reached through its attribute list only.
        n = re.search(r'^\$FILE_NAME Attribute Values:\n(?:.*\n)*?Name: (.*)$', info, re.M)
        if '$ATTRIBUTE_LIST' in info and n and undecorated(p).endswith('\\' + n.group(1)):
            rules['name-in-extension'] += 1
        else:
            problems.append(f'ntfsundelete: record {record} has no name, the plugin lists {p}')
    elif not undecorated(p).endswith('\\' + name):
        problems.append(f'ntfsundelete: record {record} is {name}, the plugin lists {p}')
    if (m.group(2) == 'D') != (k == 'folder') or (k == 'file' and s != size):
        problems.append(f'ntfsundelete: record {record} is {m.group(2)} of {size} bytes, the plugin lists {k} {p} of {s}')
    if k == 'file' and t[:16] != f'{m.group(7)} {m.group(8)}':
        problems.append(f'ntfsundelete: record {record} has time {m.group(7)} {m.group(8)}, the plugin {t}')
    if (m.group(4) == 'C') != bool(a & 0x40):
        problems.append(f'ntfsundelete: record {record} flags {m.group(4)} for compressed, the plugin attributes {a:08X}')
for record in set(by_record) - found:
    problems.append(f'record {record} ({erased[by_record[record]][1]}) is missing from ntfsundelete\'s list')

# icat: the recovered bytes are TSK's.
for i, record in paired.items():
    k, p, s, t, a = erased[i]
    if k != 'file':
        continue
    target = os.path.join(recovered, p.lstrip('\\').replace('\\', '/'))
    want = icat(record)
    if s == 0:
        if os.path.exists(target) or want:
            problems.append(f'{p}: an empty file was written, or icat gives bytes')
        else:
            rules['empty'] += 1
        continue
    if not os.path.isfile(target):
        problems.append(f'{p}: not recovered')
    elif open(target, 'rb').read() != want:
        problems.append(f'{p}: recovered bytes differ from icat {record}')
    else:
        rules['icat'] += 1

for p in problems:
    print(p)
print('rules: ' + ', '.join(f'{r} {n}' for r, n in sorted(rules.items())))
sys.exit(1 if problems else 0)
