#!/usr/bin/env python3
"""gen_logo.py - draws the dialogs' logo banner (resources/logo/logo-93x302.png and
logo-186x604.png): a tall strip with a soft blue gradient, the icon's mark (the blue rounded
tile with the white arrow into the amber box) near the top and a quiet trail of arrows
leading down to an amber base line.

  tools/gen_logo.py            rewrite both PNGs
  tools/gen_logo.py --check    fail when a PNG's pixels differ from this drawing

Plain Python, with the shapes and the blending of tools/gen_icon.py. Both pictures are drawn
from one layout in units of the small one; the large one is the same drawing at twice the
scale, not an enlargement. They are stored as 8-bit palette PNGs (a median-cut palette of
at most 32 colours, no dithering) because the module that carries them must stay small.
"""
import argparse
import pathlib
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import gen_icon  # noqa: E402  (the same folder)
from gen_icon import Canvas, minus, sd_convex, sd_rect, sd_round_rect, solid, union, vertical  # noqa: E402

ROOT = gen_icon.ROOT
TARGETS = {1: ROOT / "resources" / "logo" / "logo-93x302.png", 2: ROOT / "resources" / "logo" / "logo-186x604.png"}
WIDTH, HEIGHT = 93, 302
MAX_COLOURS = 32

BACK_TOP = (0xF5, 0xF9, 0xFF)
BACK_BOTTOM = (0xD3, 0xE3, 0xFB)
EDGE = (0xB4, 0xCB, 0xEE)
TRAIL = gen_icon.TILE_TOP
BASE = gen_icon.BODY_BOTTOM


class Banner(Canvas):
    """A canvas of any width and height (the icon's is square)."""

    def __init__(self, width, height):
        self.n = max(width, height)
        self.width, self.height = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, sdf, paint, opacity=1.0, box=None):
        left, top, right, bottom = box or (0, 0, self.width, self.height)
        for y in range(max(0, int(top)), min(self.height, int(bottom) + 1)):
            for x in range(max(0, int(left)), min(self.width, int(right) + 1)):
                cx, cy = x + 0.5, y + 0.5
                cover = min(max(0.5 - sdf(cx, cy), 0.0), 1.0) * opacity
                if cover <= 0.0:
                    continue
                r, g, b = paint(cx, cy)
                p = self.px[y * self.width + x]
                keep = 1.0 - cover
                p[0] = r / 255.0 * cover + p[0] * keep
                p[1] = g / 255.0 * cover + p[1] * keep
                p[2] = b / 255.0 * cover + p[2] * keep
                p[3] = cover + p[3] * keep

    def rgb(self):
        """Opaque RGB triples, top row first (the banner has no transparent pixel)."""
        return [tuple(min(255, int(v * 255.0 + 0.5)) for v in p[:3]) for p in self.px]


def draw(k):
    """The banner at k times the size of the small picture."""
    width, height = WIDTH * k, HEIGHT * k
    c = Banner(width, height)
    c.fill(lambda x, y: -1.0, vertical(BACK_TOP, BACK_BOTTOM, 0, height))
    # A hairline on the right edge parts the strip from the dialog's face.
    c.fill(sd_rect(width - 1.0 * k, 0, width, height), solid(EDGE), box=(width - 2 * k, 0, width, height))

    # The mark: the icon's 32-pixel plan at 64 x k pixels, centred near the top.
    s = 2.0 * k
    ox, oy = (width - 64 * k) / 2.0 - 0.5 * k, 18.0 * k

    def p(v):
        return v * s

    tile = sd_round_rect(ox + p(1), oy + p(1), ox + p(31), oy + p(31), 6.0 * s)
    box = (ox, oy, ox + p(32), oy + p(32))
    c.fill(tile, vertical(gen_icon.TILE_TOP, gen_icon.TILE_BOTTOM, oy + p(1), oy + p(31)), box=box)
    c.fill(lambda x, y: max(tile(x, y), -(tile(x, y) + 1.0 * k)), solid(gen_icon.TILE_EDGE), 0.55, box=box)
    arrow = union(sd_rect(ox + p(14), oy + p(4), ox + p(18), oy + p(13.5)),
                  sd_convex([(ox + p(8), oy + p(12)), (ox + p(24), oy + p(12)), (ox + p(16), oy + p(20))]))
    body = sd_round_rect(ox + p(7), oy + p(18.5), ox + p(25), oy + p(28), 1.0 * s)
    lid = sd_round_rect(ox + p(5), oy + p(17), ox + p(27), oy + p(20.5), 0.75 * s)
    c.fill(body, vertical(gen_icon.BODY_TOP, gen_icon.BODY_BOTTOM, oy + p(20.5), oy + p(28)), box=box)
    shadow = sd_rect(ox + p(7), oy + p(20.5), ox + p(25), oy + p(21.5))
    c.fill(lambda x, y: max(shadow(x, y), body(x, y)), solid((0xB8, 0x6A, 0x06)), 0.35, box=box)
    c.fill(minus(lid, arrow, 1.5 * s), solid(gen_icon.LID), box=box)
    c.fill(arrow, solid(gen_icon.ARROW), box=box)

    # The trail: small arrows fading in towards the base, the way files go into the box.
    mid = width / 2.0
    for i, top in enumerate((118, 158, 198, 238)):
        t = top * k
        outer = sd_convex([(mid - 10 * k, t), (mid + 10 * k, t), (mid, t + 10 * k)])
        inner = sd_convex([(mid - 10 * k, t - 4.5 * k), (mid + 10 * k, t - 4.5 * k), (mid, t + 5.5 * k)])
        c.fill(minus(outer, inner), solid(TRAIL), 0.22 + 0.16 * i, box=(mid - 11 * k, t - k, mid + 11 * k, t + 11 * k))
    base = sd_round_rect(mid - 24 * k, 272 * k, mid + 24 * k, 277 * k, 2.5 * k)
    c.fill(base, vertical(gen_icon.BODY_TOP, BASE, 272 * k, 277 * k), box=(mid - 25 * k, 271 * k, mid + 25 * k, 278 * k))
    return width, height, c.rgb()


def median_cut(pixels, limit):
    """A palette of at most limit colours: boxes of colours split at the median of their
    widest channel, the most populous box first; each colour is its box's mean."""
    counts = {}
    for px in pixels:
        counts[px] = counts.get(px, 0) + 1
    boxes = [sorted(counts.items())]
    while len(boxes) < limit:
        def spread(b):
            return max(max(c[ch] for c, _ in b) - min(c[ch] for c, _ in b) for ch in range(3))
        splittable = [b for b in boxes if len(b) > 1]
        if not splittable:
            break
        box = max(splittable, key=lambda b: (spread(b) * sum(n for _, n in b), len(b)))
        ch = max(range(3), key=lambda i: max(c[i] for c, _ in box) - min(c[i] for c, _ in box))
        box.sort(key=lambda item: (item[0][ch], item[0]))
        total, run, cut = sum(n for _, n in box), 0, 1
        for i, (_, n) in enumerate(box):
            run += n
            if run * 2 >= total:
                cut = min(max(i + 1, 1), len(box) - 1)
                break
        boxes.remove(box)
        boxes += [box[:cut], box[cut:]]
    palette, index = [], {}
    for box in sorted(boxes, key=lambda b: b[0][0]):
        total = sum(n for _, n in box)
        palette.append(tuple((sum(c[ch] * n for c, n in box) + total // 2) // total for ch in range(3)))
        for colour, _ in box:
            index[colour] = len(palette) - 1
    return palette, index


def png_palette(width, height, pixels):
    palette, index = median_cut(pixels, MAX_COLOURS)
    rows = [bytes(index[px] for px in pixels[y * width:(y + 1) * width]) for y in range(height)]
    raw = bytearray()
    previous = bytes(width)
    for row in rows:
        # Up filter throughout: the gradient is constant along each row.
        raw.append(2)
        raw += bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in palette))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def read_png_pixels(data):
    """(width, height, RGB triples) of a palette PNG this script wrote."""
    pos, chunks = 8, {}
    while pos < len(data):
        size = struct.unpack_from(">I", data, pos)[0]
        kind = data[pos + 4:pos + 8]
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + size]
        pos += 12 + size
    width, height = struct.unpack_from(">II", chunks[b"IHDR"])
    plte = chunks[b"PLTE"]
    palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    raw = zlib.decompress(chunks[b"IDAT"])
    pixels, previous = [], bytes(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        if line[0] != 2:
            raise ValueError("unexpected filter")
        row = bytes((a + b) & 0xFF for a, b in zip(line[1:], previous))
        pixels += [palette[i] for i in row]
        previous = row
    return width, height, pixels


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    status = 0
    for k, target in TARGETS.items():
        width, height, pixels = draw(k)
        data = png_palette(width, height, pixels)
        if args.check:
            if not target.exists() or read_png_pixels(target.read_bytes()) != read_png_pixels(data):
                print("%s is out of date: run tools/gen_logo.py" % target, file=sys.stderr)
                status = 1
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        print("%s: %d x %d, %d bytes" % (target.relative_to(ROOT), width, height, len(data)))
    return status


if __name__ == "__main__":
    sys.exit(main())
