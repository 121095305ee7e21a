#!/usr/bin/env python3
"""Checks that each package holds QUILLMAR's licence, LICENSE at the top of
the sources.

  packaging/check-licence.py PACKAGE...

A .deb: usr/share/doc/quillmar/copyright in Debian's machine-readable format,
whose "Files: *" paragraph gives LICENSE's copyright line under Expat, whose
stand-alone Expat paragraph holds LICENSE's text, and where every licence
named in a Files paragraph has its text there or a paragraph of its own. A .zip: LICENSE.txt in
its top folder, LICENSE followed by packaging/windows-runtime.txt, every line
ending in CR LF.

Prints one line per fault; exit status 1 when there is one.
"""

import io
import os
import re
import subprocess
import sys
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
LICENSE = os.path.join(HERE, "..", "LICENSE")
WINDOWS_NOTE = os.path.join(HERE, "windows-runtime.txt")
COPYRIGHT = "./usr/share/doc/quillmar/copyright"
FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def licence_parts():
    """(the copyright line's holder part, the text after it) of LICENSE."""
    lines = read_text(LICENSE).split("\n")
    at = next(i for i, line in enumerate(lines) if line.startswith("Copyright (c) "))
    holder = lines[at][len("Copyright (c) "):]
    body = "\n".join(lines[at + 1:]).strip("\n")
    return holder, body


def paragraphs(text):
    """The paragraphs of a control-style file: lists of (field, value, [continuation lines])."""
    found = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                if not fields:
                    return None
                fields[-1][2].append(line[1:])
            else:
                name, colon, value = line.partition(":")
                if not colon:
                    return None
                fields.append((name, value.strip(), []))
        found.append(fields)
    return found


def field(paragraph, name):
    return next((f for f in paragraph if f[0] == name), None)


def unfolded(lines):
    """A field's continuation lines as text: '.' stands for an empty line."""
    return "\n".join("" if line == "." else line for line in lines).strip("\n")


def licence_names(expression):
    """The licence short names of a License expression ("A and B with X exception")."""
    return [n.strip() for n in re.split(r"\s+(?:and|or)\s+", expression) if n.strip()]


def check_copyright(what, text):
    faults = []
    paras = paragraphs(text)
    if not paras:
        return ["%s: copyright is not in the machine-readable format" % what]
    fmt = field(paras[0], "Format")
    if not fmt or fmt[1] != FORMAT:
        faults.append("%s: copyright has no Format: %s" % (what, FORMAT))
    holder, body = licence_parts()
    files = [p for p in paras if field(p, "Files")]
    every = [p for p in files if field(p, "Files")[1] == "*"]
    if not every:
        faults.append("%s: copyright has no 'Files: *' paragraph" % what)
    for p in every:
        copyright = field(p, "Copyright")
        holders = [copyright[1]] + copyright[2] if copyright else []
        if holder not in holders:
            faults.append("%s: 'Files: *' does not give the copyright '%s'" % (what, holder))
        lic = field(p, "License")
        if not lic or lic[1] != "Expat":
            faults.append("%s: 'Files: *' is not under Expat" % what)
    stand_alone = {field(p, "License")[1]: unfolded(field(p, "License")[2])
                   for p in paras if not field(p, "Files") and field(p, "License")}
    if stand_alone.get("Expat") != body:
        faults.append("%s: copyright's Expat paragraph is not LICENSE's text" % what)
    for p in files:
        lic = field(p, "License")
        if not lic:
            faults.append("%s: 'Files: %s' names no licence" % (what, field(p, "Files")[1]))
            continue
        if lic[2]:
            continue  # its text is given there
        for name in licence_names(lic[1]):
            if name not in stand_alone:
                faults.append("%s: the licence %s has no paragraph of its own" % (what, name))
    return faults


def check_deb(path):
    what = os.path.basename(path)
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], stdout=subprocess.PIPE,
                         check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        try:
            member = t.extractfile(COPYRIGHT)
        except KeyError:
            member = None
        if member is None:
            return ["%s: no %s" % (what, COPYRIGHT[2:])]
        return check_copyright(what, member.read().decode("utf-8"))


def check_zip(path):
    what = os.path.basename(path)
    with zipfile.ZipFile(path) as z:
        # The zip holds one top folder, whatever its own name.
        tops = {name.split("/", 1)[0] for name in z.namelist()}
        if len(tops) != 1:
            return ["%s: %d top folders, not one" % (what, len(tops))]
        top = tops.pop()
        try:
            data = z.read(top + "/LICENSE.txt")
        except KeyError:
            return ["%s: no %s/LICENSE.txt" % (what, top)]
    text = read_text(LICENSE) + "\n" + read_text(WINDOWS_NOTE)
    want = text.replace("\n", "\r\n").encode("utf-8")
    if data != want:
        return ["%s: LICENSE.txt is not LICENSE and packaging/windows-runtime.txt with CR LF" %
                what]
    return []


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    faults = []
    for path in sys.argv[1:]:
        faults += check_zip(path) if path.endswith(".zip") else check_deb(path)
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print("licence: in each of %d packages" % (len(sys.argv) - 1))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
