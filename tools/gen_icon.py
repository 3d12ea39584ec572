#!/usr/bin/env python3
"""gen_icon.py - draws the module's icon (resources/icon/tobrix-sfx.ico): a blue rounded tile
with a white arrow going down into an amber box, at 16, 24, 32, 48, 64 and 256 pixels.

  tools/gen_icon.py                 rewrite resources/icon/tobrix-sfx.ico
  tools/gen_icon.py --check         fail when the .ico's pixels differ from this drawing
  tools/gen_icon.py --preview DIR   also write each size as DIR/icon-N.png and an 8x enlarged
                                    sheet DIR/icon-sheet.png to look at

Plain Python, no imaging library: every shape is a signed distance function evaluated at the
pixel centres, its coverage is the distance clipped to one pixel, and the layers are blended
"over" in premultiplied alpha. The three small sizes have hand-placed, pixel-aligned geometry
so their edges stay crisp; 48 and up are scaled from one layout. Every image of the .ico is
a PNG (Windows reads PNG icon images of any size since Vista): a quarter of the size of the
same images as 32-bit bitmaps, in a module that must stay small.
"""
import argparse
import math
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "resources" / "icon" / "tobrix-sfx.ico"
SIZES = (16, 24, 32, 48, 64, 256)

# Colours (straight RGB, 0..255).
TILE_TOP = (0x3C, 0x8D, 0xFA)
TILE_BOTTOM = (0x1D, 0x55, 0xD0)
TILE_EDGE = (0x13, 0x3F, 0xA3)
LID = (0xE0, 0x86, 0x0B)
BODY_TOP = (0xFF, 0xC9, 0x3C)
BODY_BOTTOM = (0xF7, 0xA8, 0x1B)
ARROW = (0xFF, 0xFF, 0xFF)

# Pixel-aligned layouts of the small sizes, in pixels: tile (left, top, right, bottom, radius),
# shaft (left, top, right, bottom), head (base y, left, right, tip y), lid and body rectangles
# (left, top, right, bottom), and the gap cut around the arrow.
SMALL_LAYOUTS = {
    16: dict(tile=(0, 0, 16, 16, 3.0), shaft=(7, 2, 9, 7), head=(6, 4, 12, 10),
             lid=(2, 9, 14, 11), body=(3, 11, 13, 14), gap=1.0, edge=0.0),
    24: dict(tile=(1, 1, 23, 23, 4.5), shaft=(10, 3, 14, 10), head=(9, 5, 19, 16),
             lid=(3, 14, 21, 16), body=(5, 16, 19, 21), gap=1.25, edge=0.0),
    32: dict(tile=(1, 1, 31, 31, 6.0), shaft=(14, 4, 18, 13), head=(12, 8, 24, 20),
             lid=(5, 17, 27, 20), body=(7, 20, 25, 28), gap=1.5, edge=1.0),
}


def large_layout(n):
    """The layout of 48 pixels and up, from the 32-pixel plan scaled and rounded to the grid."""
    k = n / 32.0

    def s(v):
        return round(v * k * 2) / 2.0

    return dict(tile=(s(1), s(1), s(31), s(31), 6.0 * k), shaft=(s(14), s(4), s(18), s(13)),
                head=(s(12), s(8), s(24), s(20)), lid=(s(5), s(17), s(27), s(20.5)),
                body=(s(7), s(20.5), s(25), s(28)), gap=1.5 * k, edge=max(1.0, n / 64.0),
                detail=True)


# Signed distance functions: negative inside, in pixels.
def sd_round_rect(l, t, r, b, radius):
    cx, cy = (l + r) / 2.0, (t + b) / 2.0
    hx, hy = (r - l) / 2.0 - radius, (b - t) / 2.0 - radius

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return f


def sd_convex(points):
    """A convex polygon given clockwise on screen (y down); exact inside, mitred outside."""
    edges = []
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        edges.append((x0, y0, ey / length, -ex / length))  # outward normal for clockwise order

    def f(x, y):
        return max((x - x0) * nx + (y - y0) * ny for x0, y0, nx, ny in edges)
    return f


def sd_rect(l, t, r, b):
    return sd_convex([(l, t), (r, t), (r, b), (l, b)])


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def minus(a, b, gap=0.0):
    return lambda x, y: max(a(x, y), -(b(x, y) - gap))


def vertical(top_colour, bottom_colour, y0, y1):
    def paint(_x, y):
        t = min(max((y - y0) / float(y1 - y0), 0.0), 1.0)
        return tuple(a + (b - a) * t for a, b in zip(top_colour, bottom_colour))
    return paint


def solid(colour):
    return lambda _x, _y: colour


class Canvas:
    def __init__(self, n):
        self.n = n
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(n * n)]  # premultiplied, 0..1

    def fill(self, sdf, paint, opacity=1.0):
        n = self.n
        for y in range(n):
            for x in range(n):
                cx, cy = x + 0.5, y + 0.5
                cover = min(max(0.5 - sdf(cx, cy), 0.0), 1.0) * opacity
                if cover <= 0.0:
                    continue
                r, g, b = paint(cx, cy)
                p = self.px[y * n + x]
                keep = 1.0 - cover
                p[0] = r / 255.0 * cover + p[0] * keep
                p[1] = g / 255.0 * cover + p[1] * keep
                p[2] = b / 255.0 * cover + p[2] * keep
                p[3] = cover + p[3] * keep

    def rgba(self):
        """Straight-alpha RGBA bytes, top row first."""
        out = bytearray()
        for r, g, b, a in self.px:
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            out += bytes(min(255, int(v / a * 255.0 + 0.5)) for v in (r, g, b))
            out.append(min(255, int(a * 255.0 + 0.5)))
        return bytes(out)


def draw(n):
    lay = SMALL_LAYOUTS.get(n) or large_layout(n)
    c = Canvas(n)
    tl, tt, tr, tb, tradius = lay["tile"]
    tile = sd_round_rect(tl, tt, tr, tb, tradius)
    c.fill(tile, vertical(TILE_TOP, TILE_BOTTOM, tt, tb))
    if lay["edge"] > 0.0:
        # A darker rim keeps the tile apart from a blue or white background.
        rim = lay["edge"]
        c.fill(lambda x, y: max(tile(x, y), -(tile(x, y) + rim)), solid(TILE_EDGE), 0.55)

    sl, st, sr, sb = lay["shaft"]
    hy, hl, hr, tip = lay["head"]
    mid = (sl + sr) / 2.0
    arrow = union(sd_rect(sl, st, sr, sb + 0.5), sd_convex([(hl, hy), (hr, hy), (mid, tip)]))

    ll, lt, lr, lb = lay["lid"]
    bl, bt, br, bb = lay["body"]
    lid = sd_rect(ll, lt, lr, lb)
    body = sd_rect(bl, bt, br, bb)
    gap = lay["gap"]
    if lay.get("detail"):
        k = n / 32.0
        lid = sd_round_rect(ll, lt, lr, lb, 0.75 * k)
        body = sd_round_rect(bl, bt - 2 * k, br, bb, 1.0 * k)
    # Only the lid is cut around the arrow: a notch in the body would blur into grey pixels.
    c.fill(body, vertical(BODY_TOP, BODY_BOTTOM, bt, bb))
    if lay.get("detail"):
        # The lid's shadow on the body.
        shadow = sd_rect(bl, lb, br, lb + 1.0 * n / 32.0)
        c.fill(lambda x, y: max(shadow(x, y), body(x, y)), solid((0xB8, 0x6A, 0x06)), 0.35)
    c.fill(minus(lid, arrow, gap), solid(LID))
    c.fill(arrow, solid(ARROW))
    return c.rgba()


def png_bytes(width, height, rgba):
    """An 8-bit RGBA PNG, rows unfiltered."""
    raw = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (size, rgba), each stored as a PNG."""
    blobs = [png_bytes(n, n, rgba) for n, rgba in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (n, _), blob in zip(images, blobs):
        side = 0 if n >= 256 else n
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def read_ico_pixels(data):
    """{size: rgba} of an .ico this script wrote (BMP and PNG images)."""
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        raise ValueError("not an icon file")
    result = {}
    for i in range(count):
        w, _h, _c, _r, _p, _b, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        n = w or 256
        blob = data[offset:offset + length]
        if blob[:8] == b"\x89PNG\r\n\x1a\n":
            pos, idat = 8, b""
            while pos < len(blob):
                size = struct.unpack_from(">I", blob, pos)[0]
                if blob[pos + 4:pos + 8] == b"IDAT":
                    idat += blob[pos + 8:pos + 8 + size]
                pos += 12 + size
            raw = zlib.decompress(idat)
            result[n] = b"".join(raw[y * (n * 4 + 1) + 1:(y + 1) * (n * 4 + 1)] for y in range(n))
        else:
            rows = []
            for y in range(n):
                row = blob[40 + y * n * 4:40 + (y + 1) * n * 4]
                rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3])) for i in range(0, n * 4, 4)))
            result[n] = b"".join(reversed(rows))
    return result


def preview_sheet(images, scale=8, pad=8):
    """All sizes side by side, enlarged without smoothing, over a light checkerboard."""
    width = sum(n * min(scale, 512 // n) for n, _ in images) + pad * (len(images) + 1)
    height = max(n * min(scale, 512 // n) for n, _ in images) + 2 * pad
    sheet = bytearray()
    for y in range(height):
        for x in range(width):
            light = ((x // 8) + (y // 8)) % 2 == 0
            sheet += bytes((236, 236, 236, 255)) if light else bytes((206, 206, 206, 255))
    left = pad
    for n, rgba in images:
        f = min(scale, 512 // n)
        for y in range(n * f):
            for x in range(n * f):
                src = ((y // f) * n + x // f) * 4
                a = rgba[src + 3] / 255.0
                dst = ((pad + y) * width + left + x) * 4
                for ch in range(3):
                    sheet[dst + ch] = int(rgba[src + ch] * a + sheet[dst + ch] * (1 - a) + 0.5)
        left += n * f + pad
    return width, height, bytes(sheet)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--preview", type=pathlib.Path)
    parser.add_argument("-o", "--output", type=pathlib.Path, default=TARGET)
    args = parser.parse_args()
    images = [(n, draw(n)) for n in SIZES]
    if args.check:
        current = read_ico_pixels(args.output.read_bytes()) if args.output.exists() else {}
        if current != dict(images):
            print("%s is out of date: run tools/gen_icon.py" % args.output, file=sys.stderr)
            return 1
        return 0
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(ico_bytes(images))
    if args.preview:
        args.preview.mkdir(parents=True, exist_ok=True)
        for n, rgba in images:
            (args.preview / ("icon-%d.png" % n)).write_bytes(png_bytes(n, n, rgba))
        (args.preview / "icon-sheet.png").write_bytes(png_bytes(*preview_sheet(images)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
