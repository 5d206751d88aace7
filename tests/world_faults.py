#!/usr/bin/env python3
"""Helpers of world_faults_test.sh.

  folder DIR FILES MESSAGES
      A mail folder of FILES message files of MESSAGES plain messages each, every one indexed.
  watch PREFIX ACTION OUT ERR -- COMMAND...
      Runs COMMAND (standard output to OUT, error to ERR) and, as soon as it (or, when COMMAND is a
      tracer, the process it starts) holds a file open whose path starts with PREFIX, does ACTION:
      "signal:NAME" sends that signal; "truncate:FILE" stops the process, cuts FILE to a third of
      its size and lets it go on. Prints "<status> acted" or "<status> missed" (the command ended
      first), where <status> is the exit status, or "signal:NAME" when a signal ended it.
  watch-traced PREFIX ACTION OUT ERR -- TRACER... COMMAND...
      The same when COMMAND runs under a tracer (strace): the process watched and acted on is the
      tracer's child.
  watch-file PREFIX ACTION OUT ERR -- COMMAND...
      The same, acting as soon as a file whose path starts with PREFIX has something written in
      it (for a program whose open files its process does not show, as under Wine).
"""
import os
import signal
import subprocess
import sys
import time

BODY = "".join(f"Line {n} of a message body, long enough to keep a run busy for a while.\n" for n in range(24))


def make_folder(folder, files, messages):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Folder.idx"), "wb") as index:
        for f in range(files):
            stem = f"{f + 1:05d}"
            with open(os.path.join(folder, stem + ".bmf"), "wb") as out:
                for m in range(messages):
                    key = f"K{f}x{m}"
                    out.write((f"Date: Tue, 4 Feb 2020 18:15:00 +0900\nX-Becky-Status: 0,0,0,0,0,{key},0\n"
                               f"Subject: message {m}\n\n{BODY}.\n").encode())
                    fields = ["0", key, stem, f"Subject {f} {m}", "Taro <taro@example.jp>", "hanako@example.jp",
                              f"<{key}@example.jp>"] + [""] * 9 + ["us-ascii", "", "", ""]
                    index.write("\x01".join(fields).encode() + b"\n")


def exe_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def tracee_of(pid):
    """The child of the tracer `pid` that runs another program (a tracer also forks copies of
    itself, to learn what the system lets it do), or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and exe_of(int(entry)) not in (None, exe_of(pid)):
            return int(entry)
    return None


def holds_open(pid, prefix):
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for name in names:
        try:
            if os.readlink(f"/proc/{pid}/fd/{name}").startswith(prefix):
                return True
        except OSError:
            pass
    return False


def written(prefix):
    folder, start = os.path.split(prefix)
    try:
        names = [name for name in os.listdir(folder) if name.startswith(start)]
        return any(os.path.getsize(os.path.join(folder, name)) > 0 for name in names)
    except OSError:
        return False


def watch(prefix, action, out, err, command, traced=False, by_file=False):
    with open(out, "wb") as stdout, open(err, "wb") as stderr:
        process = subprocess.Popen(command, stdout=stdout, stderr=stderr)
    acted = False
    deadline = time.monotonic() + 120
    pid = None if traced else process.pid
    while not acted and process.poll() is None and time.monotonic() < deadline:
        if pid is None:
            pid = tracee_of(process.pid)
        if pid is None or not (written(prefix) if by_file else holds_open(pid, prefix)):
            continue
        kind, _, what = action.partition(":")
        if kind == "signal":
            os.kill(pid, getattr(signal, "SIG" + what))
        else:
            # Stopped while the file changes, so that the run meets the change at its next read.
            os.kill(pid, signal.SIGSTOP)
            os.truncate(what, os.path.getsize(what) // 3)
            os.kill(pid, signal.SIGCONT)
        acted = True
    try:
        status = process.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
        print("timeout", end=" ")
    shown = f"signal:{signal.Signals(-status).name[3:]}" if status < 0 else str(status)
    print(shown, "acted" if acted else "missed")


def main(args):
    if args[0] == "folder":
        make_folder(args[1], int(args[2]), int(args[3]))
    elif args[0] in ("watch", "watch-traced", "watch-file"):
        separator = args.index("--")
        prefix, action, out, err = args[1:separator]
        watch(prefix, action, out, err, args[separator + 1:], args[0] == "watch-traced", args[0] == "watch-file")
    else:
        sys.exit(f"unknown command {args[0]}")


if __name__ == "__main__":
    main(sys.argv[1:])
