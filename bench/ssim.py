#!/usr/bin/env python3
"""Mean SSIM of two binary PPM files (8 or 16 bits) of one size, on the 0-255 scale: luma (Rec. 601), 8 x 8 box windows at every
position, the usual constants. Plain Python (no numpy): window sums by running sums."""
import sys
from array import array
from itertools import accumulate




def luma(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] not in (b"255", b"65535"):
        sys.exit("ssim: %s is not an 8- or 16-bit P6 file" % path)
    w, h = int(fields[1]), int(fields[2])
    if fields[3] == b"255":
        px = data[pos + 1:pos + 1 + 3 * w * h]
    else:
        px = array("H", data[pos + 1:pos + 1 + 6 * w * h])
        if sys.byteorder == "little":  # PPM samples are big-endian
            px.byteswap()
        px = [v / 257 for v in px]
    rows = []
    for y in range(h):
        r = px[3 * w * y:3 * w * (y + 1)]
        rows.append([0.299 * a + 0.587 * b + 0.114 * c for a, b, c in zip(r[0::3], r[1::3], r[2::3])])
    return w, h, rows


def box(rows, n):
    """Sums over every n x n window."""
    across = []
    for r in rows:
        c = [0.0] + list(accumulate(r))
        across.append([c[i + n] - c[i] for i in range(len(r) - n + 1)])
    out, acc = [], [0.0] * len(across[0])
    for y, r in enumerate(across):
        acc = [a + b for a, b in zip(acc, r)]
        if y >= n:
            acc = [a - b for a, b in zip(acc, across[y - n])]
        if y >= n - 1:
            out.append(acc)
    return out


def main():
    wa, ha, a = luma(sys.argv[1])
    wb, hb, b = luma(sys.argv[2])
    if (wa, ha) != (wb, hb):
        sys.exit("ssim: the sizes differ")
    n = 8
    m = float(n * n)
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    sa, sb = box(a, n), box(b, n)
    saa = box([[v * v for v in r] for r in a], n)
    sbb = box([[v * v for v in r] for r in b], n)
    sab = box([[u * v for u, v in zip(p, q)] for p, q in zip(a, b)], n)
    total, count = 0.0, 0
    for ra, rb, raa, rbb, rab in zip(sa, sb, saa, sbb, sab):
        for x, y, xx, yy, xy in zip(ra, rb, raa, rbb, rab):
            mx, my = x / m, y / m
            vx, vy, cov = xx / m - mx * mx, yy / m - my * my, xy / m - mx * my
            total += ((2 * mx * my + c1) * (2 * cov + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
            count += 1
    print("%.4f" % (total / count))


if __name__ == "__main__":
    main()
