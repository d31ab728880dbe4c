#!/usr/bin/env python3
"""How long a copy of the program stops answering while peers send it unusual traffic.

Each case starts a fresh copy of the test-bed program (127.0.0.2 unless --copy) with its
main window and log pane shown (offscreen), then a probe (127.0.0.3 unless --probe), a
stored contact, asks "?ONLINE" every 20 ms while the case runs and for a while after it.
Printed per case: the longest wait for an answer, the growth of resident memory, the time
to exit on SIGTERM, and what the case itself checked (a note).

  bench_stall.py --program build/bin/zovi-chat-testbed [--program OTHER] [--cases log,...]
                 [--port N]
                 [--copy ADDR] [--probe ADDR] [--sender-net 127.N]
                 [--senders N] [--display :99] [--verbose]

Loopback only: every address is in 127.0.0.0/8, and others are refused.
"""
import argparse
import collections
import ipaddress
import os
import random
import signal
import socket
import sqlite3
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

COPY = "127.0.0.2"
PROBE = "127.0.0.3"
SENDER_NET = (127, 10)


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
    return f"{SENDER_NET[0]}.{SENDER_NET[1] + i // 60000}.{(i // 250) % 240}.{i % 250 + 1}"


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
        return took

    def history_file(self):
        return os.path.join(self.dir.name, "cfg", "ZOVI-Chat", "history.sqlite")

    def cleanup(self):
        self.dir.cleanup()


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
        # What else the copy sent the probe, by first word: "!CONF" tells a guest joined.
        self.seen = collections.Counter()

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
                    self.seen[data.split(b" ", 1)[0]] += 1
            except socket.timeout:
                continue
        return None

    def drain(self):
        """Answers to the asks repeated during a stall arrive later; they are not new."""
        self.sock.settimeout(0)
        try:
            while True:
                data, _ = self.sock.recvfrom(70000)
                if not data.startswith(b"!ONLINE"):
                    self.seen[data.split(b" ", 1)[0]] += 1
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


def join_as_guest(copy, probe, send):
    """The probe hosts conference #1; the copy agrees in its invitations window."""
    send.send(b"?CONF INVITE #1", pace_every=0)
    for _ in range(50):
        time.sleep(0.2)
        copy.command("select ListView1 0")
        copy.command("click ConfAgreebtn")
        if probe.seen[b"!CONF"]:
            return True
    return False


def participant_lists(size, lists):
    def case(copy, send, probe):
        if not join_as_guest(copy, probe, send):
            return "the copy did not join"
        for k in range(lists):
            others = [address(k * size + i) for i in range(size)]
            send.send(f"!CONF USERS #1 {PROBE} {COPY} {' '.join(others)}".encode(), pace_every=0)
            time.sleep(0.05)
        return f"{lists} list(s) of {size}"
    return case


def case_invitations(copy, send, probe):
    invitations = 0
    for i in range(400):
        a = address(i)
        send.from_address(a, [f"!ONLINE {a} ws{i} user{i}".encode()] +
                          [f"?CONF INVITE #{n}".encode() for n in range(1, 6)])
        invitations += 5
    return f"{invitations} invitations from 400 senders"


def case_users(copy, send, probe):
    for i in range(50000):
        send.send(f"!USER {address(i)} ws{i} user{i}".encode(), pace_every=25, pause=0.004)
    return "50,000 !USER from one contact"


def case_bignicks(copy, send, probe):
    for i in range(300):
        send.send(f"!USER {address(i)} ws{i} ".encode() + b"n" * 65000, pace_every=10,
                  pause=0.01)
    return "300 !USER with 65,000-character nicknames"


def case_presence(copy, send, probe):
    # From a second contact, so that the answers it earns do not reach the probe.
    a = address(0)
    copy.command(f"chat {a}")
    time.sleep(0.5)
    words = [f"?ONLINE {a} ws0 ", f"!ONLINE {a} ws0 ", "!STATUS BUSY "]
    send.from_address(a, [words[i % 3].encode() + b"x" * 65000 for i in range(50)])
    return "50 presence datagrams of 65 KB, private window open"


HISTORY_LOCK_S = 12.0


def case_history(copy, send, probe):
    a = address(0)
    send.from_address(a, [b"-the first line"])
    path = copy.history_file()
    for _ in range(50):
        if os.path.exists(path):
            break
        time.sleep(0.1)
    else:
        return "no history file"
    time.sleep(0.5)
    locker = sqlite3.connect(path, timeout=10, isolation_level=None)
    locker.execute("BEGIN EXCLUSIVE")
    sent = 1
    began = time.monotonic()
    opened = False
    while time.monotonic() - began < HISTORY_LOCK_S:
        send.from_address(a, [f"-locked line {sent}".encode()])
        sent += 1
        if not opened and time.monotonic() - began > 2:
            copy.command("trigger mnuHistory")
            opened = True
        time.sleep(0.1)
    locker.execute("ROLLBACK")
    locker.close()
    for i in range(20):
        send.from_address(a, [f"-free line {i}".encode()])
        sent += 1
        time.sleep(0.05)
    copy.after_exit = lambda: history_kept(path, sent)
    return None


def history_kept(path, sent):
    try:
        con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
        kept = con.execute("SELECT count(*) FROM lines WHERE kind = 0 AND sent = 0").fetchone()[0]
        con.close()
    except sqlite3.Error as e:
        return f"history unreadable: {e}"
    return f"{kept} of {sent} received lines kept"


LINK_PORT = 53317


def link_context(folder):
    """A client certificate of its own, made once per run: the link wants one."""
    cert, key = os.path.join(folder, "flood.pem"), os.path.join(folder, "flood.key")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=flood",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    ctx.load_cert_chain(cert, key)
    return ctx


def case_linkflood(copy, send):
    """Senders on many addresses open TLS connections to the link's port, push full bodies
    of lines as fast as they can, and others open connections and never speak."""
    ctx = link_context(copy.dir.name)
    body = b"".join(struct.pack(">I", len(t)) + t
                    for t in (f"-flood line {i}".encode() for i in range(256)))
    stop = time.monotonic() + 8.0
    counts = collections.Counter()
    idle = []

    def pusher(k):
        src = address(k)
        n = 1
        while time.monotonic() < stop:
            try:
                raw = socket.create_connection((COPY, LINK_PORT), timeout=5,
                                               source_address=(src, 0))
                tls = ctx.wrap_socket(raw)
                f = tls.makefile("rb")
                while time.monotonic() < stop:
                    head = (f"POST /api/zovi/v1/line?s=flood{k}&n={n} HTTP/1.1\r\n"
                            f"Host: {COPY}\r\nContent-Length: {len(body)}\r\n\r\n").encode()
                    tls.sendall(head + body)
                    status = f.readline().split()
                    length = 0
                    while True:
                        h = f.readline()
                        if h in (b"\r\n", b""):
                            break
                        if h.lower().startswith(b"content-length:"):
                            length = int(h.split(b":")[1])
                    f.read(length)
                    counts[status[1] if len(status) > 1 else b"?"] += 1
                    n += 256
                tls.close()
            except (OSError, ssl.SSLError):
                counts[b"dropped"] += 1
                time.sleep(0.01)

    def silent(k):
        while time.monotonic() < stop:
            try:
                s = socket.create_connection((COPY, LINK_PORT), timeout=5,
                                             source_address=(address(100 + k), 0))
                idle.append(s)
            except OSError:
                counts[b"refused"] += 1
                time.sleep(0.05)
            if len(idle) > 400:
                time.sleep(0.1)

    threads = [threading.Thread(target=pusher, args=(k,)) for k in range(12)]
    threads += [threading.Thread(target=silent, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in idle:
        s.close()
    answers = ", ".join(f"{k.decode()}: {v}" for k, v in sorted(counts.items()))
    return f"answers {answers}; {len(idle)} silent connections"


CASES = {
    "log": case_log,
    "long": case_long,
    "emoticons": case_emoticons,
    "random": case_random,
    "state": case_state,
    "asks": case_asks,
    "burst": case_burst,
    "windows": case_windows,
    "conf1000": participant_lists(1000, 3),
    "conf4000": participant_lists(4000, 1),
    "invitations": case_invitations,
    "users": case_users,
    "bignicks": case_bignicks,
    "presence": case_presence,
    "history": case_history,
    "linkflood": case_linkflood,
}
# Cases that take the probe and may return a note.
WITH_PROBE = {"conf1000", "conf4000", "invitations", "users", "bignicks", "presence", "history"}


def loopback(text):
    try:
        a = ipaddress.IPv4Address(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not an IPv4 address")
    if not a.is_loopback:
        raise argparse.ArgumentTypeError(f"{text} is not a loopback address")
    return str(a)


def sender_net(text):
    parts = text.split(".")
    if len(parts) != 2 or parts[0] != "127" or not parts[1].isdigit() or \
            not 1 <= int(parts[1]) <= 250:
        raise argparse.ArgumentTypeError("the senders' net is 127.N with N from 1 to 250")
    return (127, int(parts[1]))


def run_case(name, program, args):
    contacts = 200 if name == "burst" else 1 if name in ("presence", "history") else 0
    copy = Copy(program, args.port, args.display, contacts)
    copy.after_exit = None
    note = ""
    probe = Probe(args.port)
    probe.verbose = args.verbose
    try:
        if not probe.wait_ready():
            print(f"{name:<10} the copy did not answer", file=sys.stderr)
            return None
        copy.command("show")
        copy.command("log on")
        time.sleep(0.5)
        before = resident_kb(copy.proc.pid)
        probe.start()
        if name in WITH_PROBE:
            note = CASES[name](copy, Sender(args.port), probe) or ""
        else:
            note = CASES[name](copy, Sender(args.port)) or ""
        longest = probe.finish(args.settle)
        grown = resident_kb(copy.proc.pid) - before
    finally:
        probe.sock.close()
        took = copy.stop()
        if copy.after_exit:
            note = copy.after_exit()
        copy.cleanup()
    return f"{longest * 1000:>10.0f} ms {grown / 1024:>11.1f} MB {took:>6.2f} s  {note}"


def main():
    global SENDERS, COPY, PROBE, SENDER_NET
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True, action="append",
                    help="the test-bed program; give it twice to compare two builds")
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--port", type=int, default=47549)
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds of probing after a case's last datagram")
    ap.add_argument("--display", help="an X display to show the windows on, not offscreen")
    ap.add_argument("--verbose", action="store_true", help="print every wait over 50 ms")
    ap.add_argument("--senders", type=int, default=SENDERS,
                    help="how many senders open a window in the 'windows' case")
    ap.add_argument("--copy", type=loopback, default=COPY, help="the program's address")
    ap.add_argument("--probe", type=loopback, default=PROBE,
                    help="the probe's address, a stored contact")
    ap.add_argument("--sender-net", type=sender_net, default="127.10",
                    help="the senders' addresses are taken from 127.N.0.1 on")
    args = ap.parse_args()
    SENDERS = args.senders
    COPY, PROBE, SENDER_NET = args.copy, args.probe, args.sender_net
    if COPY == PROBE:
        ap.error("the copy and the probe need addresses of their own")
    many = len(args.program) > 1
    label = "program  " if many else ""
    print(f"{'case':<12} {label}{'longest wait':>13} {'memory growth':>14} {'exit':>8}  note")
    for name in args.cases.split(","):
        if name not in CASES:
            ap.error(f"no case {name!r}; the cases are {', '.join(CASES)}")
        # Each program in turn within a case, so that both meet the same machine.
        for k, program in enumerate(args.program):
            row = run_case(name, program, args)
            if row is None:
                return 1
            tag = f"{k + 1:<9}" if many else ""
            print(f"{name:<12} {tag}{row}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
