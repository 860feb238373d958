#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/<target>/corpus/). Run from anywhere; the seeds are
checked in, so run it again only when a format changes. Everything is made here or copied from data/."""
import io
import pathlib
import struct
import zipfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
FUZZ = ROOT / "fuzz"
DATA = ROOT / "data"


def put(target, name, content):
    folder = FUZZ / target / "corpus"
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(content, str):
        content = content.encode()
    (folder / name).write_bytes(content)


def png(width, height, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, body in entries:
            # A fixed time stamp keeps the seeds the same from one run of this script to the next.
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, body)
    return out.getvalue()


def copy_data(target, pattern):
    for f in sorted(DATA.glob(pattern)):
        put(target, f.name, f.read_bytes())


# Scenes and templates: the project's own files.
copy_data("scene_file", "levels/*.json")
copy_data("level_template", "templates/*.json")
put("level_template", "minimal.json", '{"template": {"name": "crate", "components": []}}')
# The fuzz targets register a FuzzProbe component with a field of every kind (fuzz/FuzzProbe.h).
put("level_template", "probe.json", """{"template": {"name": "root", "id": "root", "components": [{"type": "FuzzProbe", "id": "probe", "flag": true,
  "count": 3, "label": "x", "v3": [1, 2, 3], "mode": "Chase", "parts": [{"mass": 2, "ids": [1]}], "grid": [[1.5]],
  "object": "child", "peer": "probe", "where": "child"}],
  "children": [{"name": "child", "id": "child", "components": []}]}}
""")

put("layer_table", "layers.json", (DATA / "ProjectSettings/layers.json").read_bytes())
put("layer_table", "pairs.json", '{"layers": {"8": "Track", "9": "Car"}, "ignoreCollisions": [["Track", "Car"], [8, 4]]}')

put("settings_store", "store.json",
    '{"ints": {"countStartLvl0": 3}, "floats": {"volume": 0.5}, "strings": {"QXSDK_ad_source": "organic", "a": "b"}}\n')
put("settings_store", "mixed.json", '{"ints": {"a": 2147483648}, "floats": [], "strings": {"a": 1}}')
# Nesting just past the readers' limit, and far past it: inputs this long need the target's -max_len.
put("settings_store", "deep.json", '{"ints": {"a": ' + "[" * 129 + "]" * 129 + '}}')
put("settings_store", "deeper.json", '{"strings": ' + "[{\"a\":" * 20000 + "1" + "}]" * 20000 + '}')

put("input_script", "script.txt", """# seconds  event
0.0   axis Horizontal 1
2.5   key Space down
2.6   key Space up
3.0   key Return tap
5.0   joystick 0.5 -1
6.0   mouse 100 200
6.0   button 0 down
7.0   touch 1 began 100 200
""")

config = (DATA / "StreamingAssets/Core/config.json").read_bytes()
put("config_reader", "config.json", config)
put("config_reader", "config_and_patch.json", config + b"\0" + b'{"logger": {"rules": []}, "CoreAssets": {"timeout": 1}}')
put("config_reader", "assets.json", """{"CoreAssets": {"timeout": 60000, "temporaryResourcesRetention": 7, "transferTimeLimit": 1000,
  "maxResourceDownloadBytes": 1000, "maxTemporaryDownloadBytes": 1000,
  "serverConfig": {"url": "https://cdn.example.com/game"},
  "resources": [{"identifier": "cars", "defaultVariant": {"serverRelativePath": "b/cars", "requiredVersion": 3},
                 "variants": [{"identifier": "low", "customServerConfig": {"url": "http://x"}}]}]},
 "consent": {}, "ads": {}, "core_applicationMetadata": {}, "core.default_pp_screen": {},
 "every": {"flag": true, "i32": -1, "u32": 4294967295, "i64": 9007199254740993, "f": 1e39, "d": -0.0,
           "text": "t", "kind": 1, "named": "B", "texts": ["a"], "items": [{"name": "n", "values": [1, 2]}]}}""")

put("meta_file", "mp4.meta", '{"fileVersion":4,"mimeType":"video/mp4","fileExtension":".mp4"}')
put("meta_file", "none.meta", '{"fileVersion":1,"mimeType":null,"fileExtension":""}')
put("meta_file", "bad.meta", '{"fileVersion":-1,"fileExtension":"../x"}')

put("url_cache_path", "clip.txt", "https://cdn.example.com/v/clip.mp4?v=2")
put("url_cache_path", "abc.txt", "abc")
put("url_cache_path", "dots.txt", "http://x/../..%2f/.hidden.png")

put("texture_loader", "red.png", png(4, 3, (255, 0, 0, 255)))
put("texture_loader", "wide.png", png(64, 1, (1, 2, 3, 4)))
# A baseline JPEG of 8x8 grey made by hand would be long; the JPEG decoder is reached through the magic.
put("texture_loader", "jpeg_head.jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9")

put("bundle_reader", "cars.zip", zip_bytes([("bundle.json", '{"name": "cars"}'), ("red.png", png(2, 2, (9, 9, 9, 255))),
                                          ("cfg/x.txt", "hi")]))
put("bundle_reader", "stored.zip", zip_bytes([("a.txt", "a" * 100)], zipfile.ZIP_STORED))
put("bundle_reader", "noname.zip", zip_bytes([("bundle.json", "[]"), ("dir/", "")]))

put("http_headers", "plain.txt", "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 5\r\n\r\n")
put("http_headers", "redirect.txt", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/2 200\r\ncontent-type:  text/html; charset=utf-8 \r\n\r\n")
put("http_headers", "continue.txt", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n: odd\r\nX:\r\n\r\n")

for i, name in enumerate(["de_AT.UTF-8@euro", "C", "POSIX", "en_US", "es_419", "zh", ""]):
    put("locale", f"locale{i}.txt", name)

put("analytics_events", "events.jsonl", """{"name":"level_start","parameters":[{"key":"level_id","type":"int","value":0}],"time":1.5}
{"name":"level_end","parameters":[],"time":2}
not json
{"parameters":[]}
""")

# The SDK's property list and remote values; the Vopa server's queue answer.
put("sdk_config_parsers", "AndroidConfiguration.plist", (DATA / "Resources/Android/AndroidConfiguration.plist").read_bytes())
put("sdk_config_parsers", "remote.json", '{"VopaBannerInterval":"3","interstitial_interval":"2","enable_ads":"TRUE"}')
put("vopa_queue", "answer.json", '{"app":"com.sandbash.rally","ad_units":' +
    (ROOT / "tools/vopa/creatives/catalog.json").read_text() + "}")
put("vopa_queue", "empty.json", '{"app":"x","ad_units":{"banner":[]}}')
put("vopa_queue", "null.json", "null")

# Conversion data as the attribution SDK sends them, and the remote-configuration plug-in's JSON.
put("conversion_data", "non_organic.json", '{"af_status":"Non-organic","media_source":"unityads_int","campaign":"spring"}')
put("conversion_data", "organic.json", '{"af_status":"Organic","is_first_launch":true,"campaign":7}')
put("conversion_data", "nulls.json", '{"af_status":"Non-organic","media_source":null,"campaign":null}')
put("conversion_data", "array.json", '["af_status","Organic"]')
put("remote_config_receiver", "flat.json", '{"VopaBannerInterval":"3","interval":5,"on":true,"name":"x","n":null}')
put("remote_config_receiver", "nested.json", '{"nested":{"a":[1,2.5e3]},"\\u00e9":"\\ud83d\\ude00"}')
put("remote_config_receiver", "empty.json", "{}")

# Web views: display content, a NUL, then the --ad-views text.
put("webview_content", "banner.txt", '{"$asset_path_0$":"/tmp/cache/Temp/banner.png"}\0installed=com.a,com.b;close-after=3;click-after=1')
put("webview_content", "fail.txt", '{"$asset_path_0$":7}\0fail;reward-after=2.5;shown-after=0')
put("webview_content", "plain.txt", "[]\0;;close-after=1e5;installed=")

# Video creatives: the sample ones, which the project makes with make_creatives.py.
put("video_decoder", "paintrush.mp4", (ROOT / "tools/vopa/creatives/paintrush.mp4").read_bytes())


def wav(channels, rate, bits, frames, fmt=1):
    width = bits // 8
    body = bytes((i * 37) & 0xFF for i in range(frames * channels * width))
    header = struct.pack("<HHIIHH", fmt, channels, rate, rate * channels * width, channels * width, bits)
    return (b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + header +
            b"data" + struct.pack("<I", len(body)) + body)


put("wav_clip", "mono16.wav", wav(1, 16000, 16, 64))
put("wav_clip", "stereo8.wav", wav(2, 8000, 8, 32))
put("wav_clip", "float32.wav", wav(1, 44100, 32, 16, fmt=3))
put("wav_clip", "click.wav", (DATA / "Resources/Audio/UI/click.wav").read_bytes())


def ttf():
    """A TrueType font of two glyphs (.notdef and an empty 'A') with a format 4 character map."""
    def table_cmap():
        # Segments: 'A'..'B' mapped by delta, the euro sign through the glyph index array, and the end mark.
        ends, starts, deltas, ranges = [0x42, 0x20AC, 0xFFFF], [0x41, 0x20AC, 0xFFFF], [(1 - 0x41) & 0xFFFF, 0, 1], [0, 4, 0]
        seg = len(ends)
        sub = struct.pack(">HHHHHHH", 4, 0, 0, seg * 2, 4, 1, seg * 2 - 4)
        sub += struct.pack(f">{seg}H", *ends) + b"\0\0" + struct.pack(f">{seg}H", *starts)
        sub += struct.pack(f">{seg}H", *deltas) + struct.pack(f">{seg}H", *ranges) + struct.pack(">H", 1)
        sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
        return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    glyph = struct.pack(">hhhhh", 0, 0, 0, 100, 100)  # no contours
    tables = {
        b"cmap": table_cmap(),
        b"glyf": glyph + glyph,
        b"head": struct.pack(">IIIIHHQQhhhhHHhhh", 0x10000, 0, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, 0, 100, 100, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhhH", 0x10000, 800, -200, 0, 500, 0, 0, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2),
        b"hmtx": struct.pack(">HhHh", 500, 0, 500, 0),
        b"loca": struct.pack(">HHH", 0, len(glyph) // 2, len(glyph)),
        b"maxp": struct.pack(">IH", 0x5000, 2),
    }
    out = struct.pack(">IHHHH", 0x10000, len(tables), 64, 2, len(tables) * 16 - 64)
    offset = 12 + 16 * len(tables)
    directory, bodies = b"", b""
    for tag in sorted(tables):
        body = tables[tag]
        directory += tag + struct.pack(">III", 0, offset + len(bodies), len(body))
        bodies += body + b"\0" * (-len(body) % 4)
    return out + directory + bodies


put("font_file", "tiny.ttf", ttf())
put("font_file", "collection.ttc", b"ttcf" + struct.pack(">IIII", 0x10000, 1, 16, 0) + ttf())

# The local Vopa server: its catalog, a NUL, then a queue request; or a request alone (sample catalog).
put("vopa_server", "request.json", '{"app_id":"com.sandbash.rally","ad_units":["banner","interstitial","rewarded"]}')
put("vopa_server", "catalog_and_request.json", (ROOT / "tools/vopa/creatives/catalog.json").read_text() + "\0" +
    '{"app_id":"x","ad_units":["banner","none",3]}')
put("vopa_server", "odd_catalog.json", '{"banner":[{"assets":{"a":"x.png","b":3},"click_url":"http://h/c"}],"interstitial":5}\0'
    '{"ad_units":["banner","interstitial"],"app_id":null}')

# Play options: the first byte picks the option (in the target's order), the rest is its value.
options = {
    0: ["fill=0.8;load=1.5;video=3;close-after=4;click-after=1;seed=7", "interstitial-fill=0;watch", "close-early"],
    1: ["1:interstitial:level_end,2.5:banner,3:hide-banner", "0:rewarded:double_coins,9:debugger"],
    2: ["5:2", "1.5:0.5,10:30"],
    3: ["3:coins_100:consumable", "1:no_ads:nonconsumable,2:vip:subscription"],
    4: ["accept-after=2", "wait"],
    5: ["1280x720", "64x8192"],
    6: ["0", "2.5", "1e7"],
}
for selector, values in options.items():
    for i, value in enumerate(values):
        put("play_options", f"option{selector}_{i}.txt", bytes([selector]) + value.encode())
