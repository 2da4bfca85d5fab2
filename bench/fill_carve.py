#!/usr/bin/env python3
"""Makes the carving benchmark's volume: a 4 GiB FAT32 image of 4 KiB clusters whose free
clusters are full of old files, as on a card that was full when it was quick-formatted.

  fill_carve.py IMAGE SAMPLEDIR

The samples of tests/fixtures/carve_samples.py are made in SAMPLEDIR, then copied with mcopy
again and again until the volume is 95 % full, each copy into a folder of its own (D0000, D0001,
...) in an order of its own (seeded), so that the files meet different neighbours. Then
mkfs.fat formats the volume again, which writes its boot sectors, FATs and root folder and
nothing else: every copy stays in what is now free space. Prints the number of files and bytes
written."""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fixtures"))
import carve_samples  # noqa: E402

ENV = dict(os.environ, TZ="UTC", LC_ALL="C", MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
SIZE = 4 << 30
CLUSTER = 4096
FILL = 0.95


def run(*args):
    p = subprocess.run(args, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("fill_carve: %s failed: %s" % (" ".join(args[:4]), p.stderr.decode(errors="replace").strip()))


def main():
    image, samples = sys.argv[1], sys.argv[2]
    try:
        files = [(name.replace("/", "_"), path) for name, _, path in carve_samples.make(samples)]
    except carve_samples.Failure as e:
        sys.exit("fill_carve: " + str(e))
    per_copy = sum(-(-os.path.getsize(p) // CLUSTER) * CLUSTER for _, p in files)
    copies = int(SIZE * FILL // per_copy)
    with open(image, "wb") as f:
        f.truncate(SIZE)
    fmt = ["mkfs.fat", "--invariant", "-F", "32", "-S", "512", "-s", "8"]
    run(*fmt, "-i", "BE4C0001", "-n", "BENCHCARVE", image)
    rng = random.Random(6)
    count = 0
    for k in range(copies):
        order = files[:]
        rng.shuffle(order)
        folder = "::/D%04d" % k
        run("mmd", "-i", image, folder)
        run("mcopy", "-i", image, *[p for _, p in order], folder)
        count += len(order)
    run(*fmt, "-i", "BE4C0002", "-n", "FORMATTED", image)
    print("carve.img: %d files in %d copies, %.2f GiB, then quick-formatted" % (count, copies, copies * per_copy / 2**30))


main()
