#!/usr/bin/env python3
"""Runs one end-to-end case of QUILLMAR and compares everything it leaves.

A case is a folder:
  args       the command line (split like a shell would; absent: none); with
             several lines, one run each, in order and in the same folder, as
             a batch file would run them: the console holds every run's, the
             status one exit status a line
  date       the day of the run, YYYY-MM-DD (the run sees 12:00 UTC of it)
  path       the PATH value ({dir} stands for the run folder; absent: empty)
  in/        files copied into a fresh run folder, which is the current directory
  setup      optional bash script run in the run folder before the run; when
             it exits with status 77 the case is skipped, and what it printed
             says why (a host that cannot mount, a run that is not root).
             Whatever it mounts in the run folder is unmounted at the end
  during     optional bash script run in the run folder beside each run (as
             root): the run starts once the script has printed a line, the
             run's process id is then written to its standard input, which is
             closed once the run has ended; the script must then end, with
             status 0. It can hold a lock, send a signal, fill a pipe
  after      optional bash script run in the run folder once the runs have
             ended (as root); what it prints is compared with expected/after,
             for what the files do not show: owners, modes, links
  limits     optional: lines NAME VALUE, resource limits of the run (RLIMIT_
             NAME: FSIZE 4096 in bytes, STACK 73728)
  unchanged  optional: paths (one a line, relative to the run folder) of files
             that must be the same after the run as before it; they are not
             stored in expected/files (for big inputs made by setup)
  env        optional: lines NAME=VALUE added to the run's environment, which
             otherwise has no NO_COLOR and has TERM=xterm
  tty        optional, empty: standard output and standard error are one
             terminal (raw mode, so the colour sequences are seen and no CR is
             added); the console holds its bytes, with no stream marks
  no-reader  optional, empty: standard output is a pipe whose reader has gone
             already (as in quillmar | head -1 once head has ended); the
             console holds standard error alone
  user       optional: a user name (e.g. nobody); the binary runs as that user,
             its group and no other groups (setpriv), so that modes refuse it
             what they do not refuse root. The run folder and the files copied
             from in/ are given to that user, who runs a copy of the binary
             put beside the run folder, in a temporary folder it may reach
             (the checkout may be root's, under /root); setup still runs as
             root after it. Skipped where the host has no such user, or the
             harness is not root
  posix      optional, empty: the case is about a POSIX file system feature that
             Windows lacks (a symbolic link naming nothing, a FIFO); skipped
             under --windows
  expected/  console, status, and files/: the whole folder after the run

The console holds standard output and standard error in the order they were
written, each line of standard error marked with "2> " before it. They are
caught as datagrams on a socket of their own each, sent to one receiving
socket, whose queue keeps the order of writes across both.

Empty folders are written as a folder holding a file named .keep.
A symbolic link is compared as a link (the same target text), and what it
names, when it names something before the run, must be of the same kind after
it (a device stays a device), so a case can point a bulletin at /dev/full.
With --update the expected files are rewritten from the run (read the diff!).
With --build TEXT, "{build}" in the expected console stands for TEXT, the
build that --version names (target and compiler, given by CMake); "{dir}"
stands for the run folder, as the system names it.

With --windows the binary is a Windows program and the runner Wine: the case's
PATH is handed over as a Windows PATH (WINEPATH, each /folder as Z:\folder,
";" between entries), CR LF on the console reads as LF (the console's text mode
ends lines so), a 'user' case runs in the Wine prefix $WINEPREFIX-<user>, and
a 'tty' case is skipped (exit 77): Wine draws its console on the terminal
itself, so the bytes there are Wine's, not the program's; so is a 'posix' case.
"""

import argparse
import filecmp
import glob
import os
import pty
import pwd
import re
import resource
import select
import shlex
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import tty

KEEP = ".keep"
TIMEOUT = 120  # seconds a run may take; then it and its children are killed


def copy_tree(src, dst):
    shutil.copytree(src, dst, dirs_exist_ok=True, symlinks=True)
    for root, _dirs, files in os.walk(dst):
        if KEEP in files:
            os.remove(os.path.join(root, KEEP))


def snapshot(top):
    """Relative paths of every file, with .keep standing for empty folders."""
    found = []
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        if root != top and not dirs and not files:
            found.append(os.path.join(rel, KEEP))
        for name in files:
            found.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(found)


def unlock(top):
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                os.chmod(path, stat.S_IRWXU)
    os.chmod(top, stat.S_IRWXU)


def give_to(top, uid, gid):
    """Makes `top` and everything in it belong to uid:gid, links themselves only."""
    os.lchown(top, uid, gid)
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            os.lchown(os.path.join(root, name), uid, gid)


def may_enter(path, who):
    """Whether the user `who` (its own group only) may pass through every
    folder from / down to `path`."""
    path = os.path.realpath(path)
    while True:
        st = os.stat(path)
        if st.st_uid == who.pw_uid:
            bit = stat.S_IXUSR
        elif st.st_gid == who.pw_gid:
            bit = stat.S_IXGRP
        else:
            bit = stat.S_IXOTH
        if not st.st_mode & bit:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


def temp_folder_for(who):
    """A fresh folder for a case's run; for a run as the user `who`, in a
    temporary folder that user may reach (TMPDIR may lie in root's home)."""
    if who is None:
        return tempfile.mkdtemp(prefix="quillmar-e2e-")
    for top in (tempfile.gettempdir(), "/tmp", "/var/tmp"):
        if os.path.isdir(top) and may_enter(top, who):
            return tempfile.mkdtemp(prefix="quillmar-e2e-", dir=top)
    sys.exit("no temporary folder that %s may reach: %s, /tmp, /var/tmp" % (
        who.pw_name, tempfile.gettempdir()))


def copy_binary(binary, work):
    """A copy of the program in work/bin, under its own name, that anyone may run."""
    folder = os.path.join(work, "bin")
    os.mkdir(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(binary))
    shutil.copy(binary, copy)
    os.chmod(copy, 0o755)
    return copy


def link_kinds(top):
    """The kind (stat.S_IFMT) of what each symbolic link names, None when nothing."""
    kinds = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                try:
                    kinds[os.path.relpath(path, top)] = stat.S_IFMT(os.stat(path).st_mode)
                except OSError:
                    kinds[os.path.relpath(path, top)] = None
    return kinds


def read(path):
    with open(path, "rb") as f:
        return f.read()


def kill_group(proc):
    """Kills the run and every process it started (faketime runs the binary as its child)."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


ERR_MARK = b"2> "


def console_text(chunks):
    """The console from (stream, bytes) writes in order: each line of
    standard error (stream 2) gets ERR_MARK before it."""
    text = bytearray()
    err_at_line_start = True
    for stream, data in chunks:
        if stream == 1:
            text += data
            continue
        for piece in data.splitlines(keepends=True):
            if err_at_line_start:
                text += ERR_MARK
            text += piece
            err_at_line_start = piece.endswith(b"\n")
    return bytes(text)


def mounts_under(top):
    """The mount points at or below `top`, deepest first."""
    found = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
            if point == top or point.startswith(top + "/"):
                found.append(point)
    return sorted(found, key=len, reverse=True)


def child_setup(case):
    """What the run's process does before the command: the stop signals as a
    run from a prompt or cron gets them, then the case's resource limits."""
    limits_file = os.path.join(case, "limits")
    limits = []
    if os.path.exists(limits_file):
        limits = [line.split() for line in read(limits_file).decode().splitlines() if line.strip()]

    def apply():
        # A harness started under nohup would hand SIGHUP on ignored, and a run
        # keeps the signals it was started ignoring.
        for stop in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
            signal.signal(stop, signal.SIG_DFL)
        for name, value in limits:
            resource.setrlimit(getattr(resource, "RLIMIT_" + name), (int(value), int(value)))
    return apply


def start_during(case, run_dir):
    """Starts the case's `during` script and waits until it is ready; None without one."""
    script = os.path.join(case, "during")
    if not os.path.exists(script):
        return None
    helper = subprocess.Popen(["bash", script], cwd=run_dir, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=dict(os.environ, RUN_DIR=run_dir))
    helper.stdout.readline()
    return helper


def run_on_sockets(command, cwd, env, timeout, no_reader=False, preexec=None, helper=None):
    """Runs command with standard output and standard error on two datagram
    sockets that send to one receiver, which tells them apart by address;
    with no_reader, standard output is a pipe nobody reads. `preexec` runs in
    the child before the command; `helper` (a `during` script) is told the
    run's process id once it has started."""
    base = ("\0quillmar-e2e-%d-%d-" % (os.getpid(), time.monotonic_ns())).encode()
    receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    receiver.bind(base + b"console")
    receiver.setblocking(False)
    senders = {}
    for stream in (1, 2):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        s.bind(base + b"%d" % stream)
        s.connect(base + b"console")
        senders[stream] = s
    streams = {base + b"%d" % stream: stream for stream in senders}
    stdout = senders[1].fileno()
    if no_reader:
        reader, stdout = os.pipe()
        os.close(reader)
    try:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=senders[2].fileno(),
                                start_new_session=True, preexec_fn=preexec)
        if helper:
            helper.stdin.write(b"%d\n" % proc.pid)
            helper.stdin.flush()
    finally:
        for s in senders.values():
            s.close()
        if no_reader:
            os.close(stdout)
    chunks = []
    end = time.monotonic() + timeout
    try:
        while True:
            ended = proc.poll() is not None
            while True:
                try:
                    data, sender = receiver.recvfrom(1 << 24)
                except BlockingIOError:
                    break
                chunks.append((streams[sender], data))
            if ended:
                break
            if time.monotonic() > end:
                kill_group(proc)
                raise subprocess.TimeoutExpired(command, timeout)
            select.select([receiver], [], [], 0.05)
    finally:
        receiver.close()
    return subprocess.CompletedProcess(command, proc.returncode, chunks, None)


def run_on_terminal(command, cwd, env, timeout):
    """Runs command with standard output and standard error on one raw
    pseudo-terminal, as a sysop at the console sees them."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    out = bytearray()
    end = time.monotonic() + timeout
    while True:
        ready, _, _ = select.select([master], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            kill_group(proc)
            os.close(master)
            raise subprocess.TimeoutExpired(command, timeout)
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            chunk = b""
        if not chunk:
            break
        out += chunk
    os.close(master)
    proc.wait(timeout=timeout)
    return subprocess.CompletedProcess(command, proc.returncode, [(1, bytes(out))], None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("case")
    ap.add_argument("--runner", default="", help="command prefix, e.g. an emulator")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--windows", action="store_true", help="a Windows binary run under Wine")
    ap.add_argument("--build", default="", help="the build text that {build} stands for")
    opt = ap.parse_args()

    case = os.path.abspath(opt.case)
    binary = os.path.abspath(opt.binary)
    runs = [shlex.split(line) for line in read(os.path.join(case, "args")).decode().splitlines()
            ] if os.path.exists(os.path.join(case, "args")) else []
    runs = runs or [[]]
    date = read(os.path.join(case, "date")).decode().strip()
    if opt.windows and os.path.exists(os.path.join(case, "tty")):
        print("skipped %s: under Wine the terminal shows Wine's console" % os.path.basename(case))
        return 77
    if opt.windows and os.path.exists(os.path.join(case, "posix")):
        print("skipped %s: a POSIX file system feature Windows lacks" % os.path.basename(case))
        return 77

    user_file = os.path.join(case, "user")
    who = None
    if os.path.exists(user_file):
        name = read(user_file).decode().strip()
        try:
            who = pwd.getpwnam(name)
        except KeyError:
            print("skipped %s: this host has no user %s" % (os.path.basename(case), name))
            return 77
        if os.geteuid() != 0:
            print("skipped %s: running as %s needs root" % (os.path.basename(case), name))
            return 77
    work = temp_folder_for(who)
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir)
    try:
        if os.path.isdir(os.path.join(case, "in")):
            copy_tree(os.path.join(case, "in"), run_dir)
        as_user = []
        if who:
            # The checkout may lie where the user cannot go (root's clone in
            # /root, 0700): the user runs a copy beside the run folder.
            os.chmod(work, 0o755)
            binary = copy_binary(binary, work)
            give_to(run_dir, who.pw_uid, who.pw_gid)
            as_user = [shutil.which("setpriv"), "--reuid=%d" % who.pw_uid,
                       "--regid=%d" % who.pw_gid, "--clear-groups"]
        path_file = os.path.join(case, "path")
        path = read(path_file).decode().strip("\n").replace("{dir}", run_dir) if os.path.exists(
            path_file) else ""
        # faketime itself needs the host's PATH; the run gets the case's.
        env = dict(os.environ, TZ="UTC", LC_ALL="C", TERM="xterm")
        env.pop("NO_COLOR", None)
        env_file = os.path.join(case, "env")
        if os.path.exists(env_file):
            for line in read(env_file).decode().splitlines():
                if line:
                    name, _, value = line.partition("=")
                    env[name] = value
        if opt.windows:
            env.pop("WINEPATH", None)
            if path:
                env["WINEPATH"] = ";".join("Z:" + e.replace("/", "\\") if e.startswith("/") else e
                                           for e in path.split(":"))
            if as_user:
                # Wine runs only in a prefix of the user's own, and keeps caches in HOME.
                env["WINEPREFIX"] = env["HOME"] = "%s-%s" % (os.environ["WINEPREFIX"], who.pw_name)
            path = os.environ.get("PATH", "")  # for Wine itself
        if os.path.exists(os.path.join(case, "setup")):
            prepared = subprocess.run(["bash", os.path.join(case, "setup")], cwd=run_dir,
                                      stdout=subprocess.PIPE, env=dict(os.environ, RUN_DIR=run_dir))
            if prepared.returncode == 77:
                print("skipped %s: %s" % (os.path.basename(case), prepared.stdout.decode().strip()))
                return 77
            prepared.check_returncode()
        unchanged_file = os.path.join(case, "unchanged")
        unchanged = {}
        if os.path.exists(unchanged_file):
            for line in read(unchanged_file).decode().splitlines():
                if line.strip():
                    rel = os.path.normpath(line.strip())
                    unchanged[rel] = read(os.path.join(run_dir, rel))
        kinds_before = link_kinds(run_dir)
        # libfaketime is preloaded directly: the faketime wrapper shares a
        # semaphore between runs, which fails now and then when many run at once.
        libfaketime = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)
        if libfaketime:
            clock = ["/usr/bin/env", "PATH=" + path, "LD_PRELOAD=" + libfaketime,
                     "FAKETIME=@" + date + " 12:00:00", "FAKETIME_DONT_FAKE_MONOTONIC=1"]
        else:
            clock = [shutil.which("faketime"), date + " 12:00:00", "/usr/bin/env", "PATH=" + path]
        chunks, statuses = [], []
        problems = []
        for args in runs:
            command = as_user + clock + shlex.split(opt.runner) + [binary] + args
            helper = start_during(case, run_dir)
            try:
                if os.path.exists(os.path.join(case, "tty")):
                    result = run_on_terminal(command, run_dir, env, TIMEOUT)
                else:
                    result = run_on_sockets(command, run_dir, env, TIMEOUT,
                                            os.path.exists(os.path.join(case, "no-reader")),
                                            child_setup(case), helper)
            except subprocess.TimeoutExpired:
                print("FAIL %s\nthe run did not end within %d seconds" % (
                    os.path.basename(case), TIMEOUT))
                return 1
            finally:
                if helper:
                    helper.stdin.close()
                    if helper.wait(timeout=TIMEOUT) != 0:
                        problems.append("the during script failed (status %d)" % helper.returncode)
            chunks += result.stdout
            statuses.append("%d\n" % result.returncode)
        after = None
        if os.path.exists(os.path.join(case, "after")):
            after = subprocess.run(["bash", os.path.join(case, "after")], cwd=run_dir, check=True,
                                   stdout=subprocess.PIPE, env=dict(os.environ, RUN_DIR=run_dir)).stdout
        console = console_text(chunks)
        status = "".join(statuses)
        if opt.windows:
            console = console.replace(b"\r\n", b"\n")
        if opt.build:
            console = console.replace(opt.build.encode(), b"{build}")
        # A message that names the current folder names the run folder.
        for shown in ("Z:" + run_dir.replace("/", "\\"), os.path.realpath(run_dir), run_dir):
            console = console.replace(shown.encode(), b"{dir}")
        unlock(run_dir)
        kinds_after = link_kinds(run_dir)
        for rel, kind in sorted(kinds_before.items()):
            if kind is not None and rel in kinds_after and kinds_after[rel] != kind:
                problems.append("what the link %s names changed kind" % rel)
        for rel, before in sorted(unchanged.items()):
            path_after = os.path.join(run_dir, rel)
            if not os.path.isfile(path_after):
                problems.append("missing file: " + rel)
            elif read(path_after) != before:
                problems.append("file changed by the run: " + rel)
            if os.path.isfile(path_after) or os.path.islink(path_after):
                os.remove(path_after)

        expected = os.path.join(case, "expected")
        if opt.update:
            if problems:
                print("FAIL %s\n%s" % (os.path.basename(case), "\n".join(problems)))
                return 1
            shutil.rmtree(expected, ignore_errors=True)
            os.makedirs(os.path.join(expected, "files"))
            with open(os.path.join(expected, "console"), "wb") as f:
                f.write(console)
            with open(os.path.join(expected, "status"), "w") as f:
                f.write(status)
            if after is not None:
                with open(os.path.join(expected, "after"), "wb") as f:
                    f.write(after)
            copy_tree(run_dir, os.path.join(expected, "files"))
            for rel in snapshot(run_dir):
                if rel.endswith(KEEP):
                    open(os.path.join(expected, "files", rel), "w").close()
            print("updated", os.path.basename(case))
            return 0

        if not os.path.exists(os.path.join(expected, "console")):
            print("FAIL %s\nno expected/console: it holds both streams now (was stdout); "
                  "write it with new_case.sh" % os.path.basename(case))
            return 1
        if console != read(os.path.join(expected, "console")):
            problems.append("console differs:\n--- expected\n%s\n--- actual\n%s" % (
                read(os.path.join(expected, "console")).decode(errors="replace"),
                console.decode(errors="replace")))
        if after is not None and after != read(os.path.join(expected, "after")):
            problems.append("after differs:\n--- expected\n%s\n--- actual\n%s" % (
                read(os.path.join(expected, "after")).decode(errors="replace"),
                after.decode(errors="replace")))
        want_status = read(os.path.join(expected, "status")).decode()
        if status != want_status:
            problems.append("exit status %s, expected %s" % (status.split(), want_status.split()))
        want_files = snapshot(os.path.join(expected, "files"))
        got_files = snapshot(run_dir)
        for rel in sorted(set(want_files) - set(got_files)):
            problems.append("missing file: " + rel)
        for rel in sorted(set(got_files) - set(want_files)):
            problems.append("unexpected file: " + rel)
        for rel in sorted(set(want_files) & set(got_files)):
            if rel.endswith(KEEP):
                continue
            a = os.path.join(expected, "files", rel)
            b = os.path.join(run_dir, rel)
            if os.path.islink(a) or os.path.islink(b):
                if not (os.path.islink(a) and os.path.islink(b)) or os.readlink(a) != os.readlink(b):
                    problems.append("link differs: %s" % rel)
                continue
            if not filecmp.cmp(a, b, shallow=False):
                problems.append("file differs: %s\n--- expected\n%r\n--- actual\n%r" % (
                    rel, read(a)[:2000], read(b)[:2000]))
        if problems:
            print("FAIL %s\n%s" % (os.path.basename(case), "\n".join(problems)))
            return 1
        print("ok", os.path.basename(case))
        return 0
    finally:
        for point in mounts_under(work):
            subprocess.run(["umount", "-l", point], check=False)
        if os.path.exists(run_dir):
            unlock(run_dir)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
