#!/usr/bin/env python3
"""Checks from a run's system calls that a power cut cannot leave an empty or
half-written bulletin: each bulletin's new file is written to disk (fsync)
before it is renamed onto the bulletin, and the folder is written to disk
after the renames. Runs the real binary under strace on a small board, one
bulletin there before the run and one not.

  durability.py BINARY

Exit status 77 (skipped) without strace.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

LOG = (b"*************************\r\nJohn Doe logged on at 06/14/93 21:02\r\n"
       b"Call Number 1234.\r\nExecuted door: CHESS at 21:05\r\nReturned from door at 21:35\r\n")
CFG = b"BBS=Pine Hill BBS\r\nLOG=LOG.TXT\r\nMAX=10\r\nANSI=DOORS.ANS\r\nASCII=DOORS.ASC\r\nDIR=.\r\n"

# "1234 fsync(6</tmp/x/DOORS.ANS.QMa1B2c3>) = 0"
SYNC = re.compile(r"^\d+\s+f(?:data)?sync\(\d+<(?P<path>[^>]*)>\) = 0")
# "1234 renameat(5</tmp/x>, "DOORS.ANS.QMa1B2c3", 5</tmp/x>, "DOORS.ANS") = 0"
# or, relative to the current folder, "1234 rename("DOORS.ANS.QMa1B2c3", "DOORS.ANS") = 0"
RENAME = re.compile(r'^\d+\s+(?:renameat2?\(\d+<(?P<folder>[^>]*)>, "(?P<old>[^"]*)", '
                    r'\d+<[^>]*>, "(?P<new>[^"]*)"(?:, \w+)?\)|'
                    r'rename\("(?P<plain_old>[^"]*)", "(?P<plain_new>[^"]*)"\)) = 0')


def move(line, cwd):
    """(the file moved, as a full path, and the name it was moved to), or None."""
    m = RENAME.match(line)
    if not m:
        return None
    if m.group("folder") is not None:
        return os.path.join(m.group("folder"), m.group("old")), m.group("new")
    return os.path.join(cwd, m.group("plain_old")), os.path.basename(m.group("plain_new"))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    strace = shutil.which("strace")
    if not strace:
        print("skipped durability: strace is not installed (Debian: strace)")
        return 77
    work = tempfile.mkdtemp(prefix="quillmar-durability-")
    try:
        for name, data in (("LOG.TXT", LOG), ("QUILLMAR.CFG", CFG), ("DOORS.ANS", b"old\r\n")):
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        trace = os.path.join(work, "..", os.path.basename(work) + ".strace")
        # LeakSanitizer cannot work under ptrace; leaks are the other tests' to find.
        env = dict(os.environ, PATH="")
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        run = subprocess.run([strace, "-f", "-y", "-qq", "-o", trace, "-e",
                              "trace=fsync,fdatasync,rename,renameat,renameat2",
                              os.path.abspath(sys.argv[1])], cwd=work, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        with open(trace) as f:
            lines = f.read().splitlines()
        os.remove(trace)
        folder = os.path.realpath(work)
        problems = [] if run.returncode == 0 else ["the run ended with %d: %s" % (
            run.returncode, run.stderr.decode(errors="replace"))]
        synced, last_move = set(), None
        for at, line in enumerate(lines):
            m = SYNC.match(line)
            if m:
                synced.add(m.group("path"))
                if m.group("path") == folder and last_move is not None:
                    last_move = None
                continue
            moved = move(line, folder)
            if moved and moved[1] in ("DOORS.ANS", "DOORS.ASC"):
                if moved[0] not in synced:
                    problems.append("%s was moved onto %s before it was written to disk" % (
                        os.path.basename(moved[0]), moved[1]))
                last_move = at
        moved = {m[1] for m in (move(line, folder) for line in lines) if m}
        for name in ("DOORS.ANS", "DOORS.ASC"):
            if name not in moved:
                problems.append("no new file was moved onto " + name)
        if last_move is not None:
            problems.append("the folder was not written to disk after the last move")
        if problems:
            print("FAIL durability\n" + "\n".join(problems) + "\n--- system calls\n" +
                  "\n".join(lines))
            return 1
        print("ok durability")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
