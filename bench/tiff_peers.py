#!/usr/bin/python3
"""Times tifffile.imread on TIFF files: prints "file median-seconds" per file.
Used by peers_bench; also usable alone: tiff_peers.py [--runs N] FILE..."""
import sys
import time

try:
    import tifffile
except ImportError:
    sys.exit(0)  # no peer to compare with

args = sys.argv[1:]
runs = 7
if len(args) >= 2 and args[0] == "--runs":
    runs = max(1, int(args[1]))
    args = args[2:]
for fn in args:
    tifffile.imread(fn)  # warm-up
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        tifffile.imread(fn)
        times.append(time.perf_counter() - t0)
    times.sort()
    print(fn, times[len(times) // 2])
