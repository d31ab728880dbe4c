#!/usr/bin/env python3
"""How long a copy of the program stops answering while peers send it unusual traffic.

Each case starts a fresh copy of the test-bed program on 127.0.0.2 with its main window
and log pane shown (offscreen), then a probe at 127.0.0.3, a stored contact, asks
"?ONLINE" every 20 ms while the case runs and for a while after it. Printed per case: the
longest wait for an answer, the growth of resident memory, and the time to exit on SIGTERM.

  bench_stall.py --program build/bin/zovi-chat-testbed [--cases log,long,...] [--port N]
                 [--senders N] [--display :99] [--verbose]

Loopback only: every address is in 127.0.0.0/8.
"""
import argparse
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

COPY = "127.0.0.2"
PROBE = "127.0.0.3"


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def address(i):
    """Sender i's own loopback address, away from the copy and the probe."""
    return f"127.{10 + i // 60000}.{(i // 250) % 240}.{i % 250 + 1}"


class Copy:
    def __init__(self, program, port, display=None, contacts=0):
        self.dir = tempfile.TemporaryDirectory(prefix="zovi-stall-")
        root = self.dir.name
        os.makedirs(os.path.join(root, "cfg", "ZOVI-Chat"))
        with open(os.path.join(root, "cfg", "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
            f.write(f"[Settings]\nUDPPort={port}\n[Options]\nTipOTDay=0\n[Users]\nIP1={PROBE}\n"
                    "Ws1=ws-probe\nNn1=probe\n")
            # Stored contacts, off line, for the cases where known peers arrive.
            for i in range(contacts):
                k = i + 2
                f.write(f"IP{k}={address(i)}\nWs{k}=ws{i}\nNn{k}=user{i}\n")
            f.write(f"IP{contacts + 2}=255.255.255.255\n")
        self.fifo = os.path.join(root, "control")
        os.mkfifo(self.fifo)
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   ZOVI_TEST_CONTROL=self.fifo)
        if display:
            env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
        self.proc = subprocess.Popen(
            [program, "--bind", COPY, "--config-dir", os.path.join(root, "cfg"), "bench"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = os.open(self.fifo, os.O_WRONLY)

    def command(self, text):
        os.write(self.control, (text + "\n").encode())

    def stop(self):
        start = time.monotonic()
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=300)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        took = time.monotonic() - start
        os.close(self.control)
        self.dir.cleanup()
        return took


class Probe:
    """Asks and waits, one question at a time; the longest wait is the stall."""

    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind((PROBE, port))
        self.longest = 0.0
        self.running = False
        self.verbose = False

    def ask(self, timeout):
        """Seconds until the first answer; an ask the kernel dropped is asked again."""
        start = time.monotonic()
        while time.monotonic() - start < timeout:
            self.sock.sendto(f"?ONLINE {PROBE} ws-probe probe".encode(), (COPY, self.port))
            self.sock.settimeout(min(1.0, timeout))
            try:
                while True:
                    data, _ = self.sock.recvfrom(70000)
                    if data.startswith(b"!ONLINE"):
                        waited = time.monotonic() - start
                        self.drain()
                        return waited
            except socket.timeout:
                continue
        return None

    def drain(self):
        """Answers to the asks repeated during a stall arrive later; they are not new."""
        self.sock.settimeout(0)
        try:
            while True:
                self.sock.recvfrom(70000)
        except (BlockingIOError, socket.timeout):
            pass

    def wait_ready(self):
        for _ in range(200):
            if self.ask(0.1) is not None:
                return True
        return False

    def loop(self):
        while self.running:
            waited = self.ask(300)
            if waited is None:
                waited = 300.0
            self.longest = max(self.longest, waited)
            if self.verbose and waited > 0.05:
                print(f"  {time.monotonic() - self.began:7.2f} s: waited {waited * 1000:.0f} ms",
                      flush=True)
            time.sleep(0.02)

    def start(self):
        self.longest = 0.0
        self.began = time.monotonic()
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def finish(self, settle):
        time.sleep(settle)
        self.running = False
        self.thread.join()
        return self.longest


class Sender:
    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((PROBE, 0))

    def send(self, data, pace_every=50, pause=0.002):
        self.sock.sendto(data, (COPY, self.port))
        self.count = getattr(self, "count", 0) + 1
        if pace_every and self.count % pace_every == 0:
            time.sleep(pause)

    def from_address(self, addr, datagrams):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((addr, 0))
        for d in datagrams:
            s.sendto(d, (COPY, self.port))
        s.close()


def case_log(copy, send):
    for i in range(20000):
        send.send(f"log line {i}".encode(), pace_every=5, pause=0.001)
    for i in range(300):
        send.send(f"late line {i}".encode(), pace_every=0)
        time.sleep(0.002)


def case_long(copy, send):
    for _ in range(50):
        send.send(b"-" + b"a" * 60000, pace_every=0)
        time.sleep(0.005)


def case_emoticons(copy, send):
    for _ in range(20):
        send.send(b"-" + b":x" * 30000, pace_every=0)
        time.sleep(0.005)


def case_random(copy, send):
    rng = random.Random(1208)
    words = [b"!ONLINE", b"?ONLINE", b"!OFFLINE", b"!STATUS", b"!BUZZ", b"!TYPING",
             b"!LIVETYPE", b"!MOOD", b"!USER", b"?CONF", b"!CONF", b"-", b"+"]
    for i in range(1000):
        body = bytes(rng.randrange(256) for _ in range(rng.randrange(2000)))
        if i % 2:
            body = rng.choice(words) + (b" " if rng.randrange(2) else b"") + body
        send.send(body[:2000], pace_every=10)


def case_state(copy, send):
    for i in range(5000):
        a = address(i)
        send.from_address(a, [f"!ONLINE {a} ws{i} user{i}".encode()])
        if i % 50 == 49:
            time.sleep(0.002)
    time.sleep(1.0)
    copy.command("status 1")  # Busy: every on-line contact is told


def case_asks(copy, send):
    copy.command("status 1")  # Busy: every answer owes the state after it
    time.sleep(0.2)
    for i in range(5000):
        a = address(i % 1000)
        send.from_address(a, [f"?ONLINE {a} ws{i} user{i}".encode()])
        if i % 50 == 49:
            time.sleep(0.002)


def case_burst(copy, send):
    # A LAN that powers up at nine: 200 stored contacts come on line within one second,
    # each a line in the pop-up.
    time.sleep(1.5)  # after the start-up scan, when arrivals are announced
    for i in range(200):
        a = address(i)
        send.from_address(a, [f"!ONLINE {a} ws{i} user{i}".encode()])
        time.sleep(0.005)


SENDERS = 1000


def case_windows(copy, send):
    for i in range(SENDERS):
        a = address(i)
        send.from_address(a, [f"!ONLINE {a} ws{i} user{i}".encode(), b"-hi"])
        if i % 20 == 19:
            time.sleep(0.002)


CASES = {
    "log": case_log,
    "long": case_long,
    "emoticons": case_emoticons,
    "random": case_random,
    "state": case_state,
    "asks": case_asks,
    "burst": case_burst,
    "windows": case_windows,
}


def main():
    global SENDERS
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--port", type=int, default=47549)
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds of probing after a case's last datagram")
    ap.add_argument("--display", help="an X display to show the windows on, not offscreen")
    ap.add_argument("--verbose", action="store_true", help="print every wait over 50 ms")
    ap.add_argument("--senders", type=int, default=SENDERS,
                    help="how many senders open a window in the 'windows' case")
    args = ap.parse_args()
    SENDERS = args.senders
    print(f"{'case':<10} {'longest wait':>13} {'memory growth':>14} {'exit':>8}")
    for name in args.cases.split(","):
        copy = Copy(args.program, args.port, args.display, 200 if name == "burst" else 0)
        probe = Probe(args.port)
        probe.verbose = args.verbose
        try:
            if not probe.wait_ready():
                print(f"{name:<10} the copy did not answer", file=sys.stderr)
                return 1
            copy.command("show")
            copy.command("log on")
            time.sleep(0.5)
            before = resident_kb(copy.proc.pid)
            probe.start()
            CASES[name](copy, Sender(args.port))
            longest = probe.finish(args.settle)
            grown = resident_kb(copy.proc.pid) - before
        finally:
            probe.sock.close()
            took = copy.stop()
        print(f"{name:<10} {longest * 1000:>10.0f} ms {grown / 1024:>11.1f} MB {took:>6.2f} s",
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
