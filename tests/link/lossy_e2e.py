#!/usr/bin/env python3
"""Private chat under loss, between two real copies in network namespaces of their own
(A = 10.251.0.1, B = 10.251.0.2, joined by a veth pair), A losing 30 % of its packets in
and out: over the secure link 1,000 lines from A all arrive at B in order, each once, and
all are marked delivered at A. For comparison the same 1,000 lines go between two copies
that cannot reach each other's link (its port closed at A); how many of them arrive is
printed, not checked. Needs root, iproute2 and nft; skipped (77) otherwise.

  lossy_e2e.py --program build/bin/zovi-chat-testbed [unittest options]
"""
import argparse
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "transfer"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import nspair  # noqa: E402
from e2ecommon import control  # noqa: E402

WAIT = 60  # generous: the CI machine may have two cores
LINES = 1000
LOSS = 30
# Lines sent but not yet marked: the transcript keeps its last thousand blocks, and a line
# must still be there when its mark comes.
AHEAD = 300
MARK = " \u2713"
PROGRAM = None


def texts(n):
    return ["line %04d" % k for k in range(1, n + 1)]


class Loss(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zovi-lossy-e2e-")
        self.pair = nspair.Pair().build()
        self.copies = []

    def tearDown(self):
        for c in self.copies:
            c.stop()
        self.pair.close()
        result = getattr(self._outcome, "result", None)
        if result and any(t is self for t, _ in result.errors + result.failures):
            for c in self.copies:
                with open(os.path.join(c.folder, "out.txt"), errors="replace") as f:
                    out = f.read()[-2000:]
                print("--- %s's log:\n%s\n--- its output:\n%s"
                      % (c.nick, "\n".join(c.lines()[-30:]), out))
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, link=True):
        if not link:
            self.pair.close_port(self.pair.a, 53317)
        for side, address, nick, contact in (("A", nspair.A, "ann", (nspair.B, "bob")),
                                             ("B", nspair.B, "bob", (nspair.A, "ann"))):
            ns = self.pair.a if side == "A" else self.pair.b
            self.copies.append(nspair.Copy(self.pair, ns, PROGRAM, os.path.join(self.dir, side),
                                           address, nick, [contact], control=True))
        self.ann, self.bob = self.copies
        for c in self.copies:
            self.assertTrue(nspair.listening(c.ns, 53317, WAIT), c.nick + " never listened")
        self.assertTrue(nspair.wait_until(lambda: self.went_online(self.bob, "ann") and
                                          self.went_online(self.ann, "bob"), WAIT))
        control(self.ann.fifo, "chat " + nspair.B)
        self.assertTrue(nspair.wait_until(lambda: self.transcript(self.ann), WAIT, 0.3),
                        "ann's private window did not open")
        # The first line, before the loss, shows which way the chat goes.
        self.type(self.ann, "hello")
        self.assertTrue(nspair.wait_until(lambda: "ann> hello" in self.transcript(self.bob),
                                          WAIT, 0.3))
        marked = nspair.wait_until(lambda: "ann> hello" + MARK in self.transcript(self.ann),
                                   WAIT if link else 3, 0.3)
        self.assertEqual(marked, link, "the link is %s" % ("not used" if link else "used"))
        self.pair.drop_packets(self.pair.a, LOSS)

    @staticmethod
    def went_online(c, nick):
        return any(" - %s went online ---" % nick in line for line in c.lines())

    @staticmethod
    def type(c, text):
        control(c.fifo, "text intext " + text)
        control(c.fifo, "click sendbtn")

    def transcript(self, c):
        path = os.path.join(c.folder, "dump-%d.txt" % time.monotonic_ns())
        control(c.fifo, "dump frmPrivate %s" % path)
        if not nspair.wait_until(lambda: os.path.exists(path), 10, 0.02):
            return ""
        with open(path, encoding="utf-8") as f:
            text = f.read()
        os.remove(path)
        return text

    @staticmethod
    def mark(c, address):
        """The presence mark c's list shows for the contact at address."""
        path = os.path.join(c.folder, "contacts-%d.txt" % time.monotonic_ns())
        control(c.fifo, "contacts %s" % path)
        if not nspair.wait_until(lambda: os.path.exists(path), 10, 0.02):
            return "?"
        with open(path, encoding="utf-8") as f:
            rows = [row.split() for row in f.read().splitlines()]
        os.remove(path)
        return next((row[1] for row in rows if row and row[0] == address), "?")

    def received(self, c):
        """The private lines from A in c's history, in the order they were kept."""
        # The settings are the user's own (XDG_CONFIG_HOME), so the history is in the data folder.
        path = os.path.join(c.folder, "data", "ZOVI-Chat", "history.sqlite")
        if not os.path.exists(path):
            return []
        try:
            db = sqlite3.connect(path, timeout=5)
            try:
                return [r[0] for r in db.execute(
                    "SELECT text FROM lines WHERE sent = 0 AND address = ? ORDER BY id",
                    (nspair.A,))]
            finally:
                db.close()
        except sqlite3.Error:
            return []

    def test_every_line_arrives_once_in_order_and_is_marked(self):
        self.start(link=True)
        # Scans under the loss mark bob off line now and then: his window and the link stay.
        marks = []
        for _ in range(6):
            control(self.ann.fifo, "rescan")
            time.sleep(1.3)  # a scan ends after a second
            marks.append(self.mark(self.ann, nspair.B))
            if marks[-1] != marks[0]:
                break
        began = time.monotonic()
        marked, undelivered, sent = set(), set(), 0
        pattern = re.compile(r"^ann> (line \d{4})( \u2713| \(not delivered\))?")

        def look():
            for row in self.transcript(self.ann).splitlines():
                m = pattern.match(row)
                if m and m.group(2) == MARK:
                    marked.add(m.group(1))
                elif m and m.group(2):
                    undelivered.add(m.group(1))

        want = texts(LINES)
        end = time.monotonic() + 150
        while len(marked) + len(undelivered) < LINES and time.monotonic() < end:
            while sent < LINES and sent - len(marked) - len(undelivered) < AHEAD:
                self.type(self.ann, want[sent])
                sent += 1
            time.sleep(0.3)
            look()
        took = time.monotonic() - began
        nspair.wait_until(lambda: self.received(self.bob)[-1:] == [want[-1]], 10, 0.3)
        got = [t for t in self.received(self.bob) if t.startswith("line ")]
        tail = [row for row in self.transcript(self.bob).splitlines() if row.startswith("ann> ")]
        arrived = len(set(got) & set(want))
        print("lossy_e2e: link, %d %% loss at A: %d lines sent, %d arrived (%d shown in all), "
              "%d marked delivered, %d not delivered, in %.1f s; bob's marks at ann in the scans "
              "before: %s" % (LOSS, sent, arrived, len(got), len(marked), len(undelivered),
                              took, " ".join(marks)))
        self.assertEqual(sent, LINES)
        self.assertEqual(got, want, "not each line once, in order")
        self.assertEqual(tail[-3:], ["ann> " + t for t in want[-3:]])
        self.assertEqual(len(marked), LINES, "not delivered: %s" % sorted(undelivered)[:10])

    def test_plain_copies_for_comparison(self):
        self.start(link=False)
        began = time.monotonic()
        for t in texts(LINES):
            self.type(self.ann, t)
        # Past the last line's way, and past anything a slow receiver still has to show.
        self.assertTrue(nspair.wait_until(lambda: "line %04d" % LINES in self.transcript(self.ann),
                                          WAIT, 0.3))
        took = time.monotonic() - began
        last = []
        while not last or last[-1] != len(self.received(self.bob)):
            last.append(len(self.received(self.bob)))
            time.sleep(1)
        got = [t for t in self.received(self.bob) if t.startswith("line ")]
        self.assertNotIn(MARK, self.transcript(self.ann))
        print("lossy_e2e: plain, %d %% loss at A: %d lines sent, %d arrived, in %.1f s"
              % (LOSS, LINES, len(set(got) & set(texts(LINES))), took))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    why = nspair.why_not()
    if not why and not shutil.which("nft"):
        why = "needs nft to lose packets"
    if why:
        print("lossy_e2e: skipped: " + why)
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
