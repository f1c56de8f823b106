#!/usr/bin/env python3
"""Alternated whole-process runs of several user_cli binaries on the same inputs.

  bench/alternate.py RUNS ANSWERS_FILE 'ARGS' NAME=ENV:BINARY ...

Each round runs every binary once, in turn, so that a change of the machine's load falls on all
of them alike. Prints per binary the median wall time and the median CPU time (user + system of
the process and its threads), which stays meaningful on a loaded machine. ENV is a UC_THREADS
value ("-" for unset). The files named in ALT_CLEAN (space-separated) are removed before each
run, so that outputs never exist beforehand.
"""
import os, shlex, statistics, subprocess, sys, time

runs, answers, args = int(sys.argv[1]), sys.argv[2], shlex.split(sys.argv[3])
entries = []
for entry in sys.argv[4:]:
    name, rest = entry.split("=", 1)
    threads, binary = rest.split(":", 1)
    entries.append((name, threads, binary))
wall = {e[0]: [] for e in entries}
cpu = {e[0]: [] for e in entries}
for r in range(runs + 1):
    for name, threads, binary in entries:
        env = dict(os.environ)
        env.pop("UC_THREADS", None)
        if threads != "-":
            env["UC_THREADS"] = threads
        for f in os.environ.get("ALT_CLEAN", "").split():
            if os.path.exists(f):
                os.remove(f)
        with open(answers, "rb") as stdin:
            t0 = time.perf_counter()
            p = subprocess.Popen([binary] + args, stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=env)
            _, status, usage = os.wait4(p.pid, 0)
            t1 = time.perf_counter()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{name} failed")
        if r == 0:
            continue  # warm-up round
        wall[name].append(t1 - t0)
        cpu[name].append(usage.ru_utime + usage.ru_stime)
for name, _, _ in entries:
    print(f"{name:<24} wall median {statistics.median(wall[name]) * 1000:7.1f} ms (min "
          f"{min(wall[name]) * 1000:7.1f})   cpu median {statistics.median(cpu[name]) * 1000:7.1f} ms")
