#!/usr/bin/env python3
"""Makes the sample cross-promotion creatives the local Vopa server serves (tools/vopa/creatives/):
banner images (PNG, written with zlib), short videos (MP4, through Debian's ffmpeg when it is installed),
the HTML host pages and catalog.json, the server's list of promoted apps per ad unit kind.

    python3 scripts/make_creatives.py [OUTPUT_DIR]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

APPS = [
    ("com.tarvik.towerdrop", "Tower Drop", (231, 76, 60)),
    ("com.tarvik.paintrush", "Paint Rush", (46, 204, 113)),
    ("com.tarvik.orbitjump", "Orbit Jump", (52, 152, 219)),
]


def png(width, height, colour, stripe):
    """A banner: the app's colour with a lighter diagonal stripe pattern, so it reads as an image."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            c = stripe if ((x + y) // 12) % 2 == 0 else colour
            row += bytes(c)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


BANNER_HTML = """<!DOCTYPE html>
<html><head><meta name="viewport" content="width=device-width, initial-scale=1"><style>
html,body{margin:0;height:100%;background:#000}img{width:100%;height:100%;object-fit:contain}
</style></head><body><img src="$asset_path_0$" alt="banner"></body></html>
"""

VIDEO_HTML = """<!DOCTYPE html>
<html><head><meta name="viewport" content="width=device-width, initial-scale=1"><style>
html,body{margin:0;height:100%;background:#000}video{width:100%;height:100%}
</style></head><body><video src="$asset_path_0$" autoplay playsinline muted></video></body></html>
"""


def make_video(path, colour, seconds=2):
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        print("make_creatives: ffmpeg not found, skipping " + path, file=sys.stderr)
        return False
    hex_colour = "0x%02x%02x%02x" % colour
    subprocess.run([ffmpeg, "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=%s:size=320x320:rate=15:duration=%d" % (hex_colour, seconds), "-f", "lavfi", "-i",
                    "testsrc=size=160x160:rate=15:duration=%d" % seconds, "-filter_complex",
                    "[0][1]overlay=80:80", "-c:v", "mpeg4", "-q:v", "8", "-pix_fmt", "yuv420p", path], check=True)
    return True


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tools", "vopa", "creatives")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "banner.html"), "w") as f:
        f.write(BANNER_HTML)
    with open(os.path.join(out, "video.html"), "w") as f:
        f.write(VIDEO_HTML)
    catalog = {"banner": [], "video": [], "interstitial": [], "rewarded": []}
    for app_id, name, colour in APPS:
        short = app_id.split(".")[-1]
        stripe = tuple(min(255, c + 60) for c in colour)
        for suffix, (w, h) in (("standard", (320, 50)), ("ipad", (728, 90))):
            with open(os.path.join(out, "%s_%s.png" % (short, suffix)), "wb") as f:
                f.write(png(w, h, colour, stripe))
        has_video = make_video(os.path.join(out, "%s.mp4" % short), colour)
        common = {"app_id": app_id, "app_name": name, "app_type": "game",
                  "click_url": "click/" + app_id, "impression_url": "impression/" + short}
        catalog["banner"].append(dict(common, assets={"standard": short + "_standard.png", "ipad": short + "_ipad.png"}))
        if has_video:
            catalog["video"].append(dict(common, impression_url="", assets={"video": short + ".mp4"}))
            for kind in ("interstitial", "rewarded"):
                catalog[kind].append(dict(common, assets={"html": "video.html", "video": short + ".mp4"}))
    with open(os.path.join(out, "catalog.json"), "w") as f:
        json.dump(catalog, f, indent=2)
        f.write("\n")
    print("make_creatives: wrote " + os.path.abspath(out))


if __name__ == "__main__":
    main()
