#!/usr/bin/env python3
"""Runs QUILLMAR on a board and checks its HTML page in headless Chromium.

  check_page.py BINARY CASE                 an end-to-end case folder (in/, date, args)
  check_page.py BINARY --board DIR --date YYYY-MM-DD [--args "..."]

The board is copied into a fresh folder and the binary runs there with the
date pinned. The page named by HTML= is then loaded at 1280 and 360 CSS
pixels wide, in the light and the dark scheme, and checked against the ASCII
bulletin of the same run: the rendered table read from the DOM holds the
bulletin's rows; the chart has one bar a row, as long as its Times makes it,
and the screenshot shows each bar in its colour; no text overflows its box and
the page never scrolls sideways; text keeps its contrast; the page asks for
nothing but itself. --screenshots DIR keeps the screenshots.

Exit status 0 when every check passes, 1 when one fails, 77 (skipped) when no
Chromium is found (QUILLMAR_CHROMIUM names one elsewhere).
"""

import argparse
import colorsys
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
import png  # noqa: E402

WIDTHS = (1280, 360)

# What the page shows, read from the DOM after layout: texts as rendered
# (innerText, so blanks that the page would fold show as folded), and each
# text node measured against the box it belongs to and against the viewport.
MEASURE = r"""(() => {
  const rect = (e) => { const r = e.getBoundingClientRect();
    return {x: r.left, y: r.top + scrollY, w: r.width, h: r.height}; };
  const colour = (e, what) => e ? getComputedStyle(e)[what] : null;
  const vw = document.documentElement.clientWidth;
  const overflows = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n; (n = walker.nextNode());) {
    if (!n.textContent.trim()) continue;
    const box = n.parentElement.closest('td,th,h1,p,span,footer,figure,main');
    const b = box.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(n);
    for (const r of range.getClientRects()) {
      if (r.left < Math.max(0, b.left) - 1 || r.right > Math.min(vw, b.right) + 1)
        overflows.push(n.textContent + ' [' + box.tagName + ' ' + Math.round(b.left) + '-' +
                       Math.round(b.right) + ', text ' + Math.round(r.left) + '-' +
                       Math.round(r.right) + ']');
    }
  }
  for (const e of document.querySelectorAll('td,th,h1,p,span,footer'))
    if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).display !== 'inline')
      overflows.push(e.tagName + ' ' + e.textContent + ' is wider than its box');
  const table = document.querySelector('table');
  return {
    lang: document.documentElement.lang,
    charset: document.characterSet,
    title: document.title,
    viewport: (document.querySelector('meta[name=viewport]') || {}).content || null,
    scripts: document.scripts.length,
    bbs: document.querySelector('h1').innerText,
    heading: document.querySelector('p.title').innerText,
    tables: document.querySelectorAll('table').length,
    headers: table ? [...table.tHead.rows[0].cells].map(c => [c.tagName, c.scope, c.textContent]) : [],
    rows: table ? [...table.tBodies[0].rows].map(r =>
        [...r.cells].map(c => [c.tagName, c.scope || '', c.innerText])) : [],
    bars: [...document.querySelectorAll('.chart .bar')].map(b => ({
      door: b.querySelector('.door').innerText, times: b.querySelector('.times').innerText,
      track: rect(b.querySelector('.track')), fill: rect(b.querySelector('.fill')),
      fillColour: colour(b.querySelector('.fill'), 'backgroundColor'),
      trackColour: colour(b.querySelector('.track'), 'backgroundColor')})),
    colours: {
      background: colour(document.documentElement, 'backgroundColor'),
      bbs: colour(document.querySelector('h1'), 'color'),
      heading: colour(document.querySelector('p.title'), 'color'),
      header: colour(document.querySelector('thead th'), 'color'),
      row: colour(document.querySelector('tbody tr'), 'color'),
      door: colour(document.querySelector('.chart .door'), 'color'),
      footer: colour(document.querySelector('footer'), 'color'),
      footerBackground: colour(document.querySelector('footer'), 'backgroundColor')},
    viewportWidth: vw,
    scrollWidth: document.documentElement.scrollWidth,
    height: Math.ceil(document.body.getBoundingClientRect().bottom + scrollY),
    overflows: overflows,
  };
})()"""

# The hues of the ANSI bulletin's colours (degrees), which the page's echo:
# yellow for the board's name, green for the title, magenta for the
# headers, cyan for the rows and the bars.
HUES = {"bbs": (40, 65), "heading": (100, 140), "header": (285, 315), "row": (175, 195),
        "door": (175, 195), "bar": (175, 195)}


# The glyphs a DOS screen shows for the bytes 00h to 1Fh and 7Fh, which
# Python's cp437 codec leaves as control characters.
DOS_GLYPHS = dict(zip(list(range(32)) + [127],
                      " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                      "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                      "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc\u2302"))


def board_text(raw):
    """A text of the board (code page 437) as the page shows it."""
    return raw.decode("cp437").translate(DOS_GLYPHS)


def setting(cfg_bytes, key):
    """The last value of `key` in QUILLMAR.CFG, keys in any case, or None."""
    value = None
    for line in cfg_bytes.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n"):
        if line[:len(key) + 1].upper() == key.encode() + b"=":
            value = line[len(key) + 1:]
    return value


def host_path(run_dir, written):
    return os.path.join(run_dir, written.decode("latin-1").replace("\\", "/"))


def ascii_bulletin(data):
    """The board's name, the title and the rows (door, Times, per day, average,
    date) of an ASCII bulletin, as the page shows them."""
    lines = data.split(b"\r\n")
    rows = []
    for line in lines[6:]:
        if not line:
            break
        rows.append([board_text(line[6:33]).rstrip(" ")] +
                    [board_text(f) for f in line[33:].split()])
    return board_text(lines[0]).strip(" "), board_text(lines[1]).strip(" "), rows


def pinned_run(binary, board, date, args, run_dir):
    """Runs the binary in a copy of the board with the clock at noon of `date`."""
    shutil.copytree(board, run_dir, symlinks=True)
    env = dict(os.environ, TZ="UTC", LC_ALL="C", PATH="")
    libfaketime = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)
    if libfaketime:
        env.update(LD_PRELOAD=libfaketime, FAKETIME="@%s 12:00:00" % date,
                   FAKETIME_DONT_FAKE_MONOTONIC="1")
        command = [binary] + args
    elif shutil.which("faketime"):
        command = [shutil.which("faketime"), date + " 12:00:00", binary] + args
    else:
        raise SystemExit("faketime is needed to pin the date (Debian: faketime)")
    return subprocess.run(command, cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)


def rgb(css):
    """(r, g, b) of a computed CSS colour rgb(...) or rgba(...)."""
    inner = css[css.index("(") + 1:css.index(")")]
    return tuple(int(float(v)) for v in inner.split(",")[:3])


def luminance(c):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def hue(c):
    h, _, _ = colorsys.rgb_to_hls(*(v / 255 for v in c))
    return h * 360


def near(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_view(page, shot, want, width, problems):
    """Checks one rendering of the page against the ASCII bulletin's `want`."""
    bbs, title, rows = want
    if page["lang"] != "en" or page["charset"] != "UTF-8":
        problems.append("lang %r, charset %r" % (page["lang"], page["charset"]))
    if page["viewport"] != "width=device-width, initial-scale=1":
        problems.append("viewport meta %r" % page["viewport"])
    if page["scripts"]:
        problems.append("%d scripts" % page["scripts"])
    # document.title folds and trims blanks.
    want_title = re.sub(r"[ \t\n\f\r]+", " ", bbs + " - " + title).strip(" ")
    if page["title"] != want_title:
        problems.append("title %r, expected %r" % (page["title"], want_title))
    if page["bbs"] != bbs or page["heading"] != title:
        problems.append("heading %r / %r, expected %r / %r" % (page["bbs"], page["heading"], bbs,
                                                              title))
    want_headers = [["TH", "col", h] for h in ("Door Program", "# of Times", "Average Per Day",
                                                "Average Minutes", "Latest Date")]
    if page["tables"] != 1 or page["headers"] != want_headers:
        problems.append("table headers %r" % page["headers"])
    got_rows = [[cell[2] for cell in row] for row in page["rows"]]
    if [[name.rstrip(" ")] + rest for name, *rest in got_rows] != rows:
        problems.append("table rows differ from the ASCII bulletin's:\n  page  %r\n  ascii %r" % (
            got_rows, rows))
    if any(row and row[0][:2] != ["TH", "row"] for row in page["rows"]):
        problems.append("a row's door is not its header cell")

    bars = page["bars"]
    if [(b["door"].rstrip(" "), b["times"]) for b in bars] != [(r[0], r[1]) for r in rows]:
        problems.append("chart differs from the ASCII rows: %r" % [(b["door"], b["times"])
                                                                   for b in bars])
    most = max([float(r[1].lstrip("%")) for r in rows] or [0])
    for bar, row in zip(bars, rows):
        times = float(row[1].lstrip("%"))
        length = bar["track"]["w"] * times / most if most > 0 else 0
        if abs(bar["fill"]["w"] - length) > 1.5:
            problems.append("bar of %s is %.1f px long, expected %.1f" % (row[0], bar["fill"]["w"],
                                                                         length))
        if times > 0 and bar["fill"]["w"] < 2:
            problems.append("bar of %s cannot be seen at %d px" % (row[0], width))
        fill, track = rgb(bar["fillColour"]), rgb(bar["trackColour"])
        # The screenshot shows the bar's colour at its middle and the track's
        # beyond its end.
        f, y = bar["fill"], int(bar["fill"]["y"] + bar["fill"]["h"] / 2)
        if f["w"] >= 2:
            seen = shot.pixel(int(f["x"] + f["w"] / 2), y)
            if not near(seen, fill):
                problems.append("bar of %s shows %r, not its colour %r" % (row[0], seen, fill))
        if bar["track"]["w"] - f["w"] >= 4:
            seen = shot.pixel(int(f["x"] + f["w"] + 2), y)
            if not near(seen, track):
                problems.append("track of %s shows %r, not %r" % (row[0], seen, track))
        if contrast(fill, track) < 1.8 or contrast(fill, rgb(page["colours"]["background"])) < 1.8:
            problems.append("bar colour %r hardly differs from the track %r" % (fill, track))

    if page["scrollWidth"] > page["viewportWidth"] or page["viewportWidth"] != width:
        problems.append("page is %d px wide in a %d px viewport (%d expected)" % (
            page["scrollWidth"], page["viewportWidth"], width))
    for what in page["overflows"]:
        problems.append("text overflows: " + what)

    colours = {k: rgb(v) for k, v in page["colours"].items() if v}
    background = colours["background"]
    for what in ("bbs", "heading", "header", "row", "door"):
        if what in colours and contrast(colours[what], background) < 4.5:
            problems.append("%s colour %r on %r: contrast %.1f" % (
                what, colours[what], background, contrast(colours[what], background)))
    if contrast(colours["footer"], colours["footerBackground"]) < 4.5:
        problems.append("footer contrast %.1f" % contrast(colours["footer"],
                                                          colours["footerBackground"]))
    if bars:
        colours["bar"] = rgb(bars[0]["fillColour"])
    for what, (low, high) in HUES.items():
        if what in colours and not low <= hue(colours[what]) <= high:
            problems.append("%s colour %r has hue %.0f, not %d-%d" % (
                what, colours[what], hue(colours[what]), low, high))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("case", nargs="?", help="an end-to-end case folder")
    ap.add_argument("--board", help="a board folder holding QUILLMAR.CFG")
    ap.add_argument("--date", help="the day of the run, YYYY-MM-DD")
    ap.add_argument("--args", default="", help="the command line")
    ap.add_argument("--screenshots", help="a folder for the screenshots")
    opt = ap.parse_args()
    if opt.case:
        board = os.path.join(opt.case, "in")
        with open(os.path.join(opt.case, "date")) as f:
            date = f.read().strip()
        args_file = os.path.join(opt.case, "args")
        args = shlex.split(open(args_file).read()) if os.path.exists(args_file) else []
        name = os.path.basename(os.path.abspath(opt.case))
    elif opt.board and opt.date:
        board, date, args = opt.board, opt.date, shlex.split(opt.args)
        name = os.path.basename(os.path.abspath(opt.board))
    else:
        ap.error("give a case folder, or --board and --date")

    executable = chromium.find_chromium()
    if not executable:
        print("skipped %s: no Chromium found (Debian: chromium; or set QUILLMAR_CHROMIUM)" % name)
        return 77

    work = tempfile.mkdtemp(prefix="quillmar-browser-")
    try:
        run_dir = os.path.join(work, "run")
        result = pinned_run(os.path.abspath(opt.binary), board, date, args, run_dir)
        if result.returncode != 0:
            print("FAIL %s\nthe run ended with status %d:\n%s%s" % (
                name, result.returncode, result.stdout.decode(errors="replace"),
                result.stderr.decode(errors="replace")))
            return 1
        with open(os.path.join(run_dir, "QUILLMAR.CFG"), "rb") as f:
            cfg = f.read()
        page_path = host_path(run_dir, setting(cfg, "HTML") or b"")
        with open(host_path(run_dir, setting(cfg, "ASCII")), "rb") as f:
            want = ascii_bulletin(f.read())
        url = "file://" + os.path.abspath(page_path)

        problems = []
        with chromium.Browser(executable) as browser:
            for width in WIDTHS:
                for dark in (False, True):
                    view = "%d px, %s" % (width, "dark" if dark else "light")
                    page = browser.open(url, width, 800, dark)
                    seen = page.evaluate(MEASURE)
                    data = page.screenshot(width, seen["height"])
                    if opt.screenshots:
                        os.makedirs(opt.screenshots, exist_ok=True)
                        with open(os.path.join(opt.screenshots, "%s-%d-%s.png" % (
                                name, width, "dark" if dark else "light")), "wb") as f:
                            f.write(data)
                    found = []
                    check_view(seen, png.read_png(data), want, width, found)
                    if page.requests() != [url]:
                        found.append("the page asked for %r" % page.requests())
                    problems += ["%s: %s" % (view, p) for p in found]
        if problems:
            print("FAIL %s\n%s" % (name, "\n".join(problems)))
            return 1
        print("ok %s: %d rows, %s px wide, light and dark" % (
            name, len(want[2]), " and ".join(str(w) for w in WIDTHS)))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
