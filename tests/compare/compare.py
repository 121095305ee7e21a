#!/usr/bin/env python3
"""Runs two builds of QUILLMAR on the same generated boards and compares
everything each run leaves: the console (standard output and standard
error), the exit status, and every file of the run folder (both bulletins,
QUILLMAR.TMP) byte for byte.

    tests/compare/compare.py REFERENCE CANDIDATE [--work DIR] [--quick] [--keep]

REFERENCE is the build the change must not alter (for example the build of
main before the change), CANDIDATE the build with the change. The logs come
from genlog.py (every kind of line end, NUL bytes, Ctrl-Z, long and empty
lines, lines that cannot be cut) and from bench/benchgen (realistic boards,
turned into LF-only, CR-only and mixed line ends); each is run with several
command lines (/L, /E with a user file: a small one, and for the boards the
50,000 records their callers come from; /DAYS, /DEBUG) and configurations
(SUB= and EXCL=, DAYS=). The date is pinned with libfaketime. Prints one line
per difference and a summary; exits 1 when anything differs.
"""

import argparse
import filecmp
import glob
import itertools
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATE = "1993-06-20"

SWITCHES = ["", "/L", "/E=100", "/E=5 /L", "/DEBUG", "/DEBUG /L /E=100", "/DAYS=7 /DEBUG /E=11",
            "/e=1 /debug"]
CONFIGS = {
    "plain": "",
    "lists": "SUB=LORD,Legend of the Red Dragon\r\nSUB=door:,Doors\r\nSUB=Meet,\r\n"
             "EXCL=BBSLIST\r\nEXCL=X\r\n",
    "days": "DAYS=7\r\nSUB=CHESS,Chess\r\nEXCL=TradeWars\r\n",
    "nocomma": "SUB=broken\r\n",
}


def users_file(path, seed):
    # Callers of the generated logs, with levels on both sides of the /E levels
    # used above; a partial last record now and then.
    names = [b"John Doe", b"Jane Roe", b"Bad Guy", b"Sysop", b"Al", b"Mary Ann Smith",
             b"Zero Cool", b"Minus One", b"Big Shot", b"Caller", b"Rose A. Harris", b"George"]
    levels = [10, 200, 100, 255, 0, 5, 0, -1, 256, 99, 4, 11]
    out = bytearray()
    for i, (name, level) in enumerate(zip(names, levels)):
        r = bytearray(b"." * 256)
        r[0:31] = name.ljust(31)
        r[133:135] = struct.pack("<h", level)
        r[200:231] = (b"alias%d" % i).ljust(31, b"\0")
        out += r
    if seed % 3 == 0:
        out += b"Partial Name".ljust(140, b" ")
    with open(path, "wb") as f:
        f.write(out)


def faketime_env():
    lib = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)
    if lib is None:
        sys.exit("compare.py: libfaketime is needed (Debian: faketime)")
    return dict(os.environ, TZ="UTC", LC_ALL="C", LD_PRELOAD=lib,
                FAKETIME="@" + DATE + " 12:00:00", FAKETIME_DONT_FAKE_MONOTONIC="1")


def run(binary, folder, args, env):
    p = subprocess.run([binary] + args.split(), cwd=folder, env=env, capture_output=True,
                       timeout=600)
    return p.returncode, p.stdout, p.stderr


def folder_files(top):
    found = {}
    for root, _dirs, files in os.walk(top):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, top)] = path
    return found


def prepare(folder, log, config, with_users, seed, users):
    os.makedirs(os.path.join(folder, "TRIBBS", "MWORK"))
    os.symlink(log, os.path.join(folder, "LOG.TXT"))
    if with_users:
        path = os.path.join(folder, "TRIBBS", "MWORK", "USERS.DAT")
        if users:
            os.symlink(users, path)
        else:
            users_file(path, seed)
    with open(os.path.join(folder, "QUILLMAR.CFG"), "wb") as f:
        f.write(b"BBS=Pine Hill BBS\r\nLOG=LOG.TXT\r\nMAX=30\r\nANSI=DOORS.ANS\r\n"
                b"ASCII=DOORS.ASC\r\nDIR=TRIBBS\r\n" + CONFIGS[config].encode())


def compare_one(opt, env, log, config, args, seed, label, users):
    problems = []
    outs = []
    for which, binary in (("reference", opt.reference), ("candidate", opt.candidate)):
        folder = tempfile.mkdtemp(prefix=which + "-", dir=opt.work)
        prepare(folder, log, config, "/E" in args.upper(), seed, users)
        outs.append((folder,) + run(binary, folder, args, env))
    (fa, sa, oa, ea), (fb, sb, ob, eb) = outs
    if sa != sb:
        problems.append("exit status %d against %d" % (sa, sb))
    if oa != ob:
        problems.append("standard output differs")
    if ea != eb:
        problems.append("standard error differs")
    files_a, files_b = folder_files(fa), folder_files(fb)
    for rel in sorted(set(files_a) | set(files_b)):
        if rel not in files_a or rel not in files_b:
            problems.append("only one run left " + rel)
        elif not filecmp.cmp(files_a[rel], files_b[rel], shallow=False):
            problems.append(rel + " differs")
    if not opt.keep:
        shutil.rmtree(fa)
        shutil.rmtree(fb)
    for p in problems:
        print("DIFF %s [%s] %s: %s" % (label, config, args or "(no switches)", p))
    return not problems


def make_logs(opt):
    logs = []
    gen = os.path.join(HERE, "genlog.py")
    kinds = [
        ("crlf", ["--ends", "crlf"]),
        ("lf", ["--ends", "lf"]),
        ("cr", ["--ends", "cr"]),
        ("mixed", ["--ends", "mixed"]),
        ("nul", ["--ends", "mixed", "--nul", "0.01"]),
        ("ctrl-z", ["--ends", "crlf", "--ctrl-z"]),
        ("long", ["--ends", "mixed", "--long", "0.002"]),
        ("faults", ["--ends", "crlf", "--faults"]),
        ("everything", ["--ends", "mixed", "--nul", "0.005", "--long", "0.001", "--ctrl-z"]),
    ]
    seeds = [1, 2] if opt.quick else [1, 2, 3, 4]
    size = 600000 if opt.quick else 3000000
    for (name, extra), seed in itertools.product(kinds, seeds):
        path = os.path.join(opt.work, "gen-%s-%d.log" % (name, seed))
        subprocess.run([sys.executable, gen, path, str(seed), "--size", str(size)] + extra,
                       check=True)
        logs.append((name + "-%d" % seed, path, seed, None))
    # Realistic boards from the benchmark generator, with other line ends.
    benchgen = os.path.join(opt.work, "benchgen")
    subprocess.run([os.environ.get("CXX", "g++"), "-O2", "-std=c++17", "-o", benchgen,
                    os.path.join(ROOT, "bench", "benchgen.cc")], check=True)
    board = os.path.join(opt.work, "board-crlf.log")
    subprocess.run([benchgen, "log", "--out", board, "--size", "2M" if opt.quick else "24M",
                    "--seed", "7", "--last-day", "1993-06-19", "--span-days", "40"],
                   check=True, stderr=subprocess.DEVNULL)
    # The user file the boards' callers come from: large enough to be indexed
    # in parts.
    board_users = os.path.join(opt.work, "board-users.dat")
    subprocess.run([benchgen, "users", "--out", board_users, "--records", "50000", "--seed", "7"],
                   check=True, stderr=subprocess.DEVNULL)
    logs.append(("board-crlf", board, 7, board_users))
    data = open(board, "rb").read()
    for name, text in (("lf", data.replace(b"\r\n", b"\n")), ("cr", data.replace(b"\r\n", b"\r")),
                       ("mixed", mixed(data))):
        path = os.path.join(opt.work, "board-%s.log" % name)
        with open(path, "wb") as f:
            f.write(text)
        logs.append(("board-" + name, path, 8, board_users))
    # Small edge logs: empty, a single line without a line end, only NULs.
    for name, text in (("empty", b""), ("one-line", b"*************"), ("nuls", b"\0" * 100000),
                       ("cr-at-end", b"*************\r\nAl logged on at 06/19/93 10:00\r\n"
                        b"Executed door: CHESS at 10:00\r")):
        path = os.path.join(opt.work, "edge-%s.log" % name)
        with open(path, "wb") as f:
            f.write(text)
        logs.append(("edge-" + name, path, 9, None))
    return logs


def mixed(data):
    out = bytearray()
    ends = [b"\r\n", b"\n", b"\r", b"\r\n"]
    for i, line in enumerate(data.split(b"\r\n")):
        out += line + ends[(i * 7 + len(line)) % 4]
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("reference")
    ap.add_argument("candidate")
    ap.add_argument("--work", default="")
    ap.add_argument("--quick", action="store_true", help="smaller logs, fewer seeds")
    ap.add_argument("--keep", action="store_true", help="keep the run folders")
    opt = ap.parse_args()
    opt.reference = os.path.abspath(opt.reference)
    opt.candidate = os.path.abspath(opt.candidate)
    made = not opt.work
    opt.work = os.path.abspath(opt.work or tempfile.mkdtemp(prefix="quillmar-compare-"))
    os.makedirs(opt.work, exist_ok=True)
    env = faketime_env()
    runs = same = 0
    try:
        for label, log, seed, users in make_logs(opt):
            for config in CONFIGS:
                for args in SWITCHES:
                    if config == "nocomma" and args not in ("", "/DEBUG"):
                        continue
                    runs += 1
                    same += compare_one(opt, env, log, config, args, seed, label, users)
    finally:
        if made and not opt.keep:
            shutil.rmtree(opt.work, ignore_errors=True)
    print("%d of %d runs alike" % (same, runs))
    return 0 if same == runs else 1


if __name__ == "__main__":
    sys.exit(main())
