#!/usr/bin/env python3
"""A LAN on one machine: N network namespaces on one bridge, one real copy of the
program in each, driven and watched from outside. Needs root and iproute2.

Everything made here (namespaces, links, processes, files) is removed again, also when a
check fails or the run is interrupted. Traffic stays inside the namespaces: the subnet
exists nowhere else and the namespaces have no route out.
"""
import argparse
import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import pid_alive, sh  # noqa: E402

SKIP = 77
SUBNET = "10.250.0"
PREFIX = "zl"
PORT = 5549
PLAIN_PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plainpeer.py")


def remove_stale():
    """Namespaces left by a run that was killed outright (its pid is in the name)."""
    for line in sh("ip", "netns", "list", check=False).splitlines():
        name = line.split()[0] if line.strip() else ""
        m = re.match(r"^%s(\d+)[hn]" % PREFIX, name)
        if m and not pid_alive(int(m.group(1))):
            sh("ip", "netns", "del", name, check=False)


class Lan:
    def __init__(self, hosts, program, keep=False):
        self.n = hosts
        self.program = program
        self.tag = "%s%d" % (PREFIX, os.getpid())
        self.hub = self.tag + "h"
        self.made = []
        self.procs = {}
        self.dir = tempfile.mkdtemp(prefix="zovi-lan-")
        self.keep = keep
        self.closed = False
        # Whom each host lists at start, when not everybody else.
        self.lists = {}

    # --- network
    def ns(self, i):
        return "%sn%d" % (self.tag, i)

    def ip(self, i):
        return "%s.%d" % (SUBNET, i + 1)

    def build(self):
        sh("ip", "netns", "add", self.hub)
        self.made.append(self.hub)
        sh("ip", "-n", self.hub, "link", "set", "lo", "up")
        sh("ip", "-n", self.hub, "link", "add", "br0", "type", "bridge")
        sh("ip", "-n", self.hub, "link", "set", "br0", "up")
        for i in range(1, self.n + 1):
            ns = self.ns(i)
            sh("ip", "netns", "add", ns)
            self.made.append(ns)
            sh("ip", "-n", ns, "link", "set", "lo", "up")
            sh("ip", "link", "add", "eth0", "netns", ns, "type", "veth",
               "peer", "name", "p%d" % i, "netns", self.hub)
            sh("ip", "-n", ns, "addr", "add", self.ip(i) + "/24", "brd", "+", "dev", "eth0")
            sh("ip", "-n", ns, "link", "set", "eth0", "up")
            sh("ip", "-n", self.hub, "link", "set", "p%d" % i, "master", "br0")
            sh("ip", "-n", self.hub, "link", "set", "p%d" % i, "up")

    def drop_packets(self, i, percent):
        """Loses that share of the packets in and out of host i."""
        rules = ("table inet lossy {\n"
                 " chain in { type filter hook input priority 0; numgen random mod 100 < %d drop; }\n"
                 " chain out { type filter hook output priority 0; numgen random mod 100 < %d drop; }\n"
                 "}\n") % (percent, percent)
        path = os.path.join(self.dir, "lossy.nft")
        with open(path, "w") as f:
            f.write(rules)
        sh("ip", "netns", "exec", self.ns(i), "nft", "-f", path)

    # --- copies of the program
    def home(self, i):
        return os.path.join(self.dir, "host%d" % i)

    def log(self, i):
        return os.path.join(self.dir, "host%d.log" % i)

    def fifo(self, i):
        return os.path.join(self.dir, "host%d.ctl" % i)

    def ini(self, i):
        return os.path.join(self.home(i), "ZOVI-Chat", "ZOVI-Chat.ini")

    def seed(self, i):
        os.makedirs(os.path.dirname(self.ini(i)), exist_ok=True)
        rows = self.lists.get(i, [j for j in range(1, self.n + 1) if j != i])
        with open(self.ini(i), "w") as f:
            f.write("[Users]\n")
            for k, j in enumerate(rows, 1):
                f.write("IP%d=%s\nWs%d=host%d\nNn%d=user%d\n" % (k, self.ip(j), k, j, k, j))
            f.write("IP%d=255.255.255.255\n" % (len(rows) + 1))

    def start(self, i):
        self.seed(i)
        os.mkfifo(self.fifo(i))
        runtime = os.path.join(self.dir, "run%d" % i)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   ZOVI_TEST_CONTROL=self.fifo(i), ZOVI_STARTUP_TRACE="1", LC_ALL="C")
        env.pop("DISPLAY", None)
        env.pop("LANGUAGE", None)  # English lines, whatever the tester's language
        out = open(os.path.join(self.dir, "host%d.out" % i), "w")
        # Each host under the workstation name the others store for it, as on a real LAN:
        # a name that differs is a rename, which a copy checks over the secure link. Every
        # step execs the next, so the pid is the copy's.
        self.procs[i] = subprocess.Popen(
            ["ip", "netns", "exec", self.ns(i), "unshare", "--uts", "sh", "-c",
             'hostname "$0" && exec "$@"', "host%d" % i,
             self.program, "--bind", self.ip(i),
             "--config-dir", self.home(i), "--log-file", self.log(i), "user%d" % i],
            env=env, stdout=out, stderr=subprocess.STDOUT)

    def start_plain(self, i):
        """The test bed's own plain peer on host i, in place of a copy of the program."""
        os.mkfifo(self.fifo(i))
        out = open(os.path.join(self.dir, "host%d.out" % i), "w")
        self.procs[i] = subprocess.Popen(
            ["ip", "netns", "exec", self.ns(i), sys.executable, PLAIN_PEER, "--ip", self.ip(i),
             "--nick", "user%d" % i, "--control", self.fifo(i), "--log", self.log(i)],
            stdout=out, stderr=subprocess.STDOUT)

    def count_datagrams(self, i):
        """Counts the datagrams of the port in and out of host i from now on."""
        rules = ("table inet zovicount {\n"
                 " chain in { type filter hook input priority 0; udp dport %d counter; }\n"
                 " chain out { type filter hook output priority 0; udp dport %d counter; }\n"
                 "}\n") % (PORT, PORT)
        path = os.path.join(self.dir, "count.nft")
        with open(path, "w") as f:
            f.write(rules)
        sh("ip", "netns", "exec", self.ns(i), "nft", "-f", path)

    def datagrams(self, i):
        """(in, out) counted on host i."""
        text = sh("ip", "netns", "exec", self.ns(i), "nft", "list", "table", "inet", "zovicount",
                  check=False)
        got = [int(n) for n in re.findall(r"counter packets (\d+)", text)]
        return tuple(got) if len(got) == 2 else (0, 0)

    def control(self, i, command):
        fd = os.open(self.fifo(i), os.O_WRONLY | os.O_NONBLOCK)
        try:
            os.write(fd, (command + "\n").encode())
        finally:
            os.close(fd)

    def stop(self, i, sig=signal.SIGTERM, timeout=10):
        p = self.procs[i]
        p.send_signal(sig)
        try:
            return p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return None

    def lines(self, i):
        try:
            with open(self.log(i), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def alive(self):
        return [i for i, p in self.procs.items() if p.poll() is None]

    def close(self):
        if self.closed:
            return
        self.closed = True
        for p in self.procs.values():
            if p.poll() is None:
                p.kill()
        for p in self.procs.values():
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                pass
        for name in reversed(self.made):
            sh("ip", "netns", "del", name, check=False)
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


# Instrumented builds run several times slower; their runs may wait this many times longer.
SLACK = max(1.0, float(os.environ.get("ZOVI_LANBED_SLACK", "1") or 1))


def wait_until(pred, seconds, step=0.05):
    end = time.monotonic() + seconds * SLACK
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(step)
    return pred()


def online_from(lan, i):
    seen = set()
    for l in lan.lines(i):
        m = re.search(r" - (user\d+) went online ---$", l)
        if m:
            seen.add(m.group(1))
    return seen


def offline_from(lan, i):
    seen = set()
    for l in lan.lines(i):
        m = re.search(r" - (user\d+) has gone offline ---$", l)
        if m:
            seen.add(m.group(1))
    return seen


class Failed(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failed(what)


# ------------------------------------------------------------------ scenarios

def scenario_presence(lan, figures):
    n = lan.n
    t0 = time.monotonic()
    for i in range(1, n + 1):
        lan.start(i)
    last_start = time.monotonic()
    everyone = lambda: all(len(online_from(lan, i)) == n - 1 for i in range(1, n + 1))
    ok = wait_until(everyone, 3.0)
    figures["start_all_s"] = round(last_start - t0, 2)
    figures["all_online_after_last_start_s"] = round(time.monotonic() - last_start, 2)
    missing = {i: n - 1 - len(online_from(lan, i)) for i in range(1, n + 1)}
    lan.suspects = [i for i, v in missing.items() if v > 1]
    expect(ok, "not every copy saw %d contacts online within 3 s: missing %s" %
           (n - 1, {k: v for k, v in missing.items() if v}))

    stopped = list(range(1, min(10, n - 1) + 1))
    t1 = time.monotonic()
    for i in stopped:
        rc = lan.stop(i)
        expect(rc == 0, "copy %d ended with %r after SIGTERM" % (i, rc))
    names = {"user%d" % i for i in stopped}
    rest = [i for i in range(1, n + 1) if i not in stopped]
    ok = wait_until(lambda: all(names <= offline_from(lan, i) for i in rest), 5.0)
    figures["goodbyes_seen_s"] = round(time.monotonic() - t1, 2)
    expect(ok, "not every remaining copy logged the goodbyes")
    for i in stopped:
        with open(lan.ini(i)) as f:
            ini = f.read()
        rows = re.findall(r"^IP(\d+)=(.*)$", ini, re.M)
        addresses = [a for _, a in sorted(rows, key=lambda r: int(r[0]))]
        expect(len(addresses) == n and addresses[-1] == "255.255.255.255"
               and len(set(addresses[:-1])) == n - 1,
               "store of copy %d does not hold %d rows and the end marker" % (i, n - 1))


def scenario_states(lan, figures):
    n = lan.n
    for i in range(1, n + 1):
        lan.start(i)
    expect(wait_until(lambda: all(len(online_from(lan, i)) == n - 1
                                  for i in range(1, n + 1)), 5.0),
           "the copies did not all meet")
    lan.control(1, "status 1")  # Busy
    busy = lambda i: any(re.search(r" - user1 changed his state to 'BUSY'  ---$", l)
                         for l in lan.lines(i))
    expect(wait_until(lambda: all(busy(i) for i in range(2, n + 1)), 3.0),
           "not every copy logged user1 as BUSY")
    lan.control(1, "status 3")  # Invisible
    expect(wait_until(lambda: all("user1" in offline_from(lan, i) for i in range(2, n + 1)),
                      3.0), "not every copy logged user1 as gone")
    for i in range(2, n + 1):
        ls = lan.lines(i)
        b = next(k for k, l in enumerate(ls) if "user1 changed his state to 'BUSY'" in l)
        o = next(k for k, l in enumerate(ls) if "user1 has gone offline" in l)
        expect(b < o, "copy %d logged the departure before the state" % i)
    # Back to Online: everybody is asked again and sees user1 arrive.
    before = {i: len([l for l in lan.lines(i) if "user1 went online" in l]) for i in range(2, n + 1)}
    lan.control(1, "status 0")
    expect(wait_until(lambda: all(len([l for l in lan.lines(i) if "user1 went online" in l]) > before[i]
                                  for i in range(2, n + 1)), 3.0),
           "leaving Invisible did not announce user1 again")
    figures["states_hosts"] = n


def scenario_lossy(lan, figures):
    n = lan.n
    for i in range(1, n + 1):
        lan.start(i)
    expect(wait_until(lambda: all(len(online_from(lan, i)) == n - 1
                                  for i in range(1, n + 1)), 5.0),
           "the copies did not all meet before the loss")
    time.sleep(1.2)  # Rescan is off until the first scan has ended
    lan.drop_packets(1, 30)
    reached = []
    for _ in range(10):
        mark = len(lan.lines(1))
        lan.control(1, "rescan")
        time.sleep(1.3)  # the scan timer ends a scan after one second
        got = set()
        for l in lan.lines(1)[mark:]:
            m = re.search(r" - (user\d+) went online ---$", l)
            if m:
                got.add(m.group(1))
        reached.append(len(got))
    expect(len(lan.alive()) == n, "a copy ended during the loss: %s" %
           sorted(set(range(1, n + 1)) - set(lan.alive())))
    figures["lossy_contacts"] = n - 1
    figures["lossy_reached_per_scan"] = reached
    figures["lossy_reached_mean"] = round(sum(reached) / len(reached), 1)


def transcripts(lan, hosts, seconds=2.0):
    """The conference transcript of each of those hosts, asked of all at once; None for a
    host without a conference window (it writes nothing then)."""
    paths = {}
    for i in hosts:
        paths[i] = os.path.join(lan.dir, "dump%d-%d.txt" % (i, time.monotonic_ns()))
        lan.control(i, "dump frmConference %s" % paths[i])
    wait_until(lambda: all(os.path.exists(p) for p in paths.values()), seconds)
    got = {}
    for i, path in paths.items():
        try:
            with open(path, encoding="utf-8") as f:
                got[i] = f.read()
            os.remove(path)
        except FileNotFoundError:
            got[i] = None
    return got


def scenario_conference(lan, figures):
    n = lan.n
    guests = list(range(2, n + 1))
    per_guest = 3
    for i in range(1, n + 1):
        lan.start(i)
    expect(wait_until(lambda: all(len(online_from(lan, i)) == n - 1
                                  for i in range(1, n + 1)), 5.0),
           "the copies did not all meet")
    lan.control(1, "trigger mnuCreateNewConf")
    expect(wait_until(lambda: transcripts(lan, [1])[1] is not None, 5.0),
           "no conference window on the host")
    t0 = time.monotonic()
    for i in guests:
        lan.control(1, "invite 1 %s" % lan.ip(i))
    waiting = set(guests)

    def agreed():
        for i in waiting:
            lan.control(i, "select ListView1 0")
            lan.control(i, "click ConfAgreebtn")
        for i, t in transcripts(lan, waiting, 0.3).items():
            if t is not None:
                waiting.discard(i)
        return not waiting
    expect(wait_until(agreed, 20.0, 0.2), "guests %s did not join" % sorted(waiting))
    joins = ["--- user%d joined the conference" % i for i in guests]
    host = lambda: transcripts(lan, [1])[1] or ""
    expect(wait_until(lambda: all(j in host() for j in joins), 5.0, 0.2),
           "the host did not show every join")
    figures["conference_all_joined_s"] = round(time.monotonic() - t0, 2)

    # Sent in turns, a little apart: the host relays each line to every other guest at once.
    t1 = time.monotonic()
    for k in range(per_guest):
        for i in guests:
            lan.control(i, "text intext line %d from user%d" % (k, i))
            lan.control(i, "click sendbtn")
            time.sleep(0.01)
    figures["conference_sending_s"] = round(time.monotonic() - t1, 2)
    t1 = time.monotonic()
    lines = ["user%d> line %d from user%d" % (i, k, i) for k in range(per_guest) for i in guests]
    shown = {}

    def everywhere():
        shown.update(transcripts(lan, guests))
        return all(t is not None and all(l in t for l in lines) for t in shown.values())
    ok = wait_until(everywhere, 20.0, 0.2)
    figures["conference_lines_relayed"] = len(lines)
    figures["conference_all_shown_after_last_s"] = round(time.monotonic() - t1, 2)
    short = {i: sum(l not in (t or "") for l in lines) for i, t in shown.items()}
    expect(ok, "lines missing per guest: %s" % {i: c for i, c in short.items() if c})

    # A guest's own lines are echoed at once, so only the others' lines keep the host's order.
    order = lambda t, who: [l for l in t.splitlines() if l.split(">")[0] in who]
    relayed = host()
    for i in guests:
        others = {"user%d" % j for j in guests if j != i}
        expect(order(shown[i], others) == order(relayed, others),
               "user%d shows the lines in another order than the host" % i)

    t2 = time.monotonic()
    rc = lan.stop(1)
    expect(rc == 0, "the host ended with %r" % rc)
    end = "--- This conference is terminated."
    ended = {}

    def reached():
        ended.update(transcripts(lan, guests))
        return all(end in (t or "") for t in ended.values())
    ok = wait_until(reached, 10.0, 0.2)
    figures["conference_end_reached_s"] = round(time.monotonic() - t2, 2)
    expect(ok, "the end did not reach guests %s" %
           sorted(i for i, t in ended.items() if end not in (t or "")))


def contacts_of(lan, i):
    """Address -> (icon, nickname) of host i's contact list, as the copy shows it; None
    while the copy does not answer yet."""
    path = os.path.join(lan.dir, "contacts%d-%d.txt" % (i, time.monotonic_ns()))
    try:
        lan.control(i, "contacts " + path)
    except OSError:
        return None  # not reading its pipe yet
    if not wait_until(lambda: os.path.exists(path), 3.0):
        return None
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) == 3:
                rows[parts[0]] = (parts[1], parts[2])
    os.remove(path)
    return rows


def scenario_scan(lan, figures):
    # The run: host 1 knows nobody, host 2 lists host 1, host 3 knows nobody, and
    # host 1 starts last. Its start asks the subnet, so it meets both without a scan; then
    # it scans the broadcast address through the dialog, and host 2 presses Rescan.
    lan.lists = {1: [], 2: [1], 3: []}
    lan.start(2)
    lan.start(3)
    time.sleep(1.5)
    t = time.monotonic()
    lan.start(1)
    icon = lambda i, j: (contacts_of(lan, i) or {}).get(lan.ip(j), ("",))[0]
    green = lambda: all(icon(i, j) == "green" for i in (1, 2, 3) for j in (1, 2, 3) if i != j)
    ok = wait_until(green, 5.0)
    figures["met_after_start_s"] = round(time.monotonic() - t, 2)
    expect(ok, "the copies did not all meet after host 1 started: %s" %
           {i: contacts_of(lan, i) for i in (1, 2, 3)})
    broadcast = "%s.255" % SUBNET
    lan.control(1, "trigger mnuNetworkscan")
    lan.control(1, "text Text1 " + broadcast)
    lan.control(1, "click Command1")
    time.sleep(1.2 * SLACK)  # the first scan of host 2 has ended: Rescan is on again
    lan.control(2, "rescan")
    time.sleep(1.5 * SLACK)  # its scan timer has run out
    expect(green(), "a scan or a rescan left a running copy off line: %s" %
           {i: contacts_of(lan, i) for i in (1, 2, 3)})
    rows = contacts_of(lan, 1) or {}
    expect(lan.ip(1) not in rows, "the scanner's own ask came back as a contact")
    expect(len(lan.alive()) == 3, "a copy ended during the scan")
    figures["scanner_contacts"] = sorted(rows)


def contacts_of_all(lan, hosts, seconds=3.0):
    """Address -> icon of each host's list, asked of all at once; a host that did not
    answer in time (or is not reading its pipe yet) is missing."""
    paths = {}
    for i in hosts:
        path = os.path.join(lan.dir, "contacts%d-%d.txt" % (i, time.monotonic_ns()))
        try:
            lan.control(i, "contacts " + path)
            paths[i] = path
        except OSError:
            pass
    wait_until(lambda: all(os.path.exists(p) for p in paths.values()), seconds, 0.02)
    got = {}
    for i, path in paths.items():
        try:
            with open(path, encoding="utf-8") as f:
                got[i] = {l.split(" ", 2)[0]: l.split(" ", 2)[1] for l in f if l.count(" ") >= 2}
            os.remove(path)
        except FileNotFoundError:
            pass
    return got


def scenario_converge(lan, figures):
    """Fresh copies that know nobody, a fifth of them plain peers, each scanning the
    broadcast address once at a random moment of the first 5 s, as users who start the
    program one after another and press Scan: how long until every one lists every other
    green. The plain peers run from the outset (two of them meet only when both run before
    either scans); each copy of ours starts at its moment and scans as soon as it is up."""
    import random
    n = lan.n
    rng = random.Random(int(os.environ.get("ZOVI_LANBED_SEED", "0")) or None)
    hosts = list(range(1, n + 1))
    plain = set(rng.sample(hosts, n // 5))
    lan.lists = {i: [] for i in hosts}
    for i in hosts:
        lan.count_datagrams(i)
    for i in sorted(plain):
        lan.start_plain(i)
    expect(wait_until(lambda: len(contacts_of_all(lan, plain, 1.0)) == len(plain), 10.0),
           "the plain peers did not start")
    due = sorted((rng.uniform(0, 5.0), i) for i in hosts)
    broadcast = "%s.255" % SUBNET
    started = set(plain)
    scanned = {}
    everyone = {lan.ip(i) for i in hosts}
    lists = {}

    def missing():
        return {i: sorted(everyone - {lan.ip(i)} - {a for a, icon in rows.items()
                                                        if icon == "green"})
                for i, rows in lists.items()}

    t0 = time.monotonic()
    # Watched for longer than the deadline, so that a slow run still says how slow.
    converged = None
    while time.monotonic() < t0 + 30.0 * SLACK:
        now = time.monotonic() - t0
        for at, i in due:
            if at > now or i in scanned:
                continue
            if i not in started:
                lan.start(i)
                started.add(i)
            try:
                lan.control(i, "scan " + broadcast)
                scanned[i] = now
            except OSError:
                pass  # not up yet: it scans as soon as it reads its pipe
        if len(scanned) == n:
            lists.update(contacts_of_all(lan, hosts, 1.0))
            if len(lists) == n and not any(missing().values()):
                converged = time.monotonic() - t0
                break
        time.sleep(0.02 if len(scanned) < n else 0.1)
    counts = {i: lan.datagrams(i) for i in hosts}
    figures["plain_peers"] = len(plain)
    figures["last_scan_s"] = round(max(scanned.values() or [0]), 2)
    figures["converged_s"] = round(converged, 2) if converged is not None else None
    ours = [c for i, c in counts.items() if i not in plain]
    figures["datagrams_in_per_copy"] = round(sum(c[0] for c in ours) / max(1, len(ours)), 1)
    figures["datagrams_out_per_copy"] = round(sum(c[1] for c in ours) / max(1, len(ours)), 1)
    figures["datagrams_out_max"] = max(c[1] for c in ours) if ours else 0
    figures["plain_datagrams_out_per_peer"] = round(
        sum(counts[i][1] for i in plain) / max(1, len(plain)), 1)
    short = {i: m for i, m in missing().items() if m}
    lan.suspects = sorted(short)[:3]
    expect(len(scanned) == n, "copies %s never scanned" % sorted(set(hosts) - set(scanned)))
    expect(converged is not None and converged <= 10.0 * SLACK,
           "not every copy listed all %d others green within %.0f s: %d lists short, e.g. %s" %
           (n - 1, 10.0 * SLACK, len(short),
            {("plain %d" if i in plain else "copy %d") % i: len(m) for i, m in
             list(short.items())[:6]}))
    # Nothing we sent made a plain peer write a diagnostic line.
    for i in plain:
        bad = [l for l in lan.lines(i) if "unsupported command" in l or "garbage received" in l]
        expect(not bad, "plain peer %d logged %s" % (i, bad[:3]))
    expect(len(lan.alive()) == n, "a copy ended during the run")


SCENARIOS = {
    "presence": (scenario_presence, 50),
    "states": (scenario_states, 10),
    "lossy": (scenario_lossy, 10),
    "scan": (scenario_scan, 3),
    "converge": (scenario_converge, 50),
    "conference": (scenario_conference, 31),
}


def describe(lan):
    """What the copies that fell behind were doing: their output and their threads."""
    for i in getattr(lan, "suspects", [])[:3]:
        p = lan.procs.get(i)
        if p is None:
            continue
        try:
            with open(os.path.join(lan.dir, "host%d.out" % i), errors="replace") as f:
                out = f.read()[-2000:]
        except OSError:
            out = ""
        print("lanbed: copy %d (%s), its output:\n%s" %
              (i, "running" if p.poll() is None else "ended %r" % p.returncode, out), flush=True)
        # Datagrams waiting unread, or dropped for want of room.
        print(sh("ip", "netns", "exec", lan.ns(i), "ss", "-uanm", check=False), flush=True)
        with open("/proc/%d/net/snmp" % p.pid) if p.poll() is None else open(os.devnull) as f:
            print("".join(l for l in f if l.startswith("Udp:")), flush=True)
        if p.poll() is None and shutil.which("gdb"):
            r = subprocess.run(["gdb", "-p", str(p.pid), "-batch", "-nx",
                                "-ex", "thread apply all bt 25"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               timeout=60)
            print("\n".join(l for l in r.stdout.splitlines()
                            if l.startswith(("#", "Thread"))), flush=True)


def run_scenario(name, args):
    """Runs one scenario on a LAN of its own: its status line, and whether a copy crashed."""
    fn, hosts = SCENARIOS[name]
    lan = Lan(args.hosts or hosts, os.path.abspath(args.program), keep=args.keep)
    atexit.register(lan.close)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda s, f: sys.exit(128 + s))
    figures = {"hosts": lan.n}
    t = time.monotonic()
    crashed = []
    try:
        lan.build()
        fn(lan, figures)
        status = "ok"
    except Failed as e:
        status = "FAILED: %s" % e
        describe(lan)
    finally:
        figures["run_s"] = round(time.monotonic() - t, 1)
        crashed = [i for i, p in lan.procs.items()
                   if p.poll() is not None and p.returncode not in (0, -signal.SIGKILL)]
        if crashed:
            status = "FAILED: copies %s ended with an error" % crashed
        if lan.keep:
            print("lanbed: kept %s" % lan.dir)
        lan.close()
    print("lanbed: %-9s %s %s" % (name, status, figures), flush=True)
    return status, crashed


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--scenario", choices=sorted(SCENARIOS), action="append")
    ap.add_argument("--hosts", type=int, help="override the scenario's host count")
    ap.add_argument("--keep", action="store_true", help="keep the logs and stores")
    args = ap.parse_args()

    if os.geteuid() != 0 or not shutil.which("ip"):
        print("lanbed: needs root and iproute2; skipped")
        return SKIP
    remove_stale()
    failures = 0
    default = ["presence", "states", "lossy", "scan", "converge", "conference"]
    # A run may narrow the default, as the sanitizer build does for its slow copies.
    chosen = os.environ.get("ZOVI_LANBED_SCENARIOS")
    if chosen:
        default = [c for c in chosen.split(",") if c in SCENARIOS]
    for name in args.scenario or default:
        # A scenario whose expectation timed out runs once more on a fresh LAN: a burst of
        # 50 starts on a busy machine can miss a deadline now and then. Both tries are
        # printed; a copy that ended with an error is never given a second try.
        for attempt in (1, 2):
            status, crashed = run_scenario(name, args)
            if status == "ok" or crashed or attempt == 2:
                break
            print("lanbed: %-9s trying once more on a fresh LAN" % name, flush=True)
        if status != "ok":
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
