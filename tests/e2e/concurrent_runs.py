#!/usr/bin/env python3
"""Two runs at once on the same bulletins (a cron job and a sysop at the
prompt), over and over. Each pair of runs must leave both bulletins from one
and the same run, never one run's ANSI bulletin beside the other's ASCII
one, and no temporary file.

  concurrent_runs.py BINARY [--runner PREFIX] [--pairs N]

The two runs are two boards' configurations that differ only in the board's
name, which each bulletin shows on its first line.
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


def board(text):
    """The board whose bulletin `text` is, from its first line."""
    first = text.split(b"\r\n", 1)[0]
    for name in (b"Board A", b"Board B"):
        if name in first:
            return name.decode()
    return "neither (%r)" % first


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runner", default="")
    ap.add_argument("--pairs", type=int, default=100)
    opt = ap.parse_args()

    work = tempfile.mkdtemp(prefix="quillmar-concurrent-")
    try:
        with open(os.path.join(work, "LOG.TXT"), "wb") as f:
            f.write(LOG)
        os.mkdir(os.path.join(work, "BULL"))
        for name in ("A", "B"):
            os.mkdir(os.path.join(work, name))
            with open(os.path.join(work, name, "QUILLMAR.CFG"), "wb") as f:
                f.write(b"BBS=Board %s\r\nLOG=../LOG.TXT\r\nMAX=10\r\nANSI=../BULL/DOORS.ANS\r\n"
                        b"ASCII=../BULL/DOORS.ASC\r\nDIR=..\r\n" % name.encode())
        command = shlex.split(opt.runner) + [os.path.abspath(opt.binary)]
        env = dict(os.environ, PATH="")
        mixed, problems = 0, []
        for pair in range(opt.pairs):
            runs = [subprocess.Popen(command, cwd=os.path.join(work, name), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE) for name in ("A", "B")]
            for run in runs:
                err = run.communicate(timeout=120)[1]
                if run.returncode != 0:
                    problems.append("pair %d: a run ended with %d: %s" % (
                        pair, run.returncode, err.decode(errors="replace")))
            folder = os.path.join(work, "BULL")
            left = sorted(set(os.listdir(folder)) - {"DOORS.ANS", "DOORS.ASC"})
            if left:
                problems.append("pair %d: left behind: %s" % (pair, " ".join(left)))
            with open(os.path.join(folder, "DOORS.ANS"), "rb") as f:
                ansi = board(f.read().split(b"\x1b[33m", 1)[-1])
            with open(os.path.join(folder, "DOORS.ASC"), "rb") as f:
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
