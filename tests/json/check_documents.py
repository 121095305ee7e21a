#!/usr/bin/env python3
"""Checks the JSON documents of the end-to-end cases.

  check_documents.py CASES SCHEMA README

For every case folder under CASES whose QUILLMAR.CFG names a document with
JSON=, the document the run leaves (expected/files, which the case compares
byte for byte with the run's) must be UTF-8 without a byte-order mark, with
LF line ends and a final one, and strict RFC 8259 JSON (no NaN, no repeated
key); it must be valid against SCHEMA (python3-jsonschema); its board, dates
and rows must be those of the ASCII bulletin of the same run, and its counts
must agree with its rows; jq (Debian: jq) must read it, and the chat-bot line
of the README's jq example must come out as the rows give it. A document kept
from before a failed run is checked for its form and against the schema only.
The schema must also refuse documents broken in the ways listed in BROKEN.

Exit status 0 when every check passes, 1 when one fails, 77 (skipped) when
python3-jsonschema or jq is missing and nothing else failed.
"""

import copy
import datetime
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from check_page import ascii_bulletin, host_path, setting  # noqa: E402

try:
    import jsonschema
except ImportError:
    jsonschema = None

ISO = re.compile(r"^(\d{4})-(\d\d)-(\d\d)$")


def no_constants(name):
    raise ValueError("%s is not JSON" % name)


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key is repeated: %r" % keys)
    return dict(pairs)


def strict_load(text, as_text=False):
    """The document parsed strictly; with as_text, numbers stay their texts."""
    number = str if as_text else None
    return json.loads(text, parse_constant=no_constants, object_pairs_hook=unique_keys,
                      parse_float=number, parse_int=number)


def form_problems(data):
    problems = []
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append("starts with a byte-order mark")
    if b"\r" in data:
        problems.append("holds a CR")
    if not data.endswith(b"\n") or data.endswith(b"\n\n"):
        problems.append("does not end with one line end")
    try:
        strict_load(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        problems.append("is not strict JSON in UTF-8: %s" % e)
    return problems


def bulletin_date(iso):
    """MM/DD/YY of an ISO date, as the bulletins show it."""
    m = ISO.match(iso)
    return "%s/%s/%s" % (m.group(2), m.group(3), m.group(1)[2:])


def date_shown(obj, name):
    """What the bulletins show for the date `name` of `obj`."""
    if obj[name] is None:
        return obj.get(name + "_text")
    return bulletin_date(obj[name])


def row_problems(doc, ascii):
    """`doc` (numbers as texts) against the ASCII bulletin's name, title and rows."""
    bbs, title, rows = ascii
    problems = []
    if doc["board"].strip(" ") != bbs:
        problems.append("board %r, the bulletin's %r" % (doc["board"], bbs))
    calls, window = doc["calls"], doc["window"]
    if calls["first"] is None and "first_text" not in calls:
        # No call counted: the title gives the report window.
        first = date_shown(window, "first") if window["first"] else date_shown(window, "last")
        want_title = "Top Door Programs from %s to %s" % (first, date_shown(window, "last"))
    else:
        want_title = "Top Door Programs from %s to %s" % (date_shown(calls, "first"),
                                                         date_shown(calls, "last"))
    if title != want_title:
        problems.append("title %r, the document gives %r" % (title, want_title))
    doors = doc["doors"]
    got = []
    for door in doors:
        figures = []
        for name in ("times", "per_day", "average_minutes"):
            text = door.get(name + "_text")
            if text is not None and text != "%" + door[name]:
                problems.append("%s of %s: %s beside %s" % (name, door["name"], text, door[name]))
            figures.append(text if text is not None else door[name])
        got.append([door["name"].rstrip(" ")] + figures + [date_shown(door, "latest_date")])
    if got != rows:
        problems.append("rows differ from the ASCII bulletin's:\n  json  %r\n  ascii %r" % (got,
                                                                                         rows))
    if [d["rank"] for d in doors] != [str(i + 1) for i in range(len(doors))]:
        problems.append("ranks %r" % [d["rank"] for d in doors])
    totals = doc["totals"]
    listed_times = sum(int(d["times"]) for d in doors)
    if int(totals["doors_listed"]) != len(doors) or int(totals["doors_seen"]) < len(doors):
        problems.append("totals %r for %d rows" % (totals, len(doors)))
    if int(totals["launches"]) < listed_times or (
            int(totals["doors_seen"]) == len(doors) and int(totals["launches"]) != listed_times):
        problems.append("%s launches, the rows hold %d" % (totals["launches"], listed_times))
    if window["first"] is not None:
        f, l = ISO.match(window["first"]), ISO.match(window["last"])
        span = (datetime.date(*map(int, l.groups())) - datetime.date(*map(int, f.groups()))).days
        if int(window["days"]) != span + 1:
            problems.append("window of %s days from %s to %s" % (window["days"], window["first"],
                                                                window["last"]))
    return problems


def readme_jq(readme):
    """The jq program of the README's chat-bot example and what it reads."""
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("    jq -r "):
                words = shlex.split(line)
                return words[2]
    raise SystemExit("no jq -r example in %s" % readme)


def bot_line(doc):
    """The README example's line, from the rows."""
    top = ", ".join("%s %sx" % (d["name"], d["times"]) for d in doc["doors"][:3])
    return "Top doors on %s up to %s: %s" % (doc["board"], doc["window"]["last"], top)


def jq_problems(jq, path, doc, program):
    problems = []
    run = subprocess.run([jq, "-c", ".", path], capture_output=True)
    if run.returncode != 0:
        return ["jq cannot read it: %s" % run.stderr.decode(errors="replace")]
    if strict_load(run.stdout.decode("utf-8")) != strict_load(json.dumps(doc)):
        problems.append("jq reads another document")
    run = subprocess.run([jq, "-r", program, path], capture_output=True)
    want = bot_line(doc) + "\n"
    if run.returncode != 0 or run.stdout.decode("utf-8") != want:
        problems.append("the README's jq line gives %r (status %d), expected %r" % (
            run.stdout.decode("utf-8", "replace"), run.returncode, want))
    return problems


# Documents the schema must refuse: a change to a valid one, and why.
BROKEN = [
    ("another format", lambda d: d.update(format=2)),
    ("no doors", lambda d: d.pop("doors")),
    ("an unknown member", lambda d: d.update(extra=1)),
    ("a date that is no ISO date", lambda d: d["window"].update(last="05/20/93")),
    ("month 13", lambda d: d["window"].update(last="1993-13-01")),
    ("a figure as text", lambda d: d["doors"][0].update(times="12")),
    ("a rank of 0", lambda d: d["doors"][0].update(rank=0)),
    ("a text beside a date", lambda d: d["doors"][0].update(latest_date_text="05/20/93")),
    ("a figure text without %", lambda d: d["doors"][0].update(times_text="12")),
    ("local logons as a number", lambda d: d["switches"].update(local_logons=1)),
    ("a door without its name", lambda d: d["doors"][0].pop("name")),
    ("a negative count", lambda d: d["totals"].update(doors_seen=-1)),
]


def main():
    cases, schema_path, readme = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = None
    missing = []
    if jsonschema is None:
        missing.append("python3-jsonschema (Debian: python3-jsonschema)")
    else:
        cls = jsonschema.validators.validator_for(schema)
        cls.check_schema(schema)
        validator = cls(schema)
    jq = shutil.which("jq")
    if jq is None:
        missing.append("jq (Debian: jq)")
    program = readme_jq(readme)

    failures, checked, full = [], 0, None
    for name in sorted(os.listdir(cases)):
        case = os.path.join(cases, name)
        cfg_path = os.path.join(case, "in", "QUILLMAR.CFG")
        if not os.path.isfile(cfg_path):
            continue
        with open(cfg_path, "rb") as f:
            cfg = f.read()
        written = setting(cfg, "JSON")
        if not written:
            continue
        files = os.path.join(case, "expected", "files")
        path = host_path(files, written)
        if not os.path.exists(path):
            continue  # the run failed before the document was made, and none was there
        with open(path, "rb") as f:
            data = f.read()
        problems = form_problems(data)
        if not problems:
            doc = strict_load(data.decode("utf-8"))
            if validator is not None:
                problems += ["schema: %s at %s" % (e.message, list(e.absolute_path))
                             for e in validator.iter_errors(doc)]
            earlier = host_path(os.path.join(case, "in"), written)
            kept = os.path.exists(earlier) and open(earlier, "rb").read() == data
            if not kept:
                problems += row_problems(strict_load(data.decode("utf-8"), as_text=True),
                                         ascii_bulletin(open(host_path(files, setting(
                                             cfg, "ASCII")), "rb").read()))
                if jq is not None:
                    problems += jq_problems(jq, path, doc, program)
                if doc["doors"] and (full is None or len(doc["doors"]) > len(full["doors"])):
                    full = doc
        checked += 1
        if problems:
            failures.append("FAIL %s:\n  %s" % (name, "\n  ".join(problems)))
        else:
            print("ok %s" % name)

    if validator is not None and full is not None:
        for why, change in BROKEN:
            broken = copy.deepcopy(full)
            change(broken)
            if validator.is_valid(broken):
                failures.append("FAIL schema accepts %s" % why)
    if checked == 0:
        failures.append("FAIL no case writes a JSON document")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("%d documents checked" % checked)
    if missing:
        print("skipped in part: %s not found" % " and ".join(missing))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
