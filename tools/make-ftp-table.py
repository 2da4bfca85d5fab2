#!/usr/bin/env python3
"""Builds the binary file-type signature table (the "FTP" resource) from its readable source.

Source format (filetypes/signatures.txt):
  # ...                      a comment line (ignored)
  ext1,ext2,...: comment     starts a record; an empty place between commas is the empty extension
    OFFSET: ITEM | ITEM ...  one group per indented line; the items of a group are ORed

Items:
  "text"            exact bytes (\\xHH, \\\\ and \\" escapes)       kind 1
  hex 1F 8B         exact bytes                                    kind 1
  zpad N            N bytes of zero-padded text                    kind 2
  find "TEXT"       TEXT found from OFFSET on, ignoring case       kind 3 (also: find hex ..)
  fill N HH         N bytes all equal to HH                        kind 4
  textend           text from OFFSET to the end of the sample      kind 5
  text N            N bytes of text                                kind 6

Usage: make-ftp-table.py SOURCE OUTPUT
"""
import collections
import re
import struct
import sys

MAGIC = b"ZKW_EXTL"
ITEM_LAST, ITEM_OR, GROUP_LAST = 0x01, 0x02, 0x8000


class SourceError(Exception):
    pass


def parse_string(text, pos):
    """Reads a double-quoted string starting at text[pos]; returns (bytes, next position)."""
    assert text[pos] == '"'
    out = bytearray()
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            return bytes(out), i + 1
        if c == "\\":
            n = text[i + 1:i + 2]
            if n == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            if n in ('"', "\\"):
                out.append(ord(n))
                i += 2
                continue
            raise SourceError("bad escape \\" + n)
        out.append(ord(c))
        i += 1
    raise SourceError("unterminated string")


def parse_bytes(words):
    """'"text"' or 'hex AA BB' -> bytes."""
    words = words.strip()
    if words.startswith('"'):
        value, end = parse_string(words, 0)
        if words[end:].strip():
            raise SourceError("text after string: " + words)
        return value
    if words.startswith("hex "):
        return bytes(int(h, 16) for h in words[4:].split())
    raise SourceError("expected a string or hex bytes: " + words)


def parse_item(text):
    """Returns (kind, length, operand)."""
    text = text.strip()
    if text.startswith("find "):
        value = parse_bytes(text[5:])
        if value != value.upper():
            raise SourceError("search text must be upper case: " + text)
        return 3, len(value), value
    if text.startswith("zpad "):
        return 2, int(text[5:]), b""
    if text.startswith("fill "):
        n, b = text[5:].split()
        return 4, int(n), bytes([int(b, 16)])
    if text == "textend":
        return 5, 0, b""
    if text.startswith("text "):
        return 6, int(text[5:]), b""
    value = parse_bytes(text)
    return 1, len(value), value


def split_items(text):
    """Splits a group line on '|' outside strings."""
    items, current, in_string, i = [], "", False, 0
    while i < len(text):
        c = text[i]
        if in_string and c == "\\":
            current += text[i:i + 2]
            i += 2
            continue
        if c == '"':
            in_string = not in_string
        if c == "|" and not in_string:
            items.append(current)
            current = ""
        else:
            current += c
        i += 1
    items.append(current)
    return items


def parse_source(path):
    records = []  # (extensions, comment, [(offset, [(kind, length, operand)])])
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            try:
                stripped = line.rstrip("\n")
                if not stripped.strip() or stripped.lstrip().startswith("#"):
                    continue
                if not stripped[0].isspace():
                    exts, _, comment = stripped.partition(": ")
                    if not comment.strip():
                        raise SourceError("a record needs a comment naming the format")
                    exts = exts.split(",")
                    for e in exts:
                        if not re.fullmatch(r"[a-z0-9_?]*", e):
                            raise SourceError("bad extension %r" % e)
                    records.append((exts, comment.strip(), []))
                    continue
                if not records:
                    raise SourceError("group before the first record")
                offset, _, items = stripped.strip().partition(":")
                offset = int(offset)
                if not 0 <= offset <= 0x7FFF:
                    raise SourceError("offset out of range")
                parsed = [parse_item(t) for t in split_items(items)]
                for kind, length, _ in parsed:
                    if not 0 <= length <= 255:
                        raise SourceError("length out of range")
                records[-1][2].append((offset, parsed))
            except (SourceError, ValueError, IndexError) as e:
                sys.exit("%s:%d: %s" % (path, number, e))
    for exts, comment, groups in records:
        if not groups:
            sys.exit("%s: record %s has no test" % (path, ",".join(exts)))
    return records


def encode_record(exts, groups):
    body = bytearray("\n".join(exts).encode("ascii") + b"\0")
    for g, (offset, items) in enumerate(groups):
        body += struct.pack("<H", offset | (GROUP_LAST if g == len(groups) - 1 else 0))
        for i, (kind, length, operand) in enumerate(items):
            flags = kind << 4
            if i > 0:
                flags |= ITEM_OR
            if i == len(items) - 1:
                flags |= ITEM_LAST
            body += bytes([flags, length]) + operand
    if len(body) + 2 > 0xFFFF:
        raise SourceError("record too long")
    return struct.pack("<H", len(body) + 2) + body


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    records = parse_source(sys.argv[1])
    table = bytearray(MAGIC + struct.pack("<I", len(records)))
    for exts, _, groups in records:
        table += encode_record(exts, groups)
    with open(sys.argv[2], "wb") as f:
        f.write(table)

    by_groups = collections.Counter(len(g) for _, _, g in records)
    by_kind = collections.Counter(k for _, _, g in records for _, items in g for k, _, _ in items)
    extensions = {e for exts, _, _ in records for e in exts}
    max_offset = max(o for _, _, g in records for o, _ in g)
    print("%s: %d bytes, %d records, %d distinct extensions, group offsets up to %d"
          % (sys.argv[2], len(table), len(records), len(extensions), max_offset))
    print("records by groups: " + ", ".join("%d: %d" % kv for kv in sorted(by_groups.items())))
    print("items by kind: " + ", ".join("%d: %d" % kv for kv in sorted(by_kind.items())))


if __name__ == "__main__":
    main()
