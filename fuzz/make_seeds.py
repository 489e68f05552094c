#!/usr/bin/env python3
"""Writes the generated seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*.

Each seed is a tiny file of our own. For the AmiraMesh reader: accepted lattices for the fuzzer to
mutate into near misses, and one of each kind of refusal, so that every check of the reader is
reached from the start. For the SVG import: illustrations whose counts and numbers lie at and far
beyond what a request may ask, so that the recomputation after the import meets them at once (the
hand-written seeds beside them cover the element kinds). For the seed-file reader: accepted files
and one of each kind of refusal. The test suite replays every seed, so each must pass.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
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


def svg(body, timestep=1):
    """An illustration over the fuzz target's field (0..3 by 0..2) as the writer lays it out."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="4px" height="3px" version="1.1"\n'
            'viewBox="0.000000 -2.000000 3.000000 2.000000">\n'
            '<g transform="scale(1,-1)">\n<timestep>%s</timestep>\n%s</g>\n</svg>\n'
            % (timestep, body)).encode("ascii")


def element(tag="polyline", **attributes):
    return "<%s\n%s\n/>\n" % (tag, "\n".join('%s="%s"' % (k, v) for k, v in attributes.items()))


BIG = "2147483647"

SVG_SEEDS = {
    # Every count of every line kind far beyond its bound; each is clamped and the lines computed.
    "counts-beyond-bounds": svg(
        element(objectType=5, origin="0.2,1.8", numSteps=BIG, stepLen="0.5", showArrows=1, numArrows=BIG,
                arrowLen="0.1", id="0000000000000001", points="0.2,1.8 0.3,1.8")
        + element(objectType=17, origin="0.2,0.2", numSteps=BIG, stepLen="0.5", startFrame=BIG,
                  useFixedStartFrame=1, showArrows=1, numArrows="-" + BIG, id="0000000000000002",
                  points="0.2,0.2")
        + element(objectType=9, origin="2.8,1.0", numSteps=BIG, stepLen="0.5", asParticles=1,
                  drawAsDroplet=1, numDroplets=BIG, id="0000000000000003", points="2.8,1")
        + element(objectType=2, center="1.0,1.0", r1="0.3", r2="0.2", numRevolutions="2", numArrows=BIG,
                  showTrajectory=1, trajectorySteps=BIG, id="0000000000000004", points="1,1")),
    # A time line of as many samples as a file may ask, advected one step.
    "time-line-many-samples": svg(
        element(objectType=33, origin="0.5,0.5", ptEnd="2.5,1.5", numSamples=BIG, numSteps=1, stepLen="0.5",
                id="0000000000000001", points="0.5,0.5 2.5,1.5")),
    # A few samples taken many steps, with the trajectory's path lines as long.
    "time-line-many-steps": svg(
        element(objectType=33, origin="0.5,0.5", ptEnd="2.5,1.5", numSamples=3, numSteps=BIG, stepLen="0.5",
                showTrajectory=1, trajectorySteps=BIG, useFixedStartFrame=1, startFrame=1,
                id="0000000000000001", points="0.5,0.5 1.5,1 2.5,1.5")),
    # Negative counts and start frames outside the field.
    "negative-counts": svg(
        element(objectType=5, origin="1,1", numSteps="-7", stepLen="-0.5", numArrows="-3", showArrows=1,
                id="0000000000000001", points="1,1")
        + element(objectType=17, origin="1,1", numSteps="-1", startFrame="-4", useFixedStartFrame=1,
                  id="0000000000000002", points="1,1")
        + element(objectType=33, origin="0,0", ptEnd="3,2", numSamples="-9", numSteps="-9",
                  showTrajectory=1, id="0000000000000003", points="0,0")
        + element(objectType=2, center="1.5,1", r1="-1", r2="0", trajectorySteps="-2", showTrajectory=1,
                  numArrows="-1", id="0000000000000004", points="1.5,1"), timestep=-3),
    # Lengths and positions at the ends of the float range.
    "extreme-numbers": svg(
        element(objectType=5, origin="3e38,-3e38", numSteps="50", stepLen="3e38", arrowLen="3e38",
                thickness="1e38", showArrows=1, numArrows="4", id="0000000000000001", points="3e38,-3e38")
        + element(objectType=9, origin="1,1", numSteps="50", stepLen="1e-45", id="0000000000000002",
                  points="1,1")
        + element(objectType=33, origin="-3e38,0", ptEnd="3e38,2", numSamples="16", numSteps="4",
                  stepLen="1e30", id="0000000000000003", points="0,0")
        + element(objectType=2, center="1.5,1", r1="3e38", r2="1e-40", numRevolutions="1e30", arrowLen="1e38",
                  id="0000000000000004", points="1.5,1"), timestep=BIG),
}

SEED_FILE_SEEDS = {
    "two-seeds": b"0.5 0.5\n1 1.25\n",
    "comments-blank-lines-crlf": b"# x y\r\n\r\n  0.5\t0.25  \r\n#2 2\n+1 -2e-3\n",
    "no-final-newline": b"1e-3 2.5E+0",
    "one-number": b"0.5 0.5\n0.5\n",
    "three-numbers": b"1 2 3\n",
    "not-a-number": b"1 up\n",
    "beyond-float": b"1e39 0\n",
    "not-finite": b"nan 0\ninf 1\n",
    "trailing-text": b"1.5x 2\n",
    "only-comments": b"# nothing here\n\n",
    "nul-and-high-bytes": b"0.5\x00 1\n\xff\xfe 1 1\n",
}


def write(target, suffix, seeds):
    out = os.path.join(CORPUS, target)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, "seed-" + name + suffix), "wb") as f:
            f.write(data)


def main():
    write("fuzz_amira_reader", ".am", SEEDS)
    write("fuzz_svg_import", ".svg", SVG_SEEDS)
    write("fuzz_seed_file", ".txt", SEED_FILE_SEEDS)


if __name__ == "__main__":
    main()
