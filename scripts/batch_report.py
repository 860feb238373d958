#!/usr/bin/env python3
"""Writes the page of a batch play-test (report.html) from its report.json.

    python3 scripts/batch_report.py DIR/report.json DIR/report.html

One self-contained page: the plots are drawn by matplotlib as SVG and inlined, with no script, font or
picture fetched from anywhere, so the page opens from disk offline. `sandbash batch` runs this itself.
"""
import html
import io
import json
import math
import sys

import matplotlib

matplotlib.use("svg")
matplotlib.rcParams["svg.fonttype"] = "path"  # text as outlines: no font needed where the page is opened
matplotlib.rcParams["svg.hashsalt"] = "sandbash-batch"  # the same ids on every run
matplotlib.rcParams["font.size"] = 9
import matplotlib.pyplot as plt  # noqa: E402

RESULT_COLOURS = {"Win": "#2a9d4b", "DestroyedByCar": "#d1495b", "DestroyedByObstacle": "#edae49",
                  "FinishLap": "#5b8bd1", "None": "#888888", "NoResult": "#888888"}
CAR_MARKERS = {"Player": ("X", "#d1495b"), "RedBot": ("o", "#b5302a"), "GreenBot": ("s", "#3a8f3a")}


def group_key(run):
    return (run["level"], run["policy"])


def label(key):
    return f"L{key[0]} {key[1]}"


def svg_of(fig):
    buf = io.StringIO()
    fig.savefig(buf, format="svg", bbox_inches="tight", metadata={"Date": None})
    plt.close(fig)
    text = buf.getvalue()
    return text[text.find("<svg"):]


def plot_win_rates(summary):
    fig, ax = plt.subplots(figsize=(7, 3.2))
    names = [label((s["level"], s["policy"])) for s in summary]
    rates = [s["win_rate"] * 100 for s in summary]
    low = [(s["win_rate"] - s["win_rate_95"][0]) * 100 for s in summary]
    high = [(s["win_rate_95"][1] - s["win_rate"]) * 100 for s in summary]
    xs = range(len(names))
    ax.bar(xs, rates, color="#5b8bd1", width=0.6)
    ax.errorbar(xs, rates, yerr=[low, high], fmt="none", ecolor="black", capsize=4, lw=1)
    for x, s in zip(xs, summary):
        ax.text(x, 102, f"{s['wins']}/{s['runs']}", ha="center", va="bottom", fontsize=8)
    ax.set_xticks(list(xs), names, rotation=20, ha="right")
    ax.set_ylim(0, 112)
    ax.set_ylabel("win rate (%), 95 % interval")
    ax.set_title("Win rate per level and policy")
    ax.grid(axis="y", alpha=0.3)
    return svg_of(fig)


def plot_time_to_result(runs, keys):
    fig, ax = plt.subplots(figsize=(7, 3.2))
    seen = set()
    for x, key in enumerate(keys):
        members = [r for r in runs if group_key(r) == key and r.get("result_at") is not None]
        for i, r in enumerate(members):
            result = r.get("result") or "NoResult"
            jitter = ((i * 37) % 21 - 10) / 40.0
            ax.scatter(x + jitter, r["result_at"], s=14, color=RESULT_COLOURS.get(result, "#444"),
                       label=result if result not in seen else None, alpha=0.8, edgecolors="none")
            seen.add(result)
        times = sorted(r["result_at"] for r in members)
        if times:
            ax.hlines(times[len(times) // 2], x - 0.3, x + 0.3, color="black", lw=1.5)
    ax.set_xticks(range(len(keys)), [label(k) for k in keys], rotation=20, ha="right")
    ax.set_xlim(-0.6, len(keys) - 0.4)
    ax.set_ylabel("simulated seconds to the result")
    ax.set_title("Time to the result (bar: median)")
    if seen:
        ax.legend(fontsize=7, loc="best")
    ax.grid(axis="y", alpha=0.3)
    return svg_of(fig)


def plot_wrecks(runs, courses, level):
    course = courses.get(str(level), {}).get("points", [])
    fig, ax = plt.subplots(figsize=(6, 5))
    if course:
        xs = [p[0] for p in course] + [course[0][0]]
        zs = [p[1] for p in course] + [course[0][1]]
        ax.plot(xs, zs, color="#bbbbbb", lw=6, solid_capstyle="round", zorder=1)
        ax.plot(xs, zs, color="#777777", lw=0.8, ls="--", zorder=2)
        ax.scatter([xs[0]], [zs[0]], marker=">", color="black", s=40, zorder=3, label="start")
    seen = set()
    for r in runs:
        if r["level"] != level:
            continue
        for w in r.get("wrecks", []):
            car = w.get("car", "?")
            marker, colour = CAR_MARKERS.get(car, ("^", "#555555"))
            ax.scatter(w["x"], w["z"], marker=marker, color=colour, s=30, alpha=0.6, zorder=4,
                       label=car if car not in seen else None, edgecolors="none")
            seen.add(car)
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel("x (m)")
    ax.set_ylabel("z (m)")
    ax.set_title(f"Level {level}: where cars are wrecked")
    if ax.get_legend_handles_labels()[0]:
        ax.legend(fontsize=7, loc="best")
    return svg_of(fig)


def quartiles(values):
    v = sorted(values)
    def q(p):
        pos = p * (len(v) - 1)
        lo = math.floor(pos)
        hi = min(lo + 1, len(v) - 1)
        return v[lo] + (v[hi] - v[lo]) * (pos - lo)
    return q(0.25), q(0.5), q(0.75)


def plot_hp(runs, keys):
    fig, ax = plt.subplots(figsize=(7, 3.4))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for i, key in enumerate(keys):
        members = [r for r in runs if group_key(r) == key]
        step_values = {}
        for r in members:
            curve = r.get("hp_by_distance", [])
            last = None
            for d, hp in curve:
                step_values.setdefault(round(d, 2), []).append(hp)
                last = (d, hp)
            # A wrecked car keeps 0 hit points for the rest of the distance others drive.
            if last is not None and last[1] == 0:
                r["_wrecked_at"] = last[0]
        ds = sorted(step_values)
        for r in members:
            if "_wrecked_at" in r:
                for d in ds:
                    if d > r["_wrecked_at"]:
                        step_values[d].append(0)
        ds = [d for d in ds if len(step_values[d]) >= max(1, len(members) // 2)]
        if not ds:
            continue
        q1, med, q3 = zip(*(quartiles(step_values[d]) for d in ds))
        colour = colours[i % len(colours)]
        ax.plot(ds, med, color=colour, lw=1.5, label=label(key))
        ax.fill_between(ds, q1, q3, color=colour, alpha=0.2, lw=0)
    ax.set_xlabel("metres driven along the course")
    ax.set_ylabel("player's hit points")
    ax.set_ylim(-5, 105)
    ax.set_title("Hit points over distance (median, quartiles shaded)")
    if ax.get_legend_handles_labels()[0]:
        ax.legend(fontsize=7, loc="best")
    ax.grid(alpha=0.3)
    return svg_of(fig)


def figure(ident, title, svg, note):
    return (f'<figure class="plot" id="{ident}"><figcaption>{html.escape(title)}</figcaption>{svg}'
            f'<p class="note">{html.escape(note)}</p></figure>')


def summary_table(summary):
    rows = []
    for s in summary:
        def cells(f):
            t = f.get("time_to_result") or {}
            time = f"{t['median']:.1f} s ({t['q1']:.1f}-{t['q3']:.1f})" if t else "-"
            defeats = ", ".join(f"{k} {v}" for k, v in sorted(f.get("defeats", {}).items())) or "-"
            lo, hi = f["win_rate_95"]
            return (f"<td>{f['wins']}/{f['runs']} = {f['win_rate'] * 100:.0f} % ({lo * 100:.0f}-{hi * 100:.0f} %)</td>"
                    f"<td>{html.escape(time)}</td><td>{html.escape(defeats)}</td>")
        best = s["best_5_percent"]
        rows.append(f"<tr><th>L{s['level']}</th><th>{html.escape(s['policy'])}</th>{cells(s)}"
                    f"<td>{best['runs']}</td>{cells(best)}<td>{s['broken_runs']}</td></tr>")
    return ("<table><thead><tr><th>level</th><th>policy</th><th>win rate (95 %)</th><th>time to result</th>"
            "<th>causes of defeat</th><th>best 5 %: runs</th><th>win rate</th><th>time</th><th>defeats</th>"
            "<th>broken runs</th></tr></thead><tbody>" + "".join(rows) + "</tbody></table>")


def checks_table(runs):
    broken = [r for r in runs if r.get("checks")]
    if not broken:
        return '<p id="no-broken">No run broke a check.</p>'
    rows = []
    for r in broken:
        what = "<br>".join(html.escape(f"{c['check']}: {c['what']}") for c in r["checks"])
        rows.append(f"<tr><td>{html.escape(r['id'])}</td><td>{r['seed']}</td><td>{what}</td>"
                    f"<td><code>{html.escape(r.get('replay', ''))}</code></td></tr>")
    return ('<table id="broken"><thead><tr><th>run</th><th>seed</th><th>broken checks</th>'
            "<th>replay (from the report's folder)</th></tr></thead><tbody>" + "".join(rows) + "</tbody></table>")


STYLE = """
body { font-family: sans-serif; margin: 24px; color: #222; max-width: 1100px; }
h1 { font-size: 22px; } h2 { font-size: 17px; margin-top: 28px; }
figure.plot { margin: 12px 0 24px 0; } figure.plot svg { max-width: 100%; height: auto; display: block; }
figcaption { font-weight: bold; margin-bottom: 4px; } .note { color: #555; font-size: 13px; margin: 4px 0; }
table { border-collapse: collapse; font-size: 13px; } td, th { border: 1px solid #ccc; padding: 3px 6px; }
th { background: #f3f3f3; text-align: left; } code { font-size: 12px; }
"""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: batch_report.py REPORT.json REPORT.html")
    with open(sys.argv[1], encoding="utf-8") as f:
        report = json.load(f)
    runs, summary, batch = report["runs"], report["summary"], report["batch"]
    keys = [(s["level"], s["policy"]) for s in summary]
    levels = sorted({r["level"] for r in runs})
    parts = [
        f"<h1>Sandbash Rally: batch play-test</h1>",
        f"<p>{len(runs)} runs of {batch['seconds']:g} simulated seconds; levels "
        f"{', '.join(map(str, batch['levels']))}; policies {html.escape(', '.join(batch['policies']))}; "
        f"{batch['runs_per_policy']} runs per level and policy; seed {batch['seed']}.</p>",
        "<h2>Summary</h2>", summary_table(summary),
        "<h2>Plots</h2>",
        figure("plot-win-rate", "Win rate", plot_win_rates(summary),
               "How often each kind of player wins each level; the whiskers are the 95 % Wilson interval."),
        figure("plot-time-to-result", "Time to the result", plot_time_to_result(runs, keys),
               "When the level ended, coloured by how: a tight column is a level that plays the same way each time."),
    ]
    for level in levels:
        parts.append(figure(f"plot-wrecks-{level}", f"Wrecks on level {level}", plot_wrecks(runs, report.get("courses", {}), level),
                            "Where along the course cars are wrecked: clusters of player crosses are where the level kills."))
    parts.append(figure("plot-hp", "Hit points over distance", plot_hp(runs, keys),
                        "The player's hit points by metres driven: steps down show the traps that cost most."))
    parts += ["<h2>Broken checks</h2>", checks_table(runs)]
    page = ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sandbash Rally batch report"
            f"</title><style>{STYLE}</style></head><body>\n" + "\n".join(parts) + "\n</body></html>\n")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
