#!/usr/bin/env python3
"""Writes an NTFS volume with a synthetic MFT of RECORDS records straight into IMAGE (a sparse
file): the boot sector, the system records 0 to 16 ($MFT with its run, $Volume with version 3.1,
the root folder, $Bitmap with the volume bitmap), then one existing folder per 250 records (in
a two-level tree below the root) and, in the other records, files: three in five erased, the
rest existing. Erased files are resident (most) or hold one to four clusters of a shared pool
of data clusters, some of which the bitmap marks as in use again. Only what a reader of the MFT
needs is there: the folders' indexes are empty.
  make_mft.py RECORDS IMAGE"""
import struct
import sys

RECORDS, IMAGE = int(sys.argv[1]), sys.argv[2]
SECTOR, CLUSTER, RECORD = 512, 4096, 1024
MFT_LCN = 16
MFT_CLUSTERS = (RECORDS * RECORD + CLUSTER - 1) // CLUSTER
POOL = 4096  # shared data clusters of the non-resident erased files
POOL_LCN = MFT_LCN + MFT_CLUSTERS
BITMAP_LCN = POOL_LCN + POOL
TOTAL_CLUSTERS_GUESS = BITMAP_LCN + 64
BITMAP_BYTES = (TOTAL_CLUSTERS_GUESS + 7) // 8
BITMAP_CLUSTERS = (BITMAP_BYTES + CLUSTER - 1) // CLUSTER
TOTAL_CLUSTERS = BITMAP_LCN + BITMAP_CLUSTERS + 1
STAMP = (133287888300000000)  # 2023-05-17 10:20:30 as a FILETIME
FOLDER_EVERY = 250


def attribute(kind, value, name="", flags=0, indexed=0):
    """A resident attribute."""
    name16 = name.encode("utf-16-le")
    header = 24
    value_at = (header + len(name16) + 7) & ~7
    length = (value_at + len(value) + 7) & ~7
    a = bytearray(length)
    struct.pack_into("<IIBBHHHIHBx", a, 0, kind, length, 0, len(name), header if name else 0, flags, 0,
                     len(value), value_at, indexed)
    a[header:header + len(name16)] = name16
    a[value_at:value_at + len(value)] = value
    return bytes(a)


def nonresident(kind, runs, size):
    """A non-resident attribute with a run list of (lcn, length) runs."""
    data = bytearray()
    prev = 0
    vcns = 0
    for lcn, length in runs:
        delta = lcn - prev
        lb = length.to_bytes(4, "little")
        ob = delta.to_bytes(4, "little", signed=True)
        data += bytes([0x44]) + lb + ob
        prev = lcn
        vcns += length
    data += b"\0"
    length = (0x40 + len(data) + 7) & ~7
    a = bytearray(length)
    struct.pack_into("<IIBBHHH", a, 0, kind, length, 1, 0, 0, 0, 0)
    struct.pack_into("<QQHH4xQQQ", a, 0x10, 0, vcns - 1, 0x40, 0, vcns * CLUSTER, size, size)
    a[0x40:0x40 + len(data)] = data
    return bytes(a)


def standard_info(attrs=0x20):
    return attribute(0x10, struct.pack("<QQQQIIIIIIQQ", STAMP, STAMP, STAMP, STAMP, attrs, 0, 0, 0, 0, 0, 0, 0))


def file_name(parent, parent_seq, name, folder=False):
    n = name.encode("utf-16-le")
    value = struct.pack("<QQQQQQQIIBB", parent | (parent_seq << 48), STAMP, STAMP, STAMP, STAMP, 0, 0,
                        0x10000000 if folder else 0x20, 0, len(name), 1) + n
    return attribute(0x30, value, indexed=1)


def index_root():
    entries = struct.pack("<QHHI", 0, 16, 0, 2)  # the end entry
    header = struct.pack("<IIIB3x", 16, 16 + len(entries), 16 + len(entries), 0)
    value = struct.pack("<IIIB3x", 0x30, 1, 4096, 1) + header + entries
    return attribute(0x90, value, name="$I30")


def record(number, seq, flags, attrs):
    r = bytearray(RECORD)
    body = b"".join(attrs) + struct.pack("<I", 0xFFFFFFFF)
    used = 0x38 + len(body) + 4
    struct.pack_into("<4sHHQHHHHIIQHxxI", r, 0, b"FILE", 0x30, 3, 0, seq, 1, 0x38, flags, used, RECORD, 0, 8,
                     number)
    r[0x38:0x38 + len(body)] = body
    # Update sequence: value 1 at the end of each sector, the words it replaced in the array.
    struct.pack_into("<HHH", r, 0x30, 1, struct.unpack_from("<H", r, SECTOR - 2)[0],
                     struct.unpack_from("<H", r, RECORD - 2)[0])
    struct.pack_into("<H", r, SECTOR - 2, 1)
    struct.pack_into("<H", r, RECORD - 2, 1)
    return bytes(r)


def boot_sector():
    b = bytearray(SECTOR)
    b[0:3] = b"\xEB\x52\x90"
    b[3:11] = b"NTFS    "
    struct.pack_into("<HB", b, 0x0B, SECTOR, CLUSTER // SECTOR)
    b[0x15] = 0xF8
    struct.pack_into("<HHI", b, 0x18, 63, 255, 0)
    struct.pack_into("<QQQ", b, 0x28, TOTAL_CLUSTERS * (CLUSTER // SECTOR) - 1, MFT_LCN, MFT_LCN + 1)
    b[0x40] = 0xF6  # 2^10 bytes per record
    b[0x44] = 0x01
    struct.pack_into("<Q", b, 0x48, 0x1234ABCD5678EF90)
    b[0x1FE:0x200] = b"\x55\xAA"
    return bytes(b)


def main():
    used = bytearray(BITMAP_CLUSTERS * CLUSTER)

    def mark(lcn, count):
        for c in range(lcn, lcn + count):
            used[c // 8] |= 1 << (c % 8)

    mark(0, MFT_LCN + MFT_CLUSTERS)
    mark(BITMAP_LCN, BITMAP_CLUSTERS)
    # Every seventh pool cluster holds data of an existing file now.
    for c in range(0, POOL, 7):
        mark(POOL_LCN + c, 1)
    with open(IMAGE, "wb") as f:
        f.truncate(TOTAL_CLUSTERS * CLUSTER)
        f.write(boot_sector())
        f.seek(MFT_LCN * CLUSTER)
        system = []
        for n in range(17):
            attrs = [standard_info(0x06)]
            flags = 1
            if n == 0:
                attrs += [file_name(5, 5, "$MFT"), nonresident(0x80, [(MFT_LCN, MFT_CLUSTERS)], RECORDS * RECORD)]
            elif n == 3:
                attrs += [file_name(5, 5, "$Volume"), attribute(0x70, struct.pack("<QBBH", 0, 3, 1, 0))]
            elif n == 5:
                attrs += [file_name(5, 5, "."), index_root()]
                flags = 3
            elif n == 6:
                attrs += [file_name(5, 5, "$Bitmap"), nonresident(0x80, [(BITMAP_LCN, BITMAP_CLUSTERS)], BITMAP_BYTES)]
            system.append(record(n, n if n else 1, flags, attrs))
        f.write(b"".join(system))
        folders = []  # (record, sequence)
        chunk = []
        pool_at = 0
        for n in range(17, RECORDS):
            if n % FOLDER_EVERY == 17 % FOLDER_EVERY or not folders:
                # Folders of the first level lie in the root, the others in one of them.
                parent = (5, 5) if len(folders) < 16 else folders[len(folders) % 16]
                chunk.append(record(n, 1, 3, [standard_info(0x10), file_name(parent[0], parent[1], "Folder %07d" % n, True),
                                              index_root()]))
                folders.append((n, 1))
                continue
            parent = folders[-1 - (n % min(len(folders), 8))]
            erased = n % 5 < 3
            kind = n % 10
            if kind < 7:
                data = attribute(0x80, bytes((n + i) & 0xFF for i in range(40 + n % 160)))
            else:
                length = 1 + n % 4
                start = pool_at % (POOL - 4)
                pool_at += length
                data = nonresident(0x80, [(POOL_LCN + start, length)], length * CLUSTER - n % 1000)
            name = "Photo %07d.jpg" % n if kind >= 7 else "Note %07d.txt" % n
            chunk.append(record(n, 2 if erased else 1, 0 if erased else 1,
                                [standard_info(), file_name(parent[0], parent[1], name), data]))
            if len(chunk) >= 4096:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.seek(POOL_LCN * CLUSTER)
        f.write(bytes(range(256)) * (POOL * CLUSTER // 256))
        f.seek(BITMAP_LCN * CLUSTER)
        f.write(bytes(used))
        f.seek(TOTAL_CLUSTERS * CLUSTER - SECTOR)
        f.write(boot_sector())


main()
