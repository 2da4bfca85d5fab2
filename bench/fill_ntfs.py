#!/usr/bin/env python3
"""Fills a mounted, empty NTFS volume for the listing benchmark and erases about half of it:
FOLDERS folders (a level of TOP folders, each with subfolders) holding FILES files in all, most
of them small enough to stay resident in their MFT record, the rest a few clusters long; then
every other file is deleted, and a few whole subfolders with all they hold.
  fill_ntfs.py MOUNT FILES FOLDERS"""
import os
import random
import sys

mount, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(9)
top = max(1, int(folders ** 0.5))
paths = []
for t in range(top):
    base = os.path.join(mount, "Archive %02d" % t)
    os.mkdir(base)
    for s in range(folders // top - 1):
        paths.append(os.path.join(base, "Batch %03d" % s))
        os.mkdir(paths[-1])
    paths.append(base)
blob = rng.randbytes(64 * 1024)
made = []
for i in range(files):
    folder = paths[i % len(paths)]
    kind = rng.random()
    if kind < 0.7:
        name, size = "Note %06d.txt" % i, rng.randint(60, 600)
    elif kind < 0.9:
        name, size = "Photo %06d.jpg" % i, rng.randint(2000, 24000)
    else:
        name, size = "Report %06d.pdf" % i, rng.randint(8000, 60000)
    path = os.path.join(folder, name)
    start = rng.randint(0, len(blob) - size)
    with open(path, "wb") as f:
        f.write(blob[start:start + size])
    made.append(path)
# Whole subfolders go first (their files and the folder's own record), then every other file.
gone = set(rng.sample([p for p in paths if os.path.basename(p).startswith("Batch")], max(1, len(paths) // 30)))
erased = 0
for p in sorted(gone):
    for name in os.listdir(p):
        os.unlink(os.path.join(p, name))
        erased += 1
    os.rmdir(p)
for i, path in enumerate(made):
    if i % 2 == 0 and os.path.dirname(path) not in gone:
        os.unlink(path)
        erased += 1
print("%d files in %d folders, %d files and %d folders erased" % (files, len(paths), erased, len(gone)))
