#!/usr/bin/env python3
"""Two runs at once on the same bulletins (a cron job and a sysop at the
prompt), over and over. Each pair of runs must leave both bulletins from one
and the same run, never one run's ANSI bulletin beside the other's ASCII
one, and no temporary file.

  concurrent_runs.py BINARY [--runner PREFIX] [--pairs N] [--runs R] [--split]

The runs are boards' configurations that differ only in the board's name,
which each bulletin shows on its first line. --runs starts R at once (two
by default); --split puts the ASCII bulletin in a folder of its own, so that
each set crosses two folders.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

LOG = (b"*************************\r\nJohn Doe logged on at 06/14/93 21:02\r\n"
       b"Call Number 1234.\r\nExecuted door: CHESS at 21:05\r\nReturned from door at 21:35\r\n")


BOARDS = [chr(ord("A") + i) for i in range(26)]


def board(text):
    """The board whose bulletin `text` is, from its first line."""
    first = text.split(b"\r\n", 1)[0]
    for name in BOARDS:
        if b"Board " + name.encode() + b" " in first + b" ":
            return "Board " + name
    return "neither (%r)" % first


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runner", default="")
    ap.add_argument("--pairs", type=int, default=100)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--split", action="store_true")
    opt = ap.parse_args()
    names = BOARDS[:opt.runs]
    ascii_folder = "BULL2" if opt.split else "BULL"

    work = tempfile.mkdtemp(prefix="quillmar-concurrent-")
    try:
        with open(os.path.join(work, "LOG.TXT"), "wb") as f:
            f.write(LOG)
        os.mkdir(os.path.join(work, "BULL"))
        os.makedirs(os.path.join(work, ascii_folder), exist_ok=True)
        for name in names:
            os.mkdir(os.path.join(work, name))
            with open(os.path.join(work, name, "QUILLMAR.CFG"), "wb") as f:
                f.write(b"BBS=Board %s\r\nLOG=../LOG.TXT\r\nMAX=10\r\nANSI=../BULL/DOORS.ANS\r\n"
                        b"ASCII=../%s/DOORS.ASC\r\nDIR=..\r\n" % (name.encode(),
                                                                 ascii_folder.encode()))
        command = shlex.split(opt.runner) + [os.path.abspath(opt.binary)]
        env = dict(os.environ, PATH="")
        mixed, problems = 0, []
        for pair in range(opt.pairs):
            runs = [subprocess.Popen(command, cwd=os.path.join(work, name), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE) for name in names]
            for run in runs:
                err = run.communicate(timeout=120)[1]
                if run.returncode != 0:
                    problems.append("pair %d: a run ended with %d: %s" % (
                        pair, run.returncode, err.decode(errors="replace")))
            left = sorted((set(os.listdir(os.path.join(work, "BULL"))) |
                           set(os.listdir(os.path.join(work, ascii_folder)))) -
                          {"DOORS.ANS", "DOORS.ASC"})
            if left:
                problems.append("pair %d: left behind: %s" % (pair, " ".join(left)))
            with open(os.path.join(work, "BULL", "DOORS.ANS"), "rb") as f:
                ansi = board(f.read().split(b"\x1b[33m", 1)[-1])
            with open(os.path.join(work, ascii_folder, "DOORS.ASC"), "rb") as f:
                ascii_ = board(f.read())
            if ansi != ascii_:
                mixed += 1
            if problems:
                break
        if mixed:
            problems.append("%d of %d pairs left a mixed pair of bulletins" % (mixed, opt.pairs))
        if problems:
            print("FAIL concurrent runs\n" + "\n".join(problems))
            return 1
        print("ok concurrent runs: %d pairs" % opt.pairs)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
