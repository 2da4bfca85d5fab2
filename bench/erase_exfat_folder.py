#!/usr/bin/env python3
"""Erases every file of the folder FOLDER in the root of an exFAT image the way Windows erases
them: the in-use bits of their entry sets and their clusters' bits in the allocation bitmap
cleared, nothing else (the folder keeps its clusters, the sets their chains). exfat-fuse instead
shrinks a folder as it empties, losing the sets beyond its first cluster.
  erase_exfat_folder.py IMAGE FOLDER"""
import struct
import sys

IMAGE, FOLDER = sys.argv[1], sys.argv[2]
with open(IMAGE, "r+b") as f:
    d = bytearray(f.read())
    bps, spc = 1 << d[108], 1 << d[109]
    fat, heap, count, root = struct.unpack_from("<IIII", d, 80)[0], struct.unpack_from("<I", d, 88)[0], \
        struct.unpack_from("<I", d, 92)[0], struct.unpack_from("<I", d, 96)[0]
    cbytes = bps * spc

    def at(c):
        return (heap + (c - 2) * spc) * bps

    def clusters(first, length, no_chain):
        n = (length + cbytes - 1) // cbytes
        if no_chain:
            return list(range(first, first + n))
        out, c = [], first
        while 2 <= c < count + 2 and len(out) < count:
            out.append(c)
            c = struct.unpack_from("<I", d, fat * bps + 4 * c)[0]
        return out

    def sets(folder):
        for c in folder:
            for e in range(at(c), at(c) + cbytes, 32):
                yield e

    def name_of(e):
        n = d[e + 32 + 3]
        return b"".join(bytes(d[e + 32 * k + 2:e + 32 * k + 32]) for k in range(2, d[e + 1] + 1)).decode("utf-16-le")[:n]

    bitmap = None
    target = None
    for e in sets([root]):
        if d[e] == 0x81:
            bitmap = clusters(struct.unpack_from("<I", d, e + 20)[0], struct.unpack_from("<Q", d, e + 24)[0], False)
        if d[e] == 0x85 and name_of(e) == FOLDER:
            s = e + 32
            target = clusters(struct.unpack_from("<I", d, s + 20)[0], struct.unpack_from("<Q", d, s + 24)[0], d[s + 1] & 2)
    bits = b"".join(bytes(d[at(c):at(c) + cbytes]) for c in bitmap)
    bits = bytearray(bits)
    erased = 0
    entries = list(sets(target))
    i = 0
    while i < len(entries):
        e = entries[i]
        if d[e] != 0x85:
            i += 1
            continue
        n = d[e + 1]
        s = entries[i + 1]
        first, length = struct.unpack_from("<I", d, s + 20)[0], struct.unpack_from("<Q", d, s + 24)[0]
        for c in clusters(first, length, d[s + 1] & 2) if first else []:
            bits[(c - 2) // 8] &= ~(1 << ((c - 2) % 8)) & 0xFF
        for k in range(n + 1):
            d[entries[i + k]] &= 0x7F
        erased += 1
        i += n + 1
    for k, c in enumerate(bitmap):
        d[at(c):at(c) + cbytes] = bits[k * cbytes:(k + 1) * cbytes]
    f.seek(0)
    f.write(d)
print("erased %d files in \\%s" % (erased, FOLDER))
