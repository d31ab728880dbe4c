#!/usr/bin/env python3
"""File transfer between real copies of the program, and between a copy and the test bed's
own peer (lspeer.py), each case in two network namespaces of its own joined by a veth pair
(A = 10.251.0.1, B = 10.251.0.2). Needs root and iproute2; skipped (77) otherwise.

  transfer_e2e.py --program build/bin/zovi-chat-testbed [unittest options]
"""
import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nspair  # noqa: E402

LSPEER = os.path.join(HERE, "lspeer.py")
PORT = 53317
GROUP = "224.0.0.167:53317"
WAIT = 60  # generous: the CI machine may have two cores
PROGRAM = None
MISSING = ""  # what the program lacks for these cases, found once


def tree(folder):
    """Relative path -> bytes of every file under folder."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def odd_folder(parent, big=20 * 1024 * 1024):
    """A folder whose names a careless receiver gets wrong, with a big file to stream."""
    top = os.path.join(parent, "Odd Folder")
    deep = os.path.join(top, *["level %d" % i for i in range(12)])
    files = {
        "a b.txt": b"hello\n",
        "  leading and trailing blanks  ": b"blanks",
        "ünï ✓ 😀.txt": "ünï\n".encode(),
        "#hash & %20 percent;.txt": b"%",
        "empty": b"",
        "big one.bin": os.urandom(1 << 20) * (big >> 20),
        os.path.join(os.path.relpath(deep, top), "at the bottom.bin"): os.urandom(70001),
    }
    for name, data in files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return top


class Lines:
    """The JSON lines of an lspeer process, read as they come."""

    def __init__(self, proc):
        self.proc = proc
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            try:
                self.queue.put(json.loads(line))
            except ValueError:
                pass

    def wait_for(self, event, seconds=WAIT, **fields):
        end = time.monotonic() + seconds
        for e in self.seen:
            if e["event"] == event and all(e.get(k) == v for k, v in fields.items()):
                return e
        while True:
            try:
                e = self.queue.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None
            self.seen.append(e)
            if e["event"] == event and all(e.get(k) == v for k, v in fields.items()):
                return e

    def events(self):
        while True:
            try:
                self.seen.append(self.queue.get_nowait())
            except queue.Empty:
                return [e["event"] for e in self.seen]


class Bed(unittest.TestCase):
    """Two fresh namespaces and a temporary folder per case; all of it goes afterwards."""

    def setUp(self):
        if MISSING:
            self.skipTest(MISSING)
        self.dir = tempfile.mkdtemp(prefix="zovi-transfer-e2e-")
        self.pair = nspair.Pair().build()
        self.procs = []
        self.copies = []

    def tearDown(self):
        for c in self.copies:
            c.stop()
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.wait()
            if p.stdout:
                p.stdout.close()
        self.pair.close()
        result = getattr(self._outcome, "result", None)
        failed = result and any(t is self for t, _ in result.errors + result.failures)
        if failed:
            for c in self.copies:
                print("--- %s's log:\n%s" % (c.nick, "\n".join(c.lines()[-40:])))
        shutil.rmtree(self.dir, ignore_errors=True)

    def copy(self, side, contacts, transfer=("AutoAccept=2",), ready=True):
        ns, address, nick = ((self.pair.a, nspair.A, "hosta") if side == "A"
                             else (self.pair.b, nspair.B, "hostb"))
        c = nspair.Copy(self.pair, ns, PROGRAM, os.path.join(self.dir, side), address, nick,
                        contacts, transfer=transfer)
        self.copies.append(c)
        if ready:
            self.assertTrue(nspair.listening(ns, PORT, WAIT),
                            "%s's transfer server never listened" % nick)
        return c

    def lspeer_receive(self, side, *options):
        """lspeer receiving in A or B; its lines."""
        ns, address = (self.pair.a, nspair.A) if side == "A" else (self.pair.b, nspair.B)
        p = subprocess.Popen(self.pair.run(ns, [sys.executable, LSPEER, "receive", "--bind",
                                                address] + list(options)),
                             stdout=subprocess.PIPE, text=True)
        self.procs.append(p)
        return Lines(p)

    def lspeer_send(self, *argv):
        """lspeer sending from A to the copy in B; its exit code and its lines."""
        p = subprocess.run(self.pair.run(self.pair.a, [sys.executable, LSPEER, "send", "--to",
                                                       nspair.B, "--port", str(PORT)] +
                                         list(argv)),
                           stdout=subprocess.PIPE, text=True, timeout=WAIT)
        return p.returncode, [json.loads(l) for l in p.stdout.splitlines() if l.strip()]

    def assertArrived(self, downloads, source):
        got = os.path.join(downloads, os.path.basename(source))
        self.assertTrue(os.path.isdir(got), "no folder %s; downloads hold %s" %
                        (got, sorted(tree(downloads))))
        want, have = tree(source), tree(got)
        self.assertEqual(sorted(have), sorted(want))
        for name in want:
            self.assertTrue(have[name] == want[name], "%s differs" % name)


class TwoCopies(Bed):
    def test_folder_with_odd_names(self):
        source = odd_folder(self.dir)
        sender = self.copy("A", [(nspair.B, "hostb")], transfer=())
        receiver = self.copy("B", [(nspair.A, "hosta")])
        # A copy runs in A too: --send-file may hand the files to it or send them itself.
        send = sender.send_file(nspair.B, [source], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        out, _ = send.communicate(timeout=WAIT)
        self.assertEqual(send.returncode, 0, out)
        self.assertArrived(receiver.downloads, source)
        self.assertFalse([n for n in tree(receiver.downloads) if n.endswith(".part")])

    # The sender starts again from the same address: the dead session must not block it.
    def test_killed_sender_leaves_no_file_and_the_next_offer_is_taken(self):
        receiver = self.copy("B", [(nspair.A, "hosta")])
        sender = nspair.Copy(self.pair, self.pair.a, PROGRAM, os.path.join(self.dir, "A"),
                             nspair.A, "hosta", [(nspair.B, "hostb")], start=False)
        self.copies.append(sender)
        big = os.path.join(self.dir, "killed.bin")
        with open(big, "wb") as f:
            f.truncate(1 << 30)  # far more than streams before the kill
        send = sender.send_file(nspair.B, [big], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.procs.append(send)

        def streaming():
            return any(os.path.getsize(os.path.join(receiver.downloads, n)) > 0
                       for n in os.listdir(receiver.downloads))
        self.assertTrue(nspair.wait_until(streaming, WAIT), "nothing arrived")
        send.kill()
        send.wait()
        self.assertTrue(nspair.wait_until(lambda: not os.listdir(receiver.downloads), 20),
                        os.listdir(receiver.downloads))
        small = os.path.join(self.dir, "next.txt")
        with open(small, "wb") as f:
            f.write(b"next")

        def taken():
            again = sender.send_file(nspair.B, [small], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            self.last, _ = again.communicate(timeout=WAIT)
            return again.returncode == 0
        # The receiver may take a moment to notice the broken connection.
        self.assertTrue(nspair.wait_until(taken, 10, step=1.0), self.last)
        self.assertEqual(tree(receiver.downloads), {"next.txt": b"next"})


class AgainstLsPeer(Bed):
    def test_announce_and_register_both_ways(self):
        first = self.lspeer_receive("A", "--dir", self.dir, "--port", "0",
                            "--multicast", GROUP, "--multicast-if", nspair.A)
        self.assertIsNotNone(first.wait_for("announced", 10))
        self.copy("B", [(nspair.A, "hosta")])
        # Our announcement reaches lspeer, which registers with our server.
        heard = first.wait_for("discovered", address=nspair.B)
        self.assertIsNotNone(heard, first.events())
        self.assertEqual(heard["announce"], True)
        self.assertEqual((heard["port"], heard["protocol"]), (PORT, "https"))
        self.assertRegex(heard["fingerprint"] or "", "^[0-9a-fA-F]{64}$")
        self.assertEqual(first.wait_for("register-sent", address=nspair.B)["status"], 200)
        # An announcement after ours is answered with a register request of ours.
        second = self.lspeer_receive("A", "--dir", self.dir, "--port", "0",
                             "--multicast", GROUP, "--multicast-if", nspair.A, "--alias", "Late")
        registered = second.wait_for("registered", address=nspair.B)
        self.assertIsNotNone(registered, second.events())
        self.assertEqual(registered["fingerprint"], heard["fingerprint"])

    def fingerprint_of_copy(self):
        """The fingerprint the copy in B announces, heard by an lspeer in A."""
        ear = self.lspeer_receive("A", "--dir", self.dir, "--port", "0",
                          "--multicast", GROUP, "--multicast-if", nspair.A)
        self.assertIsNotNone(ear.wait_for("announced", 10))
        copy = self.copy("B", [(nspair.A, "hosta")])
        heard = ear.wait_for("discovered", address=nspair.B)
        self.assertIsNotNone(heard, "the copy never announced itself")
        return copy, heard["fingerprint"]

    def test_copy_receives_a_folder_and_a_cancel_leaves_nothing(self):
        copy, fingerprint = self.fingerprint_of_copy()
        source = odd_folder(os.path.join(self.dir, "src"), big=4 << 20)
        # lspeer checks the certificate against the fingerprint announced.
        code, lines = self.lspeer_send("--fingerprint", fingerprint, source)
        self.assertEqual(code, 0, lines)
        self.assertArrived(copy.downloads, source)

        big = os.path.join(self.dir, "cancelled.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(1 << 20) * 24)
        code, lines = self.lspeer_send("--fingerprint", fingerprint, "--cancel-after",
                                       str(3 << 20), big)
        self.assertEqual(code, 8, lines)
        self.assertIn(200, [e.get("status") for e in lines if e["event"] == "cancelled"])
        self.assertTrue(nspair.wait_until(
            lambda: not [n for n in os.listdir(copy.downloads) if n.startswith("cancelled")],
            10), os.listdir(copy.downloads))
        # The session is over: the next one is taken.
        small = os.path.join(self.dir, "after.txt")
        with open(small, "wb") as f:
            f.write(b"after the cancel")
        code, lines = self.lspeer_send("--fingerprint", fingerprint, small)
        self.assertEqual(code, 0, lines)
        with open(os.path.join(copy.downloads, "after.txt"), "rb") as f:
            self.assertEqual(f.read(), b"after the cancel")

    def test_send_file_on_its_own_to_lspeer(self):
        # No copy runs in A: --send-file sends by itself. The exit code tells the outcome.
        source = odd_folder(os.path.join(self.dir, "src"), big=4 << 20)
        for mode, code in (("decline", 3), ("accept", 0)):
            with self.subTest(mode=mode):
                out = os.path.join(self.dir, "out-" + mode)
                os.makedirs(out)
                receiver = self.lspeer_receive("B", "--dir", out, "--port", str(PORT),
                                       "--mode", mode)
                self.assertIsNotNone(receiver.wait_for("listening", 10))
                sender = nspair.Copy(self.pair, self.pair.a, PROGRAM,
                                     os.path.join(self.dir, "A-" + mode), nspair.A, "hosta",
                                     [(nspair.B, "hostb")], start=False)
                send = sender.send_file(nspair.B, [source], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
                printed, _ = send.communicate(timeout=WAIT)
                sender.stop()
                self.assertEqual(send.returncode, code, printed)
                if code == 0:
                    self.assertIsNotNone(receiver.wait_for("done", 10), receiver.events())
                    self.assertArrived(out, source)
                else:
                    self.assertEqual(tree(out), {})
                receiver.proc.kill()
                receiver.proc.wait()


def what_is_missing(program):
    """Why the program cannot take part yet ("" when it can)."""
    r = subprocess.run([program, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if "--send-file" not in r.stdout:
        return "the program has no --send-file yet"
    return ""


def main():
    global PROGRAM, MISSING
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    args, rest = ap.parse_known_args()
    problem = nspair.why_not()
    if problem:
        print("transfer_e2e: %s; skipped" % problem)
        return nspair.SKIP
    PROGRAM = os.path.abspath(args.program)
    MISSING = what_is_missing(PROGRAM)
    if MISSING:
        print("transfer_e2e: %s; skipped" % MISSING)
        return nspair.SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        return nspair.SKIP
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
