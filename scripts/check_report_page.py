#!/usr/bin/env python3
"""Opens a batch report page in headless Chromium and checks that every plot is drawn.

    python3 scripts/check_report_page.py DIR/report.html [--screenshot FILE.png]

Chromium is `$CHROMIUM`, else `chromium` (or `chromium-browser`) on PATH. The page is loaded from disk
with a measuring script added to a copy of it: the size and place of each plot's SVG come back through
--dump-dom, then a screenshot of the whole page shows whether the pixels there are drawn (not blank).
Exits 0 when every plot is drawn, 1 when one is not, 77 when there is no Chromium to check with.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MIN_WIDTH, MIN_HEIGHT = 200, 150  # CSS pixels a plot takes at least
MIN_INK = 0.02                    # share of a plot's pixels that differ from the page's white
MIN_COLOURS = 3                   # distinct colours in a drawn plot
WIDTH = 1200

MEASURE = """<script>
window.addEventListener('load', () => {
  const plots = [...document.querySelectorAll('figure.plot')].map(f => {
    const svg = f.querySelector('svg');
    const r = svg ? svg.getBoundingClientRect() : {x: 0, y: 0, width: 0, height: 0};
    return {id: f.id, x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height,
            elements: svg ? svg.querySelectorAll('path, use, line, rect, polyline').length : 0};
  });
  const out = document.createElement('pre');
  out.id = 'measured';
  out.style.display = 'none';
  out.textContent = JSON.stringify({height: document.documentElement.scrollHeight, plots});
  document.body.appendChild(out);
});
</script>"""


def chromium():
    found = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    return found if found and os.access(found, os.X_OK) else None


def run_chromium(browser, profile, args):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
             "--force-device-scale-factor=1", "--hide-scrollbars"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses to start as root with its sandbox
    return subprocess.run([browser, *flags, *args], capture_output=True, text=True, timeout=120)


def main():
    args = sys.argv[1:]
    keep = None
    if "--screenshot" in args:
        i = args.index("--screenshot")
        keep = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit("usage: check_report_page.py REPORT.html [--screenshot FILE.png]")
    page = os.path.abspath(args[0])
    browser = chromium()
    if not browser:
        print("check_report_page: no Chromium (install Debian's chromium or set CHROMIUM); not checked")
        return 77
    text = open(page, encoding="utf-8").read()
    external = re.findall(r'<(?:script|img|link|iframe)[^>]+(?:src|href)="(?:https?:)?//', text)
    problems = [f"the page loads something from elsewhere: {e}" for e in external]

    with tempfile.TemporaryDirectory(prefix="report-check-") as tmp:
        measured_page = os.path.join(tmp, "measured.html")
        with open(measured_page, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", MEASURE + "</body>"))
        url = "file://" + measured_page
        dom = run_chromium(browser, os.path.join(tmp, "profile1"), [f"--window-size={WIDTH},900", "--dump-dom", url])
        found = re.search(r'<pre id="measured"[^>]*>(.*?)</pre>', dom.stdout, re.S)
        if not found:
            print("check_report_page: Chromium did not render the page:\n" + dom.stderr[-2000:])
            return 1
        measured = json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))
        height = int(measured["height"]) + 20
        shot = os.path.join(tmp, "page.png")
        result = run_chromium(browser, os.path.join(tmp, "profile2"),
                              [f"--window-size={WIDTH},{height}", f"--screenshot={shot}", url])
        if not os.path.exists(shot):
            print("check_report_page: no screenshot:\n" + result.stderr[-2000:])
            return 1
        if keep:
            shutil.copyfile(shot, keep)
        import matplotlib.image  # Debian's python3-matplotlib reads the PNG (and brings numpy)
        import numpy
        pixels = matplotlib.image.imread(shot)[:, :, :3]

    plots = measured["plots"]
    if len(plots) < 3:
        problems.append(f"only {len(plots)} plots on the page")
    for p in plots:
        name = p["id"] or "a plot"
        if p["width"] < MIN_WIDTH or p["height"] < MIN_HEIGHT:
            problems.append(f"{name}: {p['width']:.0f}x{p['height']:.0f} px, too small to be drawn")
            continue
        x0, y0 = int(p["x"]), int(p["y"])
        region = pixels[y0:y0 + int(p["height"]), x0:x0 + int(p["width"])]
        if region.size == 0:
            problems.append(f"{name}: outside the screenshot")
            continue
        ink = float(numpy.mean(numpy.any(region < 0.97, axis=2)))
        colours = len(numpy.unique((region * 255).astype(numpy.uint8).reshape(-1, 3), axis=0))
        print(f"check_report_page: {name}: {p['width']:.0f}x{p['height']:.0f} px, {p['elements']} shapes, "
              f"{ink * 100:.1f} % ink, {colours} colours")
        if ink < MIN_INK or colours < MIN_COLOURS or p["elements"] == 0:
            problems.append(f"{name}: blank ({ink * 100:.1f} % ink, {colours} colours)")
    for problem in problems:
        print("check_report_page: " + problem)
    print(f"check_report_page: {len(plots)} plots, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
