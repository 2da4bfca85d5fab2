#!/usr/bin/env python3
"""Turns the results of bench/run into Markdown tables: medians and their ratios to quenrith,
peak memory per filed entry, and the growth of benchmark 2 (with a gnuplot PNG when gnuplot is
there).
  summarize.py RESULTS_DIR          the summary, on stdout
  summarize.py --entries TREE       "ENTRIES NAME_BYTES" of a listing of quenrith tree"""
import json
import os
import re
import subprocess
import sys

ITEM = re.compile(r"^[0-9A-F]{8} \d+ (?:- |\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )(.*)$")


def entries(tree):
    """Items of a tree listing and the bytes of their names (each with its terminating zero)."""
    n = names = 0
    with open(tree, encoding="latin-1") as f:
        for line in f:
            m = ITEM.match(line.rstrip("\n"))
            if m:
                n += 1
                names += len(m.group(1).rsplit("\\", 1)[-1]) + 1
    return n, names


def medians(path):
    with open(path) as f:
        results = json.load(f)["results"]
    return [(r["command"], r["median"]) for r in results]


def table(res, name, title, floor=None):
    path = os.path.join(res, name + ".json")
    if not os.path.exists(path):
        return []
    rows = medians(path)
    base = dict(rows).get("quenrith")
    out = ["### " + title, "", "| command | median | ratio to quenrith |", "|---|---:|---:|"]
    for label, t in rows:
        ratio = "1" if label == "quenrith" else "%.2f" % (t / base) if base else "-"
        out.append("| %s | %.3f s | %s |" % (label, t, ratio))
    if base and floor in dict(rows):
        out += ["", "quenrith / %s: %.2f" % (floor, base / dict(rows)[floor])]
    return out + [""]


def peak(res, name, baseline):
    tree, kib = os.path.join(res, name + "-tree.txt"), os.path.join(res, name + "-peak.txt")
    if not (os.path.exists(tree) and os.path.exists(kib)):
        return []
    n, names = entries(tree)
    total = int(open(kib).read()) * 1024
    per = (total - baseline - names) / n
    return ["Peak memory: %.1f MiB for %d filed entries (process without a scan: %.1f MiB): "
            "%.0f bytes per entry besides its name (names: %.1f bytes on average)."
            % (total / 2**20, n, baseline / 2**20, per, names / n), ""]


def carved(res):
    out = []
    files = os.path.join(res, "b6-files.txt")
    if os.path.exists(files):
        out.append("Files carved: " + ", ".join("%s %s" % tuple(l.split()) for l in open(files) if l.strip()) + ".")
    kib = os.path.join(res, "b6-peak.txt")
    if os.path.exists(kib):
        out.append("Peak memory of quenrith carve: %.1f MiB." % (int(open(kib).read()) / 1024))
    return out + [""] if out else []


def growth(res, baseline):
    path = os.path.join(res, "b2-growth.txt")
    if not os.path.exists(path):
        return []
    lines = [l.split() for l in open(path) if l.strip()]
    out = ["### 2. Synthetic MFT: growth", "",
           "| MFT records | filed entries | median | per 1,000,000 records | peak memory | bytes per entry besides its name |",
           "|---:|---:|---:|---:|---:|---:|"]
    points = []
    for (records, kib), (n, names) in zip(lines[0::2], lines[1::2]):
        records, kib, n, names = int(records), int(kib), int(n), int(names)
        t = dict(medians(os.path.join(res, "b2-mft-%d.json" % records)))["quenrith"]
        per = (kib * 1024 - baseline - names) / n
        out.append("| %d | %d | %.3f s | %.3f s | %.1f MiB | %.0f |"
                   % (records, n, t, t * 1e6 / records, kib / 1024, per))
        points.append((records, t, kib / 1024))
    data = os.path.join(res, "b2-growth.dat")
    with open(data, "w") as f:
        for p in points:
            f.write("%d %f %f\n" % p)
    png = os.path.join(res, "mft-growth.png")
    script = """set terminal png size 720,420
set output '%s'
set title 'quenrith tree on a synthetic MFT'
set xlabel 'MFT records'
set ylabel 'median time (s)'
set y2label 'peak memory (MiB)'
set ytics nomirror
set y2tics
set xrange [0:*]
set yrange [0:*]
set y2range [0:*]
set key left top
plot '%s' using 1:2 with linespoints title 'time' axes x1y1, '' using 1:3 with linespoints title 'memory' axes x1y2
""" % (png, data)
    try:
        subprocess.run(["gnuplot"], input=script.encode(), check=True)
        out += ["", "Plot: %s" % png]
    except (OSError, subprocess.CalledProcessError):
        pass
    return out + [""]


def main():
    if sys.argv[1] == "--entries":
        print("%d %d" % entries(sys.argv[2]))
        return
    res = sys.argv[1]
    baseline_file = os.path.join(res, "baseline.txt")
    baseline = int(open(baseline_file).read()) * 1024 if os.path.exists(baseline_file) else 0
    out = ["## Results", ""]
    out += table(res, "b1-ntfs-listing", "1. NTFS listing, 100,000 files, about half erased", floor="raw MFT read")
    out += peak(res, "b1", baseline)
    out += growth(res, baseline)
    out += table(res, "b3-fat-folder", "3. FAT32 folder with 20,000 erased entries")
    out += peak(res, "b3", baseline)
    out += table(res, "b5-exfat-folder", "5. exFAT folder with 20,000 erased entries")
    out += peak(res, "b5", baseline)
    out += table(res, "b4-fat-recovery", "4. Recovery of a 200 MiB erased file, FAT32", floor="dd (raw)")
    out += table(res, "b4-ntfs-recovery", "4. Recovery of a 200 MiB erased file, NTFS", floor="dd (raw)")
    out += table(res, "b4-ntfs-compressed", "4. Recovery of a 4 MiB compressed NTFS file")
    out += table(res, "b6-carve", "6. Carving a quick-formatted 4 GiB FAT32 volume", floor="raw read of the free clusters")
    out += carved(res)
    print("\n".join(out))


main()
