#!/usr/bin/env python3
"""Writes TriBBS activity logs for the byte-for-byte comparison of two builds.

    genlog.py OUT SEED [--size BYTES] [--ends crlf|lf|cr|mixed] [--nul P]
              [--ctrl-z] [--long P] [--faults]

The log mixes the line forms the scanner reacts to with lines that hold
pieces of them, in every order a board (or a damaged file) may give: calls
in and out of the window, console logons, launches with and without their
return lines, asterisk runs of every length, call number lines of every
shape, empty and very long lines. --nul puts a NUL byte after a share P of
the bytes of a line (inside markers and between CR and LF too), --ctrl-z
ends the text before its end, --long makes a share P of the lines hundreds
of kilobytes long, and --faults adds lines that cannot be cut (the run then
ends at the first one).
"""

import argparse
import random

NAMES = ["John Doe", "Jane Roe", "Bad Guy", "Sysop", "Al", "", "Mary Ann Smith",
         "JOHN DOE", "John", "Zero Cool", "Minus One", "Big Shot", "a" * 40,
         "Name With  Two Blanks", "12:00 John Doe"]
DOORS = ["CHESS", "Legend of the Red Dragon", "BBSLIST", "TradeWars 2002",
         "Meet at Noon", "LORD", "Usurper", "", " ", "door: x", "A", "B",
         "Castle of the Forgotten Kings", "Solar Realms Elite", "X" * 30]
WORDS = ["Connect 2400", "Connect 28800/ARQ", "Read message #12", "Logged off at 11:00",
         "Carrier lost", "Paged sysop at", "Downloaded file X.ZIP", "Waiting for caller",
         "Number", "door:", " at ", "door at", "logged", "logged o", "Executed door",
         "Executed", "Returned", "Return", "Call Numbe", "Call", "0 baud", " 0 bau",
         ".", "*", "***", "*******", "Returned from door at 12:00", "Number.", "at",
         "door at 1", "x"]
# Whole markers among the words make lines that may not be cut.
FAULTY_WORDS = ["Executed door:", "logged on", "Call Number"]


def date(rng):
    # Mostly inside a window ending 93/06/19; some before, after, or odd.
    r = rng.random()
    if r < 0.05:
        return rng.choice(["06-14-93", "6/14/93", "06/14/9", "", "99/99/99", "06/20/93"])
    day = rng.choice(list(range(1, 31)) + [19] * 20 + [20] * 5)
    month = 6 if rng.random() < 0.9 else rng.choice([5, 7, 12])
    return "%02d/%02d/93" % (month, day)


def clock(rng):
    if rng.random() < 0.03:
        return rng.choice(["1:05", "xx:yy", "", "25:70", "9"])
    return "%02d:%02d" % (rng.randrange(24), rng.randrange(60))


def stars(rng):
    n = rng.choice([8, 9, 11, 12, 13, 14, 25, 25, 25, 25, 40, 7])
    s = "*" * n
    if rng.random() < 0.1:
        s = rng.choice(["x", "** ", "Call Number 7. ", ""]) + s + rng.choice(["", " y", "*"])
    return s


def logon(rng, faults):
    name = rng.choice(NAMES)
    tail = rng.choice(["", "", "", " 0 baud", " 2400 baud", " 300 baud", " 0 baud x"])
    # A launch on a logon line cannot be cut: its " at " stands before "door:".
    extra = rng.choice(["", "", "", " Call Number 55."])
    if faults and rng.random() < 0.01:
        extra = " Executed door: CHESS at 10:00"
    return "%s logged on at %s %s%s%s" % (name, date(rng), clock(rng), tail, extra)


def call_number(rng, faults):
    n = rng.choice(["%d" % rng.randrange(1, 100000), "%d" % rng.randrange(1, 100000),
                    "12345678", "0", "-5", " 42", "1e5", "7.5"])
    form = rng.random()
    if form < 0.6:
        return "Call Number %s." % n
    if form < 0.75:
        return "Call Number: %s." % n
    if form < 0.85:
        return "Call Number %s. Executed door: %s at %s" % (n, rng.choice(DOORS), clock(rng))
    if form < 0.9:
        return "Number 9 Call Number %s." % n
    if faults and form < 0.902:
        return rng.choice(["Call Number 12", "x. Call Number 5.", "Call Number 1E39."])
    return "Call Number %s.%s" % (n, rng.choice(["", " more.", "5"]))


def launch(rng, faults):
    door = rng.choice(DOORS)
    r = rng.random()
    if faults and r < 0.001:
        return rng.choice(["Executed door: no time", "at Executed door: X"])
    if r < 0.05:
        return "%sExecuted door: %s at %s" % (rng.choice(["x", "door: ", "Number "]), door,
                                              clock(rng))
    if r < 0.08:
        return "Executed door: %s at %s Returned from door at %s" % (door, clock(rng),
                                                                    clock(rng))
    return "Executed door: %s at %s" % (door, clock(rng))


def back(rng):
    r = rng.random()
    if r < 0.8:
        return "Returned from door at %s" % clock(rng)
    return rng.choice(["Returned", "", "door at", "door at 1", stars(rng), "Logged off",
                       "Executed door: CHESS at 12:00", "x door at 11:11 y"])


def noise(rng, faults=False):
    pool = WORDS + FAULTY_WORDS if faults else WORDS
    while True:
        words = [rng.choice(pool) for _ in range(rng.randrange(0, 5))]
        line = rng.choice(["", " ", "  "]).join(words)
        # Pieces may join into a whole marker, whose line might not be cut.
        if faults or not any(m in line for m in FAULTY_WORDS):
            return line


def long_line(rng):
    size = rng.choice([70000, 140000, 300000, 1100000])
    kind = rng.random()
    if kind < 0.3:
        return "Executed door: " + ("Big Door " * (size // 9))[:size] + " at 22:00"
    if kind < 0.5:
        return ("Caller " * (size // 7))[:size] + " logged on at 06/15/93 10:00"
    if kind < 0.6:
        return "*" * size
    return "".join(rng.choice(WORDS) for _ in range(size // 8))


def lines(rng, n, opt):
    out = [rng.choice(["Log opened 06/01/93", "", noise(rng)])]
    while len(out) < n:
        r = rng.random()
        if r < 0.1:
            out.append(stars(rng))
            for _ in range(rng.randrange(0, 3)):
                out.append(noise(rng))
            out.append(logon(rng, opt.faults))
            if rng.random() < 0.85:
                out.append(call_number(rng, opt.faults))
        elif r < 0.4:
            out.append(launch(rng, opt.faults))
            if rng.random() < 0.9:
                out.append(back(rng))
        elif r < 0.45:
            out.append(call_number(rng, opt.faults))
        elif r < 0.5:
            out.append(stars(rng))
        elif r < 0.52:
            out.append(logon(rng, opt.faults))
        elif r < 0.55:
            out.append("")
        else:
            out.append(noise(rng, opt.faults and rng.random() < 0.001))
        if opt.long and rng.random() < opt.long:
            out.append(long_line(rng))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("seed", type=int)
    ap.add_argument("--size", type=int, default=1 << 20)
    ap.add_argument("--ends", default="crlf", choices=["crlf", "lf", "cr", "mixed"])
    ap.add_argument("--nul", type=float, default=0)
    ap.add_argument("--ctrl-z", action="store_true")
    ap.add_argument("--long", type=float, default=0)
    ap.add_argument("--faults", action="store_true")
    opt = ap.parse_args()
    rng = random.Random(opt.seed)
    ends = {"crlf": ["\r\n"], "lf": ["\n"], "cr": ["\r"], "mixed": ["\r\n", "\n", "\r", "\r\n"]}
    out = bytearray()
    while len(out) < opt.size:
        for line in lines(rng, 2000, opt):
            b = bytearray(line.encode("latin-1"))
            end = rng.choice(ends[opt.ends]).encode()
            if opt.nul and rng.random() < opt.nul * 20:
                piece = b + end
                at = rng.randrange(len(piece) + 1)
                b = piece[:at] + b"\0" * rng.choice([1, 1, 2, 70]) + piece[at:]
                out += b
                continue
            out += b + end
    del out[opt.size:]
    if opt.ctrl_z:
        at = rng.randrange(len(out) * 3 // 4, len(out))
        out[at:at] = b"\x1a" + b"Executed door: AFTER at 10:00\r\n"
    with open(opt.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
