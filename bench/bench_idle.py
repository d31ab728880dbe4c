#!/usr/bin/env python3
"""What the program costs while nobody does anything, beside an empty Qt window.

Runs its own Xvfb with openbox (when installed), an empty Qt main window (the floor) and
each --program at once (the test-bed build: it takes commands on a control pipe), each with
50 stored contacts. 25 of them answer, from a fake peer in this script; the first one's
avatar head is "WEBCAM". Each copy then opens the private windows of 20 answering contacts,
the webcam one among them, types into them (LiveType goes out), closes them from the title
bar, makes the invitations window and refuses an invitation in it. After a settling pause
every process is left alone for --seconds, and then gets its figures, summed over all its
threads (those that lived through the pause): wake-ups a second (voluntary and involuntary
context switches), CPU ms a minute (schedstat) and the datagrams it sent meanwhile (as the
fake peer received them; in a namespace also the namespace's own UDP count).

As root everything runs in a network namespace of its own with only loopback up.

  bench/bench_idle.py [--program build/bin/zovi-chat-testbed]... [--seconds 120]
                      [--runs 1] [--threads] [--main-only] [--strace DIR] [--no-netns]
  (--program again adds another build, say the one before a change, to the same run;
   --threads prints each thread's share, by name; --main-only leaves out the windows;
   --strace writes each copy's system calls during the pause to DIR/copyN; the figures
   of such a run are not the program's own)
"""
import argparse
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import benchtools  # beside this script

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PORT = 5549
CONTACTS = 50
ANSWERING = 25
WINDOWS = 20
WEBCAM = 0  # the contact index whose avatar head is "WEBCAM"


def contact_ip(i):
    return "127.0.1.%d" % (i + 1)


def copy_ip(k):
    return "127.0.0.%d" % (2 + k)


def build_tools(out):
    os.makedirs(out, exist_ok=True)
    floor = benchtools.build_cpp(os.path.join(HERE, "startup", "floor.cpp"),
                                 os.path.join(out, "floor"), benchtools.qt_flags("Widgets"))
    wmclose = benchtools.build_c(os.path.join(HERE, "idle", "wmclose.c"),
                                 os.path.join(out, "wmclose"))
    return floor, wmclose


class FakePeers:
    """The contacts: one socket each; the first ANSWERING answer like a plain peer."""

    def __init__(self, port):
        self.port = port
        self.socks = {}
        self.received = {}  # source address -> datagrams
        self.sent = 0
        self.lock = threading.Lock()
        for i in range(CONTACTS):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            s.bind((contact_ip(i), port))
            self.socks[s.fileno()] = (i, s)
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def send(self, i, to, text):
        sock = next(s for j, s in self.socks.values() if j == i)
        sock.sendto(text if isinstance(text, bytes) else text.encode("latin-1"), to)
        with self.lock:
            self.sent += 1

    def answer(self, i, data, source):
        word = data.split(b" ", 1)[0]
        me = "%s ws%d user%d" % (contact_ip(i), i, i)
        if word == b"?ONLINE":
            self.send(i, source, "!ONLINE " + me)
        elif word == b"?AVATARHEAD":
            self.send(i, source, "!AVATARHEAD WEBCAM" if i == WEBCAM else "!AVATAROFF")
        elif word == b"?AVATARBODY" and i == WEBCAM:
            self.send(i, source, b"!AVATARBODY " + bytes(range(256)) * 29 + bytes(76))

    def loop(self):
        poller = select.poll()
        for fd in self.socks:
            poller.register(fd, select.POLLIN)
        while self.running:
            for fd, _ in poller.poll(200):
                i, s = self.socks[fd]
                try:
                    data, source = s.recvfrom(70000)
                except OSError:
                    continue
                with self.lock:
                    self.received[source[0]] = self.received.get(source[0], 0) + 1
                if i < ANSWERING:
                    self.answer(i, data, source)

    def counts(self):
        with self.lock:
            return dict(self.received), self.sent


def udp_out():
    """The namespace's UDP datagrams sent so far."""
    with open("/proc/net/snmp") as f:
        rows = [l.split() for l in f if l.startswith("Udp:")]
    return int(rows[1][rows[0].index("OutDatagrams")])


def sample(pid):
    """Per thread: name, context switches, ns on CPU."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            switches = 0
            with open("%s/%s/status" % (base, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")):
                        switches += int(line.split()[1])
            with open("%s/%s/schedstat" % (base, tid)) as f:
                ns = int(f.read().split()[0])
        except OSError:
            continue
        out[tid] = (name, switches, ns)
    return out


def difference(before, after, seconds):
    """Wake-ups a second, CPU ms a minute, per-thread lines, threads that came or went."""
    wakes = cpu = 0
    lines = []
    for tid, (name, sw, ns) in after.items():
        sw0, ns0 = (before[tid][1], before[tid][2]) if tid in before else (0, 0)
        wakes += sw - sw0
        cpu += ns - ns0
        lines.append((name, tid, (sw - sw0) / seconds, (ns - ns0) / 1e6 / seconds * 60))
    changed = len(set(before) ^ set(after))
    return wakes / seconds, cpu / 1e6 / seconds * 60, lines, changed


class Copy:
    def __init__(self, program, k, display, port):
        self.k = k
        self.ip = copy_ip(k)
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="zovi-idle-")
        cfg = os.path.join(self.dir, "cfg", "ZOVI-Chat")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "ZOVI-Chat.ini"), "w") as f:
            f.write("[Settings]\nUDPPort=%d\n[Options]\nTipOTDay=0\n[Users]\n" % port)
            for i in range(CONTACTS):
                f.write("IP%d=%s\nWs%d=ws%d\nNn%d=user%d\n" % (i + 1, contact_ip(i), i + 1, i,
                                                             i + 1, i))
            f.write("IP%d=255.255.255.255\n" % (CONTACTS + 1))
        self.fifo = os.path.join(self.dir, "control")
        os.mkfifo(self.fifo)
        runtime = os.path.join(self.dir, "run")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "ZOVI_"))}
        env.update(DISPLAY=display, HOME=self.dir, XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", ZOVI_TEST_CONTROL=self.fifo)
        self.proc = subprocess.Popen(
            [program, "--bind", self.ip, "--config-dir", os.path.join(self.dir, "cfg"),
             "idle%d" % k], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = os.open(self.fifo, os.O_WRONLY)

    def command(self, text):
        os.write(self.control, (text + "\n").encode())

    def contacts(self):
        path = os.path.join(self.dir, "contacts-%d" % time.monotonic_ns())
        self.command("contacts " + path)
        for _ in range(100):
            if os.path.exists(path):
                with open(path) as f:
                    rows = [l.split() for l in f]
                os.remove(path)
                return rows
            time.sleep(0.05)
        return []

    def windows(self, title):
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                            str(self.proc.pid), "--name", title],
                           capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=self.display))
        return r.stdout.split()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.control)
        shutil.rmtree(self.dir, ignore_errors=True)


def wait_for(pred, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if pred():
            return
        time.sleep(0.1)
    sys.exit("bench_idle: " + what)


def prepare(copy, peers, wmclose, main_only):
    """The session before the pause: chats opened and closed, the invitations window made."""
    answering = {contact_ip(i) for i in range(ANSWERING)}
    wait_for(lambda: sum(1 for r in copy.contacts() if r[0] in answering and r[1] == "green")
             == ANSWERING, 30, "the answering contacts did not show on line in %s" % copy.ip)
    if main_only:
        return
    for i in range(WINDOWS):
        copy.command("chat " + contact_ip(i))
    wait_for(lambda: len(copy.windows("Private Chat Window")) >= WINDOWS, 30,
             "the private windows did not open in %s" % copy.ip)
    copy.command("text intext typed while idle is measured later")
    time.sleep(3)  # LiveType goes out; the webcam picture is asked for a few times
    for _ in range(60):  # from the title bar, as a user closes them
        shown = copy.windows("Private Chat Window")
        if not shown:
            break
        subprocess.run([wmclose] + shown, env=dict(os.environ, DISPLAY=copy.display))
        time.sleep(0.5)
    else:
        sys.exit("bench_idle: the private windows did not close in %s" % copy.ip)
    copy.command("trigger mnushowinvitations")
    wait_for(lambda: copy.windows("Conference Invitations"), 30,
             "the invitations window did not open in %s" % copy.ip)
    peers.send(1, (copy.ip, PORT), "?CONF INVITE #1")
    time.sleep(1)
    copy.command("click ConfDenyAllbtn")


def run_once(programs, floor, wmclose, display, peers, seconds, settle, main_only,
             strace_dir):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_"))}
    runtime = tempfile.mkdtemp(prefix="zovi-idle-floor-")
    os.chmod(runtime, 0o700)
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    floor_proc = subprocess.Popen([floor], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    copies = []
    try:
        for k, p in enumerate(programs):
            copies.append(Copy(p, k, display, PORT))
        workers = [threading.Thread(target=prepare, args=(c, peers, wmclose, main_only))
                   for c in copies]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        time.sleep(settle)
        pids = [floor_proc.pid] + [c.proc.pid for c in copies]
        received0, sent0 = peers.counts()
        out0 = udp_out()
        tracers = []
        if strace_dir:  # each system call of the pause, per thread, to find who wakes
            for k, c in enumerate(copies):
                tracers.append(subprocess.Popen(
                    ["strace", "-f", "-tt", "-o", os.path.join(strace_dir, "copy%d" % (k + 1)),
                     "-p", str(c.proc.pid)], stderr=subprocess.DEVNULL))
            time.sleep(1)
        before = [sample(pid) for pid in pids]
        time.sleep(seconds)
        after = [sample(pid) for pid in pids]
        for t in tracers:
            t.terminate()
            t.wait()
        out1 = udp_out()
        received1, sent1 = peers.counts()
        for pid in pids:
            if not os.path.exists("/proc/%d" % pid):
                sys.exit("bench_idle: a process ended during the pause")
        figures = [difference(b, a, seconds) for b, a in zip(before, after)]
        datagrams = [0] + [received1.get(c.ip, 0) - received0.get(c.ip, 0) for c in copies]
        own = (out1 - out0) - (sent1 - sent0)  # all UDP sent here but the fake peer's
        return figures, datagrams, own
    finally:
        for c in copies:
            c.stop()
        floor_proc.terminate()
        floor_proc.wait()
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", action="append")
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--settle", type=float, default=5)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--threads", action="store_true")
    ap.add_argument("--main-only", action="store_true")
    ap.add_argument("--strace", metavar="DIR")
    ap.add_argument("--no-netns", action="store_true")
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    a.program = [os.path.abspath(p) for p in
                 (a.program or [os.path.join(ROOT, "build", "bin", "zovi-chat-testbed")])]
    if os.geteuid() == 0 and not a.no_netns and not a.inner and shutil.which("unshare"):
        inner = [sys.executable, os.path.abspath(__file__), "--inner", "--seconds",
                 str(a.seconds), "--settle", str(a.settle), "--runs", str(a.runs)]
        for p in a.program:
            inner += ["--program", p]
        for flag in ("threads", "main_only"):
            if getattr(a, flag):
                inner.append("--" + flag.replace("_", "-"))
        if a.strace:
            inner += ["--strace", os.path.abspath(a.strace)]
        cmd = "ip link set lo up && exec " + " ".join("'%s'" % x for x in inner)
        sys.exit(subprocess.call(["unshare", "--net", "--", "sh", "-c", cmd]))
    if not a.inner:
        # On the shared loopback other programs may hold the port; nothing to count by.
        print("bench_idle: not in a namespace of its own; the datagram count of others "
              "on this machine is mixed into the last column", file=sys.stderr)

    floor, wmclose = build_tools(os.path.join(tempfile.gettempdir(), "zovi-bench-idle"))
    xvfb, wm, display = benchtools.start_xvfb(range(140, 190), "1600x1000", "bench_idle",
                                              window_manager=True)
    peers = FakePeers(PORT)
    names = ["an empty Qt 6 QMainWindow (the floor)"]
    for i, p in enumerate(a.program):
        tag = "" if len(a.program) == 1 else " #%d" % (i + 1)
        if tag:
            print("#%d is %s" % (i + 1, p))
        names.append("ZOVI-Chat" + tag)
    results = [([], [], []) for _ in names]
    own_udp = []
    try:
        for run in range(a.runs):
            figures, datagrams, own = run_once(a.program, floor, wmclose, display, peers,
                                               a.seconds, a.settle, a.main_only,
                                               a.strace)
            own_udp.append(own)
            for r, (wakes, cpu, lines, _), d in zip(results, figures, datagrams):
                r[0].append(wakes)
                r[1].append(cpu)
                r[2].append(d)
            if a.threads:
                print("run %d, each thread (wake-ups/s, CPU ms/min):" % (run + 1))
                for name, (_, _, lines, changed) in zip(names, figures):
                    print("  %s%s" % (name, ", %d threads came or went" % changed
                                      if changed else ""))
                    for tname, tid, w, c in sorted(lines, key=lambda l: -l[2]):
                        print("    %-16s %7s %8.3f %8.3f" % (tname, tid, w, c))
    finally:
        peers.running = False
        if wm:
            wm.terminate()
            wm.wait()
        xvfb.terminate()
        xvfb.wait()
    where = "in a network namespace with loopback only" if a.inner else "on the host network"
    print("idle for %g s under Xvfb %s%s, %s, median of %d run(s)"
          % (a.seconds, display, " with openbox" if wm else "", where, a.runs))
    if a.main_only:
        print("%d contacts (%d answering), the main window only" % (CONTACTS, ANSWERING))
    else:
        print("%d contacts (%d answering, one with a webcam), %d private windows opened and "
              "closed, the invitations window made" % (CONTACTS, ANSWERING, WINDOWS))
    print("| process | wake-ups a second | CPU ms a minute | datagrams sent while idle |")
    print("|---|---|---|---|")
    for name, (w, c, d) in zip(names, results):
        print("| %s | %.3f | %.3f | %d |" % (name, statistics.median(w), statistics.median(c),
                                             statistics.median(d)))
    if a.inner:
        print("UDP datagrams sent in the namespace while idle, the fake peer's left out: %d"
              % statistics.median(own_udp))


if __name__ == "__main__":
    main()
