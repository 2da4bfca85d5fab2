#!/usr/bin/env python3
"""Writes into a freshly made FAT32 image (mkfs.fat -F 32, 4 KiB clusters) one existing folder
ERASED in the root holding ENTRIES erased files with long names, of which every name occurs
ENTRIES / 1000 times ("Photo 0000.jpg" to "Photo 0999.jpg"), each with its data in its own free
cluster, as a folder looks after many files were deleted from it over time.
  make_fat_folder.py IMAGE ENTRIES"""
import random
import struct
import sys

IMAGE, ENTRIES = sys.argv[1], int(sys.argv[2])
DATE = ((2023 - 1980) << 9) | (5 << 5) | 17
TIME = (10 << 11) | (20 << 5) | (30 // 2)


def short_checksum(name11):
    s = 0
    for c in name11:
        s = (((s & 1) << 7) + (s >> 1) + c) & 0xFF
    return s


def long_entries(name, name11):
    units = list(name.encode("utf-16-le"))
    chars = [units[i] | (units[i + 1] << 8) for i in range(0, len(units), 2)] + [0]
    while len(chars) % 13:
        chars.append(0xFFFF)
    parts = [chars[i:i + 13] for i in range(0, len(chars), 13)]
    check = short_checksum(name11)
    out = []
    for n in range(len(parts), 0, -1):
        c = parts[n - 1]
        e = bytearray(32)
        e[0] = n | (0x40 if n == len(parts) else 0)
        struct.pack_into("<5H", e, 1, *c[0:5])
        e[11], e[12], e[13] = 0x0F, 0, check
        struct.pack_into("<6H", e, 14, *c[5:11])
        struct.pack_into("<2H", e, 28, *c[11:13])
        out.append(e)
    return out


def short_entry(name11, attributes, cluster, size):
    e = bytearray(32)
    e[0:11] = name11
    e[11] = attributes
    struct.pack_into("<BHHHHHHHI", e, 13, 0, TIME, DATE, DATE, cluster >> 16, TIME, DATE, cluster & 0xFFFF, size)
    return e


with open(IMAGE, "r+b") as f:
    boot = f.read(512)
    bps, spc, reserved, fats = struct.unpack_from("<HBHB", boot, 11)
    fat_size, _, _, root = struct.unpack_from("<IHHI", boot, 36)
    cluster_bytes = bps * spc
    data_start = (reserved + fats * fat_size) * bps

    def cluster_at(c):
        return data_start + (c - 2) * cluster_bytes

    folder_bytes = 64 + ENTRIES * 3 * 32 + 32
    folder_clusters = (folder_bytes + cluster_bytes - 1) // cluster_bytes
    first = root + 1
    f.seek(reserved * bps)
    fat = bytearray(f.read(fat_size * bps))
    for k in range(folder_clusters):
        struct.pack_into("<I", fat, 4 * (first + k), first + k + 1 if k + 1 < folder_clusters else 0x0FFFFFFF)
    for i in range(fats):
        f.seek((reserved + i * fat_size) * bps)
        f.write(fat)

    # The folder in the root, then its "." and "..".
    f.seek(cluster_at(root))
    f.write(short_entry(b"ERASED     ", 0x10, first, 0))
    folder = bytearray()
    folder += short_entry(b".          ", 0x10, first, 0)
    folder += short_entry(b"..         ", 0x10, 0, 0)
    rng = random.Random(3)
    blob = rng.randbytes(1 << 20)
    data = first + folder_clusters
    f.seek(cluster_at(data))
    for i in range(ENTRIES):
        name = "Photo %04d.jpg" % (i % 1000)
        name11 = ("P%07d" % i).encode() + b"JPG"
        size = rng.randint(300, cluster_bytes)
        for e in long_entries(name, name11):
            e[0] = 0xE5
            folder += e
        e = short_entry(name11, 0x20, data + i, size)
        e[0] = 0xE5
        folder += e
        at = rng.randint(0, len(blob) - cluster_bytes)
        f.write(blob[at:at + cluster_bytes])
    f.seek(cluster_at(first))
    f.write(folder + bytes(32))
