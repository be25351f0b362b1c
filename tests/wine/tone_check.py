#!/usr/bin/env python3
"""Finds the calibration tones in a recording of the cable and measures each.

    tone_check.py CABLE.wav

Prints one line per stretch of tone (longer than half a second): its start
and length in seconds, its kind ("steady" or "alternating") and frequency,
measured on all but its first and last 0.1 s. A steady tone's frequency
comes from its zero crossings. The alternating pattern, phase-continuous,
turns 2.8333 cycles in every two bits: its spectrum is lines 600 Hz apart
starting at 500 Hz, the strongest at 1100, 1700 and 2300 Hz. Where those
three peak, each within a fraction of a hertz, says both tones and the
1200-baud bits are right; the share of its bits that hold the other tone
than the bit before is printed beside them."""
import math
import sys
import wave
from array import array

RATE = 48000
BLOCK = RATE // 100  # 10 ms


def samples_of(path):
    with wave.open(path, "rb") as w:
        if w.getframerate() != RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("expected 48 kHz mono 16-bit")
        data = array("h")
        data.frombytes(w.readframes(w.getnframes()))
    return data


def stretches(s):
    levels = []
    for b in range(0, len(s) - BLOCK + 1, BLOCK):
        levels.append(math.sqrt(sum(v * v for v in s[b:b + BLOCK]) / BLOCK))
    loud = max(levels) * 0.3 if levels else 0
    runs, start = [], None
    for i, level in enumerate(levels + [0]):
        if level > loud and start is None:
            start = i
        elif level <= loud and start is not None:
            runs.append([start, i])
            start = None
    merged = []
    for r in runs:  # a gap under 50 ms is one stretch
        if merged and r[0] - merged[-1][1] < 5:
            merged[-1][1] = r[1]
        else:
            merged.append(r)
    out = []
    for a, b in merged:
        if b - a < 50:
            continue
        # The edges to the sample: the first and last sample over a tenth
        # of the stretch's loudest in the edge blocks.
        first, last = a * BLOCK, b * BLOCK
        peak = max(abs(v) for v in s[first:last])
        lo = max(0, first - BLOCK)
        while lo < first + BLOCK and abs(s[lo]) < peak * 0.1:
            lo += 1
        hi = min(len(s), last + BLOCK) - 1
        while hi > last - BLOCK and abs(s[hi]) < peak * 0.1:
            hi -= 1
        out.append((lo, hi + 1))
    return out


def crossing_hz(s):
    first = last = None
    cycles = -1
    for i in range(1, len(s)):
        if s[i - 1] < 0 <= s[i]:
            at = i - 1 + (-s[i - 1]) / (s[i] - s[i - 1])
            if first is None:
                first = at
            last = at
            cycles += 1
    return cycles * RATE / (last - first)


def power(s, hz):
    w = 2 * math.pi * hz / RATE
    c = 2 * math.cos(w)
    q1 = q2 = 0.0
    for v in s:
        q1, q2 = v + c * q1 - q2, q1
    return q1 * q1 + q2 * q2 - c * q1 * q2


def alternation(s):
    """The share of bits, at the best alignment, that hold the other tone."""
    bit = RATE // 1200
    best = 0.0
    for offset in range(0, bit, 2):
        marks = []
        for b in range(offset, min(len(s), offset + 600 * bit) - bit + 1, bit):
            piece = s[b:b + bit]
            marks.append(power(piece, 1200) > power(piece, 2200))
        changes = sum(1 for x, y in zip(marks, marks[1:]) if x != y)
        best = max(best, changes / max(1, len(marks) - 1))
    return best


def peak_near(s, centre):
    best_hz, best = centre, -1.0
    hz = centre - 3.0
    while hz <= centre + 3.0:
        p = power(s, hz)
        if p > best:
            best_hz, best = hz, p
        hz += 0.05
    return best_hz


def main():
    s = samples_of(sys.argv[1])
    for lo, hi in stretches(s):
        inner = s[lo + RATE // 10:hi - RATE // 10]
        length = (hi - lo) / RATE
        share = alternation(inner)
        if share > 0.9:
            middle = inner[len(inner) // 2 - RATE // 2:len(inner) // 2 + RATE // 2]
            lines = "/".join("%.2f" % peak_near(middle, hz) for hz in (1100.0, 1700.0, 2300.0))
            print("start=%.3f length=%.3f alternating lines=%s changes=%.3f" % (lo / RATE, length, lines, share))
        else:
            print("start=%.3f length=%.3f steady hz=%.2f" % (lo / RATE, length, crossing_hz(inner)))


main()
