#!/usr/bin/env python3
"""For the command-line program, which has no resources to load: turns the built-in English string
table (an RC STRINGTABLE of `ID, "text"` lines) into C++ initialisers `{ID, "text"},`, and the
signature table into the bytes of an array initialiser.
  make-texts.py STRINGS_RC TEXTS_INC FTP_BIN FTP_INC"""
import re
import sys

source, target, table, table_target = sys.argv[1:5]
lines = []
with open(source, encoding="cp1252") as f:
    for line in f:
        m = re.match(r'\s*(\w+)\s*,\s*"(.*)"\s*$', line)
        if not m:
            continue
        text = m.group(2).replace('""', '"')
        escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02x" % ord(c.encode("cp1252")[0])
                          if ord(c) >= 127 or ord(c) < 32 else "\\" + c for c in text)
        # A hex escape swallows following hex digits: end the literal after each one.
        escaped = re.sub(r'(\\x[0-9a-f]{2})', r'\1""', escaped)
        lines.append('{%s, "%s"},\n' % (m.group(1), escaped))
with open(target, "w", encoding="ascii") as f:
    f.write("// Generated from %s; do not edit.\n" % source.split("/")[-1])
    f.writelines(lines)

with open(table, "rb") as f:
    data = f.read()
with open(table_target, "w", encoding="ascii") as f:
    for i in range(0, len(data), 24):
        f.write(", ".join(str(b) for b in data[i:i + 24]) + ",\n")
