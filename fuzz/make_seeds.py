#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_amira_reader into fuzz/corpus/fuzz_amira_reader/seed-*.am.

Each seed is a tiny file of our own: accepted lattices for the fuzzer to mutate into near misses,
and one of each kind of refusal, so that every check of the reader is reached from the start.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_amira_reader")
MAGIC = "# AmiraMesh BINARY-LITTLE-ENDIAN 2.1\n"


def header(lattice="2 2 1", bbox="0 1 0 1 0 1", components="float[2]", magic=MAGIC, before="",
           uniform=True, marker=True):
    text = before + magic + "\n"
    if lattice is not None:
        text += "define Lattice " + lattice + "\n"
    text += "Parameters {\n"
    if bbox is not None:
        text += "    BoundingBox " + bbox + ",\n"
    if uniform:
        text += '    CoordType "uniform"\n'
    text += "}\n"
    if components is not None:
        text += "Lattice { " + components + " Data } @1\n"
    if marker:
        text += "# Data section follows\n@1\n"
    return text.encode("ascii")


def vectors(nx, ny, nt, fn=None):
    """nx * ny * nt float[2] pairs, x fastest, then y, then time."""
    fn = fn or (lambda i, j, k: (float(i - j) + 0.5 * k, float(i + j) - 0.25 * k))
    out = bytearray()
    for k in range(nt):
        for j in range(ny):
            for i in range(nx):
                out += struct.pack("<2f", *fn(i, j, k))
    return bytes(out)


def special(i, j, k):
    # Non-finite and extreme values, so that samplers and integrators meet them.
    table = [(math.nan, 1.0), (math.inf, -math.inf), (3.0e38, -3.0e38), (1.0e-45, 0.0)]
    return table[(i + 2 * j + k) % len(table)]


SEEDS = {
    "valid-2x2x1": header() + vectors(2, 2, 1),
    "valid-4x3x2": header("4 3 2", "-1 0 0 1 -0.5 0.5") + vectors(4, 3, 2),
    "valid-1x1x1-degenerate-box": header("1 1 1", "2 2 3 3 0 0") + vectors(1, 1, 1),
    "valid-3x2x3-special-values": header("3 2 3", "0 3 0 2 0 3") + vectors(3, 2, 3, special),
    "one-component": header("2 2 1", components="float") + vectors(2, 2, 1),
    "magic-not-first-line": header("2 2 1", before="# written by hand\n\n") + vectors(2, 2, 1),
    "truncated-data": (header("3 3 2") + vectors(3, 3, 2))[:-5],
    "bounding-box-missing": header(bbox=None) + vectors(2, 2, 1),
    "bounding-box-not-finite": header(bbox="-inf inf 0 1 0 1") + vectors(2, 2, 1),
    "three-components": header(components="float[3]") + vectors(2, 2, 1) + vectors(2, 1, 1),
    "two-lattice-numbers": header("2 2") + vectors(2, 2, 1),
    "huge-lattice": header("2147483647 99999999999 2147483647") + vectors(2, 2, 1),
    "negative-lattice": header("-2 2 1") + vectors(2, 2, 1),
    "not-uniform": header(uniform=False) + vectors(2, 2, 1),
    "marker-missing": header(marker=False) + vectors(2, 2, 1),
    "big-endian": header(magic="# AmiraMesh BINARY 2.1\n") + vectors(2, 2, 1),
    "ascii": header(magic="# AmiraMesh 3D ASCII 2.0\n", marker=False) + b"\n@1\n0 0\n1 1\n2 2\n3 3\n",
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, "seed-" + name + ".am"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
