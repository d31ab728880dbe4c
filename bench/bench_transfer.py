#!/usr/bin/env python3
"""A big file between two copies in two network namespaces joined by a veth pair, beside
the same bytes through openssl's TLS 1.3 s_server/s_client over the same link.

  bench_transfer.py [--program build/bin/zovi-chat] [--size 2G] [--fill random|sparse]
                    [--peer copy|lspeer] [--sender copy|lspeer] [--receiver copy|lspeer]
                    [--via-running-copy] [--dir TMP] [--keep]

Host A (10.251.0.1) sends, host B (10.251.0.2) receives with AutoAccept=2. Measured: the
throughput of the whole `--send-file` run and of its streaming part (first byte on B's
disk to the final name), each as a ratio to openssl's; the growth of both sides' resident
memory while the file streams (sampled from /proc every 50 ms); the longest wait for an
answer to "?ONLINE" asked of B every 20 ms from 10.251.0.3, a contact of B's (and of
the running copy in A from 10.251.0.4, with --via-running-copy). The bytes
are checked at the end (size and SHA-256). --peer lspeer (or --sender / --receiver) puts
the test bed's own peer on either side in place of a copy. Needs root and iproute2.
"""
import argparse
import atexit
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "transfer"))
import nspair  # noqa: E402

LSPEER = os.path.join(HERE, "..", "tests", "transfer", "lspeer.py")
PORT = 53317
UDP = 5549
REF_PORT = 44433
MB = 1024 * 1024


def size_arg(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    factor = units.get(text[-1:], 1)
    number = text[:-1] if text[-1:] in units else text
    try:
        value = int(float(number) * factor)
    except ValueError:
        raise argparse.ArgumentTypeError("a size is a number with K, M or G after it")
    if value <= 0:
        raise argparse.ArgumentTypeError("the size must be positive")
    return value


def make_source(path, size, fill):
    with open(path, "wb") as f:
        if fill == "sparse":
            f.truncate(size)
            return
        block = os.urandom(4 * MB)
        left = size
        # Fresh random bytes every block would take longer than the transfer; a block that
        # rotates still gives TLS nothing to compress and the disk nothing to share.
        turn = 0
        while left:
            piece = block[turn:] + block[:turn]
            f.write(piece[:min(left, len(piece))])
            left -= min(left, len(piece))
            turn = (turn + 4093) % len(block)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            chunk = f.read(4 * MB)
            if not chunk:
                return digest.hexdigest()
            digest.update(chunk)


def reference(pair, folder, source, size):
    """Seconds openssl takes to carry the file from A to B's disk over TLS 1.3, EC P-256."""
    cert, key = os.path.join(folder, "ref-cert.pem"), os.path.join(folder, "ref-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=reference"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    target = os.path.join(folder, "ref.bin")
    with open(target, "wb") as out:
        # Its own input stays open: s_server ends the connection at the end of its input.
        server = subprocess.Popen(
            pair.run(pair.b, ["openssl", "s_server", "-accept", "%s:%d" % (nspair.B, REF_PORT),
                              "-cert", cert, "-key", key, "-tls1_3", "-naccept", "1",
                              "-quiet"]),
            stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL)
        if not nspair.listening(pair.b, REF_PORT, 10):
            server.kill()
            raise RuntimeError("openssl s_server did not start")
        with open(source, "rb") as data:
            start = time.monotonic()
            client = subprocess.run(
                pair.run(pair.a, ["openssl", "s_client", "-connect", "%s:%d" % (nspair.B, REF_PORT),
                                  "-tls1_3", "-quiet", "-no_ign_eof", "-nocommands"]),
                stdin=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.wait(300)
        took = time.monotonic() - start
        server.stdin.close()
    got = os.path.getsize(target)
    os.remove(target)
    if client.returncode != 0 or got != size:
        raise RuntimeError("openssl carried %d of %d bytes" % (got, size))
    return took


class Probe:
    """Asks a copy "?ONLINE" every 20 ms from a contact's address on the other side of the
    link; keeps the longest wait."""

    def __init__(self, ns, own, target):
        with nspair.inside(ns):
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((own, UDP))
        self.own, self.target = own, target
        self.longest = 0.0
        self.asks = 0
        self.running = False

    def ask(self, timeout):
        start = time.monotonic()
        while time.monotonic() - start < timeout:
            self.sock.sendto(("?ONLINE %s ws-probe probe" % self.own).encode(),
                             (self.target, UDP))
            self.sock.settimeout(1.0)
            try:
                while True:
                    data, _ = self.sock.recvfrom(70000)
                    if data.startswith(b"!ONLINE"):
                        waited = time.monotonic() - start
                        self.sock.settimeout(0)
                        try:
                            while True:  # answers to repeated asks are not new
                                self.sock.recvfrom(70000)
                        except (BlockingIOError, socket.timeout):
                            pass
                        return waited
            except socket.timeout:
                continue
        return None

    def loop(self):
        while self.running:
            waited = self.ask(60)
            self.longest = max(self.longest, 60.0 if waited is None else waited)
            self.asks += 1
            time.sleep(0.02)

    def start(self):
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def finish(self):
        self.running = False
        self.thread.join()
        self.sock.close()
        return self.longest


class Watch:
    """Samples both sides' resident memory and the bytes on B's disk every 50 ms."""

    def __init__(self, folder, final):
        self.folder, self.final = folder, final
        self.pids = {}
        self.base = {}
        self.peak = {}
        self.first_byte = None
        self.complete = None
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def on_disk(self):
        total = 0
        for root, _, names in os.walk(self.folder):
            for name in names:
                try:
                    total += os.path.getsize(os.path.join(root, name))
                except OSError:
                    pass
        return total

    def loop(self):
        while self.running:
            now = time.monotonic()
            if self.first_byte is None and self.on_disk() > 0:
                self.first_byte = now
            if self.complete is None and os.path.exists(self.final):
                self.complete = now
            for side, pid in list(self.pids.items()):
                kb = nspair.resident_kb(pid)
                if kb < 0:
                    continue
                # Growth counts from the first sample once bytes flow: start-up is not it.
                if self.first_byte is not None and side not in self.base:
                    self.base[side] = kb
                self.peak[side] = max(self.peak.get(side, 0), kb)
            time.sleep(0.05)

    def growth_mb(self, side):
        if side not in self.base:
            return None
        return (self.peak[side] - self.base[side]) / 1024

    def stop(self):
        self.running = False
        self.thread.join()


def start_receiver(kind, pair, program, folder):
    if kind == "copy":
        copy = nspair.Copy(pair, pair.b, program, os.path.join(folder, "B"), nspair.B, "hostb",
                           [(nspair.A, "hosta"), (nspair.PROBE, "probe")],
                           transfer=["AutoAccept=2"])
        if not nspair.listening(pair.b, PORT, 20):
            raise RuntimeError("the receiving copy's transfer server did not start (see %s)"
                               % copy.log)
        return copy, copy.proc, copy.downloads, ""
    downloads = os.path.join(folder, "B-downloads")
    os.makedirs(downloads)
    proc = subprocess.Popen(
        pair.run(pair.b, [sys.executable, LSPEER, "receive", "--dir", downloads, "--bind",
                          nspair.B, "--port", str(PORT)]),
        stdout=subprocess.PIPE, text=True)
    first = json.loads(proc.stdout.readline())
    return None, proc, downloads, first["fingerprint"]


def start_sender(kind, pair, program, folder, source, fingerprint, running):
    """The sending process, the one whose memory counts (the running copy, if any), and a
    probe of the running copy."""
    if kind == "copy":
        # Without a running copy in A, --send-file sends on its own.
        sender = nspair.Copy(pair, pair.a, program, os.path.join(folder, "A"), nspair.A,
                             "hosta", [(nspair.B, "hostb"), (nspair.PROBE_B, "probe")],
                             start=running)
        probe = None
        if running:
            if not nspair.listening(pair.a, PORT, 20):
                raise RuntimeError("the sending copy did not start (see %s)" % sender.log)
            probe = Probe(pair.b, nspair.PROBE_B, nspair.A)
            if probe.ask(10) is None:
                raise RuntimeError("the sending copy does not answer ?ONLINE")
            probe.start()
        send = sender.send_file(nspair.B, [source], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        return send, sender.proc if running else send, probe
    command = [sys.executable, LSPEER, "send", "--to", nspair.B, "--port", str(PORT)]
    if fingerprint:
        command += ["--fingerprint", fingerprint]
    send = subprocess.Popen(pair.run(pair.a, command + [source]), stdout=subprocess.DEVNULL)
    return send, send, None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default=os.path.join(HERE, "..", "build", "bin", "zovi-chat"))
    ap.add_argument("--size", type=size_arg, default=2 << 30)
    ap.add_argument("--fill", choices=["random", "sparse"], default="random")
    ap.add_argument("--peer", choices=["copy", "lspeer"], default="copy",
                    help="what runs on both sides, unless --sender or --receiver say otherwise")
    ap.add_argument("--sender", choices=["copy", "lspeer"])
    ap.add_argument("--receiver", choices=["copy", "lspeer"])
    ap.add_argument("--via-running-copy", action="store_true",
                    help="a copy runs in A and --send-file hands the file to it")
    ap.add_argument("--dir", default=None, help="where the files go (needs 2x --size free)")
    ap.add_argument("--keep", action="store_true", help="keep the folder with logs and files")
    args = ap.parse_args()
    sender_kind = args.sender or args.peer
    receiver_kind = args.receiver or args.peer
    problem = nspair.why_not()
    if problem:
        print("bench_transfer: %s" % problem)
        return nspair.SKIP
    for tool in ["openssl"]:
        if not shutil.which(tool):
            print("bench_transfer: needs %s" % tool)
            return 1
    program = os.path.abspath(args.program)
    if "copy" in (sender_kind, receiver_kind) and not os.access(program, os.X_OK):
        ap.error("no program at %s (build first, or give --program)" % program)

    folder = tempfile.mkdtemp(prefix="zovi-bench-transfer-", dir=args.dir)
    free = shutil.disk_usage(folder).free
    if free < 2.2 * args.size:
        shutil.rmtree(folder)
        print("bench_transfer: %d MB free in %s, %d MB needed" %
              (free // MB, folder, 2.2 * args.size // MB))
        return 1
    pair = nspair.Pair()
    procs = []

    def cleanup():
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        pair.close()
        if args.keep:
            print("bench_transfer: kept %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    atexit.register(cleanup)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda s, f: sys.exit(128 + s))

    name = "big file.bin"
    source = os.path.join(folder, name)
    t = time.monotonic()
    make_source(source, args.size, args.fill)
    digest = sha256_of(source)
    print("bench_transfer: %d MB (%s) made and hashed in %.1f s" %
          (args.size // MB, args.fill, time.monotonic() - t), flush=True)
    pair.build()

    ref = reference(pair, folder, source, args.size)
    print("bench_transfer: openssl reference %.1f s" % ref, flush=True)

    copy, receiver, downloads, fingerprint = start_receiver(receiver_kind, pair, program, folder)
    procs.append(receiver)
    probe = Probe(pair.a, nspair.PROBE, nspair.B) if receiver_kind == "copy" else None
    if probe and probe.ask(10) is None:
        raise RuntimeError("the receiving copy does not answer ?ONLINE")
    watch = Watch(downloads, os.path.join(downloads, name))
    watch.pids["receiver"] = receiver.pid
    if probe:
        probe.start()
    start = time.monotonic()
    sender, measured, sender_probe = start_sender(sender_kind, pair, program, folder, source, fingerprint,
                                    args.via_running_copy)
    procs += [sender, measured]
    watch.pids["sender"] = measured.pid
    code = sender.wait(max(600, 60 * args.size // (100 * MB)))
    whole = time.monotonic() - start
    # The final name comes at the receiver a moment after the sender's last byte.
    settle_until = time.monotonic() + 10
    while watch.complete is None and time.monotonic() < settle_until:
        time.sleep(0.05)
    longest = probe.finish() if probe else None
    sender_longest = sender_probe.finish() if sender_probe else None
    watch.stop()

    final = os.path.join(downloads, name)
    arrived = os.path.exists(final) and os.path.getsize(final) == args.size
    same = arrived and sha256_of(final) == digest
    streaming = (watch.complete - watch.first_byte) if watch.complete and watch.first_byte \
        else None

    def mbps(seconds):
        return args.size / MB / seconds if seconds else 0.0

    def verdict(ok):
        return "met" if ok else "MISSED"

    rows = [("openssl s_server/s_client, TLS 1.3, EC P-256", "%.0f MB/s (%.2f s)" %
             (mbps(ref), ref), "")]
    rows.append(("%s -> %s, whole run" % (sender_kind, receiver_kind),
                 "%.0f MB/s (%.2f s), %.2fx" % (mbps(whole), whole, ref / whole),
                 ">= 0.8x: " + verdict(ref / whole >= 0.8)))
    if streaming:
        rows.append(("%s -> %s, streaming part" % (sender_kind, receiver_kind),
                     "%.0f MB/s (%.2f s), %.2fx" % (mbps(streaming), streaming, ref / streaming),
                     ">= 0.8x: " + verdict(ref / streaming >= 0.8)))
    sender_label = ("the running copy in A" if sender_kind == "copy" and args.via_running_copy
                    else "--send-file" if sender_kind == "copy" else sender_kind)
    for side in ("receiver", "sender"):
        grown = watch.growth_mb(side)
        rows.append(("%s memory growth (%s)" % (side, receiver_kind if side == "receiver"
                                                 else sender_label),
                     "n/a" if grown is None else "%+.1f MB (peak %.1f MB)" %
                     (grown, watch.peak[side] / 1024),
                     "" if grown is None else "< 50 MB: " + verdict(grown < 50)))
    for who, asked, waited in (("receiver", probe, longest), ("sender", sender_probe,
                                                               sender_longest)):
        if asked:
            rows.append(("%s's longest wait for !ONLINE (%d asks)" % (who, asked.asks),
                         "%.1f ms" % (waited * 1000), "<= 100 ms: " + verdict(waited <= 0.1)))
    rows.append(("sender's exit code", str(code), "0"))
    rows.append(("bytes on B", "size and sha256 match" if same else
                 "size matches, sha256 DIFFERS" if arrived else "MISSING or short", ""))
    width = max(len(r[0]) for r in rows)
    print("\n%-*s  %-40s %s" % (width, "what (%d MB)" % (args.size // MB), "figure", "target"))
    for what, figure, target in rows:
        print("%-*s  %-40s %s" % (width, what, figure, target))
    if copy:
        copy.stop()
    return 0 if same and code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
