#!/usr/bin/env python3
"""Start-up time and memory of the program beside three Qt programs that it builds itself.

Starts, in turn, three floor programs (an empty QMainWindow; a main window of the same
kind as the program's: five menus, a combo box in the menu bar's corner, a tree of 20 rows
with icons, a text pane and a status bar; and that window in a program that also binds a
UDP port, listens on a local socket and opens an SQLite store, as any LAN messenger must),
the program with a fresh home folder (its first
window is the nickname prompt, compared with the empty window) and the program with a
nickname on the command line (its first window is the main window, compared with the
like-for-like one), each once to warm up and then --runs times, interleaved. Each figure is the median of:
the time from just before the process starts to the first top-level window that the X
server maps (MapNotify), and the resident memory 1.5 s later. Runs its own Xvfb; as
root it runs everything in a network namespace of its own with only loopback up, so
that no interface or host-name lookup can wait on the network.

  bench/bench_startup.py [--program build/bin/zovi-chat]... [--runs 5] [--no-netns]
                         [--trace]   (also prints the program's own start-up trace)
  (--program again adds another build, say the one before a change, to the same run)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import benchtools  # beside this script

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def build_tools(out):
    """The floor programs and the map watcher, built with the flags of a release build."""
    os.makedirs(out, exist_ok=True)
    source = os.path.join(HERE, "startup", "%s.cpp")
    widgets = benchtools.qt_flags("Widgets")
    floors = [
        benchtools.build_cpp(source % "floor", os.path.join(out, "floor"), widgets),
        benchtools.build_cpp(source % "likefloor", os.path.join(out, "likefloor"), widgets),
        benchtools.build_cpp(source % "likefloor", os.path.join(out, "netfloor"),
                             ["-DFLOOR_NET"] + benchtools.qt_flags("Widgets", "Network", "Sql")),
    ]
    watch = benchtools.build_c(os.path.join(HERE, "startup", "mapwatch.c"),
                               os.path.join(out, "mapwatch"))
    return floors, watch


def run_once(watch, display, argv, extra_env=None):
    home = tempfile.mkdtemp(prefix="zovi-start-")
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "ZOVI_"))}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    env.update(extra_env or {})
    try:
        r = subprocess.run([watch, "--rss-after", "1500", "--"] + argv, env=env,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            sys.exit("bench_startup: %s: %s" % (" ".join(argv), r.stderr.strip()))
        fields = dict(kv.split("=") for kv in r.stdout.split())
        return float(fields["map_ms"]), int(fields["rss_kb"]) / 1024.0, r.stderr
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", action="append")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--no-netns", action="store_true")
    ap.add_argument("--trace", action="store_true")
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    a.program = [os.path.abspath(p) for p in
                 (a.program or [os.path.join(ROOT, "build", "bin", "zovi-chat")])]
    if os.geteuid() == 0 and not a.no_netns and not a.inner and shutil.which("unshare"):
        inner = [sys.executable, os.path.abspath(__file__), "--inner", "--runs", str(a.runs)]
        for p in a.program:
            inner += ["--program", p]
        if a.trace:
            inner.append("--trace")
        cmd = "ip link set lo up && exec " + " ".join("'%s'" % x for x in inner)
        sys.exit(subprocess.call(["unshare", "--net", "--", "sh", "-c", cmd]))

    (floor, likefloor, netfloor), watch = build_tools(os.path.join(tempfile.gettempdir(), "zovi-bench-startup"))
    xvfb, _, display = benchtools.start_xvfb(range(90, 130), "1280x800", "bench_startup")
    try:
        empty = "an empty Qt 6 QMainWindow (floor 1)"
        alike = "a Qt 6 main window of the same kind (floor 2)"
        net = ("floor 2 that also binds its UDP port, listens on a local socket and opens an "
               "SQLite store (floor 3)")
        cases = [(empty, [floor]), (alike, [likefloor]), (net, [netfloor])]
        against = {}
        for i, p in enumerate(a.program):
            tag = "" if len(a.program) == 1 else " #%d" % (i + 1)
            if tag:
                print("#%d is %s" % (i + 1, p))
            cases += [("ZOVI-Chat, nickname prompt" + tag, [p]),
                      ("ZOVI-Chat with a nickname, main window" + tag, [p, "alice"])]
            against[cases[-2][0]] = empty
            against[cases[-1][0]] = alike
        for _, argv in cases:  # warm-up: page cache, font cache
            run_once(watch, display, argv)
        results = {name: ([], []) for name, _ in cases}
        for _ in range(a.runs):
            for name, argv in cases:
                ms, mb, _ = run_once(watch, display, argv)
                results[name][0].append(ms)
                results[name][1].append(mb)
        where = "in a network namespace with loopback only" if a.inner else "on the host network"
        print("start-up under Xvfb %s, %s, median of %d interleaved runs, fresh home each"
              % (display, where, a.runs))
        print("| program | first window mapped | resident memory 1.5 s later |")
        print("|---|---|---|")
        def median(name, i):
            return statistics.median(results[name][i])
        for name, _ in cases:
            ms, mb = median(name, 0), median(name, 1)
            if name not in against:
                print("| %s | %.1f ms | %.1f MB |" % (name, ms, mb))
                continue
            floor_no = 1 if against[name] == empty else 2
            extra = ""
            if floor_no == 2:
                extra = "; floor 3: %.2fx, %+.1f MB" % (ms / median(net, 0), mb - median(net, 1))
            print("| %s | %.1f ms (%.2fx floor %d; runs %.2f-%.2fx%s) | %.1f MB (floor %d %+.1f MB) |"
                  % (name, ms, ms / median(against[name], 0), floor_no,
                     min(a / b for a, b in zip(results[name][0], results[against[name]][0])),
                     max(a / b for a, b in zip(results[name][0], results[against[name]][0])),
                     extra, mb, floor_no, mb - median(against[name], 1)))
        sys.stdout.flush()
        if a.trace:
            for name, argv in cases[3:]:
                ms, _, err = run_once(watch, display, argv, {"ZOVI_STARTUP_TRACE": "1"})
                print("\ntrace of %s (mapped at %.2f ms):" % (name, ms))
                print("\n".join(l for l in err.splitlines() if l.startswith("startup:")))
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
