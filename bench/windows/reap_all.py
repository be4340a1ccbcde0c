#!/usr/bin/python3
"""Runs a command as a child subreaper and waits for every process it leaves behind, so that the CPU of
daemons it starts (Wine's wineserver, services.exe, explorer.exe ...) is counted and named: they are
reparented here instead of to init when their parent lets go of them.

Usage: reap_all.py OUT_FILE COMMAND [ARGS...]
  OUT_FILE  one line per process name: "name cpu_seconds count", then "total cpu_seconds count"
Exits with the command's exit code.
"""
import ctypes
import os
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def main():
    out_file, command = sys.argv[1], sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("reap_all: prctl(PR_SET_CHILD_SUBREAPER) failed")
    main_pid = subprocess.Popen(command).pid
    status = 0
    by_name = {}
    while True:
        try:
            # Named before it is reaped, while /proc still holds it.
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            break
        name = name_of(info.si_pid)
        _, wait_status, usage = os.wait4(info.si_pid, 0)
        if info.si_pid == main_pid:
            status = os.waitstatus_to_exitcode(wait_status)
        cpu, count = by_name.get(name, (0.0, 0))
        by_name[name] = (cpu + usage.ru_utime + usage.ru_stime, count + 1)
    with open(out_file, "w") as out:
        for name, (cpu, count) in sorted(by_name.items(), key=lambda item: -item[1][0]):
            out.write(f"{name} {cpu:.4f} {count}\n")
        out.write(f"total {sum(c for c, _ in by_name.values()):.4f} {sum(n for _, n in by_name.values())}\n")
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
