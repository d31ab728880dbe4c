#!/usr/bin/env python3
"""All see all on a LAN of N hosts, beside N bare Qt programs that exchange the same datagrams.

Builds the test bed's LAN (N network namespaces on one bridge, tests/lan/lanbed.py), each
host listing every other in its stored contacts, and starts on it, in turn and in the same
run: the floor (bench/hosts/floorpeer.cpp, built here -O2 against the same Qt: it asks
every contact and the subnet, answers every ask, nothing else) and each --program. For
each round it reports, as medians over --runs interleaved rounds:
  - the time from the first start and from the last start until every host has logged
    every other as on line (read from the hosts' log lines, stamped to the millisecond);
  - the UDP datagrams each host sent and received until then (its namespace's
    /proc/net/snmp);
  - the CPU each host had used by then (all its threads' run time, /proc/PID/task/*/schedstat)
    and its resident memory.
Needs root and iproute2. Every namespace and process is removed again.

  bench/bench_hosts.py --program build/bin/zovi-chat-testbed [--program OLD]...
                       [--hosts 50 --hosts 250] [--runs 3] [--keep]
"""
import argparse
import atexit
import datetime
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
import lanbed  # noqa: E402

ONLINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) .* - (user\d+) went online ---$")


def build_floor(out):
    os.makedirs(out, exist_ok=True)
    floor = os.path.join(out, "floorpeer")
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Network"],
                        capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["g++", "-O2", "-g", "-fPIC", "-std=c++17",
                    os.path.join(HERE, "hosts", "floorpeer.cpp"), "-o", floor] + qt, check=True)
    return floor


class Bed(lanbed.Lan):
    """The test bed's LAN, used for one round after another on the same namespaces."""

    def begin_round(self, name):
        self.dir = tempfile.mkdtemp(prefix="zovi-hosts-%s-" % name)
        self.procs = {}

    def start_floor(self, i, floor):
        self.seed(i)
        out = open(os.path.join(self.dir, "host%d.out" % i), "w")
        self.procs[i] = subprocess.Popen(
            ["ip", "netns", "exec", self.ns(i), floor, "--bind", self.ip(i), "--store", self.ini(i),
             "--log", self.log(i), "user%d" % i],
            stdout=out, stderr=subprocess.STDOUT, env=dict(os.environ, LC_ALL="C"))

    perf_host = None

    def start(self, i):
        if i != self.perf_host:
            return super().start(i)
        # The same start, under perf: a wrapper script in place of the program.
        real = self.program
        wrapper = os.path.join(self.dir, "perf%d.sh" % i)
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec perf record -q -F 1000 --call-graph dwarf,16384 -o %s -- %s \"$@\"\n" %
                    (os.path.join(self.dir, "perf%d.data" % i), real))
        os.chmod(wrapper, 0o755)
        self.program = wrapper
        try:
            super().start(i)
        finally:
            self.program = real

    def end_round(self):
        for p in self.procs.values():
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs.values():
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
        self.procs = {}


def stamp_seconds(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f").timestamp()


def cpu_seconds(pid):
    total = 0
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                total += int(f.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total / 1e9


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for l in f:
                if l.startswith("VmRSS:"):
                    return int(l.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return 0.0


def parse_snmp(text):
    """(UDP datagrams in, out, TCP connections opened, accepted) of a namespace's counters."""
    def row(proto, *names):
        rows = [l.split() for l in text.splitlines() if l.startswith(proto + ":")]
        head, vals = rows[0], rows[1]
        return [int(vals[head.index(n)]) for n in names]
    return tuple(row("Udp", "InDatagrams", "OutDatagrams") + row("Tcp", "ActiveOpens", "PassiveOpens"))


def net_counts(pid):
    """The counters of the process's namespace so far."""
    try:
        with open("/proc/%d/net/snmp" % pid) as f:
            return parse_snmp(f.read())
    except (FileNotFoundError, IndexError, ValueError):
        return 0, 0, 0, 0


def net_baseline(bed, i):
    """The namespace's counters before a round: the namespaces serve round after round."""
    try:
        return parse_snmp(lanbed.sh("ip", "netns", "exec", bed.ns(i), "cat", "/proc/net/snmp"))
    except (RuntimeError, IndexError, ValueError):
        return 0, 0, 0, 0


def run_round(bed, name, start, timeout):
    n = bed.n
    bed.begin_round(name)
    seen = {i: set() for i in range(1, n + 1)}
    complete = {}  # host -> stamp of the line that made its list whole
    before = {i: net_baseline(bed, i) for i in range(1, n + 1)}
    first = time.time()
    for i in range(1, n + 1):
        start(i)
    last = time.time()
    offsets = {i: 0 for i in range(1, n + 1)}
    end = time.monotonic() + timeout
    while len(complete) < n and time.monotonic() < end:
        for i in range(1, n + 1):
            if i in complete:
                continue
            try:
                with open(bed.log(i), encoding="utf-8", errors="replace") as f:
                    f.seek(offsets[i])
                    text = f.read()
            except FileNotFoundError:
                continue
            cut = text.rfind("\n") + 1
            offsets[i] += len(text[:cut].encode("utf-8"))
            for line in text[:cut].splitlines():
                m = ONLINE.match(line)
                if m and m.group(2) not in seen[i]:
                    seen[i].add(m.group(2))
                    if len(seen[i]) == n - 1:
                        complete[i] = stamp_seconds(m.group(1))
        time.sleep(0.02)
    pids = {i: p.pid for i, p in bed.procs.items()}
    cpu = [cpu_seconds(pid) for pid in pids.values()]
    rss = [rss_mb(pid) for pid in pids.values()]
    counts = []
    for i, pid in pids.items():
        got = net_counts(pid)
        counts.append([g - b for g, b in zip(got, before[i])])
    alive = sum(1 for p in bed.procs.values() if p.poll() is None)
    bed.end_round()
    if len(complete) < n:
        return {"failed": "%d of %d hosts saw all within %.0f s (%d running)" %
                          (len(complete), n, timeout, alive)}
    all_seen = max(complete.values())
    return {
        "first": all_seen - first,
        "last": all_seen - last,
        "spread": last - first,
        "cpu_ms": statistics.median(cpu) * 1000,
        "cpu_max_ms": max(cpu) * 1000,
        "rss": statistics.median(rss),
        "in": statistics.median(c[0] for c in counts),
        "out": statistics.median(c[1] for c in counts),
        # TLS connections (file-transfer registers, the link) made and taken per host.
        "tcp_out": statistics.median(c[2] for c in counts),
        "tcp_in": statistics.median(c[3] for c in counts),
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", action="append", default=[])
    ap.add_argument("--hosts", type=int, action="append")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--keep", action="store_true", help="keep each round's logs and stores")
    ap.add_argument("--perf", type=int, metavar="HOST",
                    help="record that host's copy of the program with perf (kept beside its log)")
    args = ap.parse_args()
    if os.geteuid() != 0 or not shutil.which("ip"):
        sys.exit("bench_hosts: needs root and iproute2")
    lanbed.remove_stale()
    floor = build_floor(os.path.join(tempfile.gettempdir(), "zovi-bench-hosts"))
    cases = [("floor", None)] + [(p, os.path.abspath(p)) for p in args.program]
    for n in args.hosts or [50]:
        bed = Bed(n, None, keep=args.keep)
        atexit.register(bed.close)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, lambda s, f: sys.exit(128 + s))
        bed.build()
        results = {name: [] for name, _ in cases}
        for r in range(args.runs):
            for name, program in cases:
                if program is None:
                    start = lambda i: bed.start_floor(i, floor)
                else:
                    bed.program = program
                    bed.perf_host = args.perf
                    start = bed.start
                got = run_round(bed, "floor" if program is None else "program", start,
                                args.timeout)
                results[name].append(got)
                print("bench_hosts: %d hosts, run %d, %s: %s" %
                      (n, r + 1, name, {k: round(v, 3) if isinstance(v, float) else v
                                        for k, v in got.items()}), flush=True)
                time.sleep(1.0)
        bed.close()
        med = {}
        for name, rows in results.items():
            ok = [x for x in rows if "failed" not in x]
            if ok:
                med[name] = {k: statistics.median(x[k] for x in ok) for k in ok[0]}
        base = med.get("floor")
        print("\n%d hosts, medians of %d runs:" % (n, args.runs))
        print("| what | all see all after first start | after last start | starts spread "
              "| datagrams in / out per host | connections made / taken per host "
              "| CPU per host (max) | memory |")
        print("|---|---|---|---|---|---|---|---|")
        for name, m in med.items():
            ratio = ""
            if base and name != "floor":
                ratio = " (%.2fx)" % (m["last"] / base["last"]) if base["last"] > 0 else ""
            first_ratio = " (%.2fx)" % (m["first"] / base["first"]) if base and name != "floor" \
                and base["first"] > 0 else ""
            print("| %s | %.2f s%s | %.2f s%s | %.2f s | %.0f / %.0f | %.0f / %.0f "
                  "| %.0f ms (%.0f) | %.1f MB |" %
                  (name, m["first"], first_ratio, m["last"], ratio, m["spread"], m["in"], m["out"],
                   m["tcp_out"], m["tcp_in"], m["cpu_ms"], m["cpu_max_ms"], m["rss"]), flush=True)


if __name__ == "__main__":
    main()
