#!/usr/bin/env python3
"""Writes the seed corpora in tests/fuzz/corpus/ from end-to-end case inputs.

The scan and line-reader targets read a few option bytes before the file
(see the comment at the top of each target); the seeds carry them.
Run it from anywhere: tests/fuzz/make_corpus.py
"""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "..", "e2e", "cases")


def case_file(case, rel, expected=False):
    top = os.path.join(CASES, case, "expected", "files" if expected else "")
    path = os.path.join(top, rel) if expected else os.path.join(CASES, case, "in", rel)
    with open(path, "rb") as f:
        return f.read()


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def scan_seed(flags, level, users, log):
    return bytes([flags, level]) + struct.pack("<H", len(users)) + users + log


def main():
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    for case in ["cfg-mixed-case-keys", "cfg-nul-and-ctrl-z", "cfg-sub-excl-dump",
                 "cfg-cr-only-line-ends", "cfg-max-not-number", "run-invalid-line",
                 "scan-worked-example", "scan-sub-without-comma"]:
        write("config", case, case_file(case, "QUILLMAR.CFG"))

    # Flags: 1 local logons, 2 exclusion level (byte 1 plus 1), 4 the window
    # 93/06/08 to 93/06/14, 8 no user file, 16 SUB= and EXCL= entries.
    users = case_file("user-lookup-example", "TRIBBS/MWORK/USERS.DAT", expected=True)
    partial = case_file("user-partial-last-record", "TRIBBS/MWORK/USERS.DAT", expected=True)
    seeds = [
        ("scan-worked-example", 4 | 16, 0, b""),
        ("user-lookup-example", 2 | 4, 99, users),
        ("user-partial-last-record", 2 | 4, 49, partial),
        ("user-skip-ends-8-asterisks", 2 | 4, 99, users),
        ("user-missing-file", 2 | 4 | 8, 99, b""),
        ("scan-window-edges", 4, 0, b""),
        ("switch-local-logons", 1, 0, b""),
        ("scan-call-number-colon", 4, 0, b""),
        ("scan-door-name-with-at", 4, 0, b""),
        ("scan-return-line-is-header", 4, 0, b""),
    ]
    for case, flags, level, user_file in seeds:
        write("scan", case, scan_seed(flags, level, user_file, case_file(case, "LOG.TXT")))
    # One call launching 252 different doors: the table fills up.
    full = b"*************\r\nA logged on at 06/14/93 21:00\r\nCall Number 1.\r\n" + b"".join(
        b"Executed door: D%d at 21:00\r\n\r\n" % i
        for i in range(252))
    write("scan", "table-full", scan_seed(0, 0, b"", full))
    # The logs of a board's nodes: 1Eh first, then the logs, 1Eh between them.
    nodes = [
        ("nodes-call-numbers-coincide", 4, 0, b"", ["NODE1.LOG", "NODE2.LOG", "NODE3.LOG"]),
        ("nodes-three-logs", 2 | 4, 99, case_file("nodes-three-logs", "TRIBBS/MWORK/USERS.DAT"),
         ["TRIBBS/LOGS/NODE1.LOG", "TRIBBS/LOGS/node2.log", "TRIBBS/LOGS/NODE10.LOG"]),
    ]
    for case, flags, level, user_file, logs in nodes:
        joined = b"\x1e" + b"\x1e".join(case_file(case, log) for log in logs)
        write("scan", case, scan_seed(flags, level, user_file, joined))

    # Byte 0: block size less 1; bytes 1-2: operations; byte 3: needles.
    lines = [
        ("scan-worked-example", b"\x07\x00\x00\x00", "LOG.TXT"),
        ("scan-return-line-is-header", b"\x00\x55\xaa\x1d", "LOG.TXT"),
        ("cfg-nul-and-ctrl-z", b"\x02\xff\x00\x00", "QUILLMAR.CFG"),
        ("cfg-cr-only-line-ends", b"\x01\x11\x22\x00", "QUILLMAR.CFG"),
        ("cfg-lf-only-line-ends", b"\x3f\xcc\x33\x00", "QUILLMAR.CFG"),
    ]
    for case, header, rel in lines:
        write("lines", case, header + b"logg***\x00" + case_file(case, rel))

    for i, text in enumerate([b"1234", b" .5", b"-.25", b"1.234568E+07", b"1D+308", b"0.15",
                              b"999.95", b"3.4028235E+38", b"  - 1 2 . 5 e - 3", b"1e400",
                              b".1", b"7.25", b"0.35", b"12345678", b"1.797693134862316D+308"]):
        write("number", "n%02d" % i, text)


if __name__ == "__main__":
    main()
