#!/usr/bin/python3
"""The benchmark peer of the finishing program: LinuxCNC's image-to-gcode on the picture
vantorel-toolpath-bench makes (BenchLevel there), the same pixel size, ball and tolerance,
every row, alternate directions. Its own main() opens a Tk dialog, so the script is loaded
as a module and its convert() driven directly. Prints the seconds and the program's size.

Usage: image_to_gcode_peer.py [--size N] [--pixel MM] [--ball MM] [--depth MM]
"""
import argparse
import contextlib
import importlib.machinery
import importlib.util
import io
import math
import sys
import time

import numpy


def bench_level(i, j, size):
    # The same grey levels as BenchLevel in toolpath_bench.cpp.
    u, v = i / size, j / size
    depth = 0.3 + 0.15 * math.sin(6.283 * 2 * u) * math.cos(6.283 * 3 * v)
    for k in range(3):
        du, dv = u - (0.2 + 0.3 * k), v - 0.5
        r = math.sqrt(du * du + dv * dv)
        if r < 0.12:
            depth = max(depth, 0.9 * math.sqrt(1 - (r / 0.12) ** 2))
        if abs(r - 0.16) < 0.01:
            depth = 1.0
    return round(255 * min(1.0, max(0.0, depth)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--pixel", type=float, default=0.1)
    parser.add_argument("--ball", type=float, default=3.0)
    parser.add_argument("--depth", type=float, default=2.0)
    parser.add_argument("--tolerance", type=float, default=0.002)
    parser.add_argument("--script", default="/usr/bin/image-to-gcode")
    args = parser.parse_args()

    loader = importlib.machinery.SourceFileLoader("image_to_gcode", args.script)
    module_info = importlib.util.spec_from_loader("image_to_gcode", loader)
    peer = importlib.util.module_from_spec(module_info)
    loader.exec_module(peer)

    n = args.size
    grey = numpy.array([[bench_level(i, j, n) for i in range(n)] for j in range(n)],
                       dtype=numpy.float32)
    # Heights from 0 (black, no cut) down to -depth, as the script's own main() scales them.
    heights = -(grey / 255.0) * args.depth
    tool = peer.make_tool_shape(peer.ball_tool, args.ball, args.pixel)
    feed = 1000.0
    out = io.StringIO()
    start = time.perf_counter()
    with contextlib.redirect_stdout(out):
        peer.convert(heights, "G21", tool, args.pixel, 1, 20.0, args.tolerance, feed,
                     peer.Convert_Scan_Alternating(), None, False, peer.SimpleEntryCut(feed),
                     1000, 0.0, 0.0, feed)
    seconds = time.perf_counter() - start
    print("image-to-gcode %d x %d, %.2f mm pixels, %.1f mm ball: %.2f s, %d bytes"
          % (n, n, args.pixel, args.ball, seconds, len(out.getvalue())))


if __name__ == "__main__":
    sys.exit(main())
