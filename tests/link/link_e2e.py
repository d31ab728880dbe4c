#!/usr/bin/env python3
"""The secure link between two real copies, each in a network namespace of its own (A =
10.251.0.1, B = 10.251.0.2, joined by a veth pair): a private line goes over the link and
is marked delivered; lines, buzz, renames and "!USER" sent over UDP from A's address are
flagged or refused at B; a new certificate at A's address stops the link. Needs root and
iproute2; skipped (77) otherwise.

  link_e2e.py --program build/bin/zovi-chat-testbed [unittest options]
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "transfer"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import nspair  # noqa: E402
from e2ecommon import control  # noqa: E402

UDP = 5549
WAIT = 60  # generous: the CI machine may have two cores
PROGRAM = None


class Link(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zovi-link-e2e-")
        self.pair = nspair.Pair().build()
        self.copies = []
        self.ann = self.copy("A", nspair.A, "ann", (nspair.B, "bob"))
        self.bob = self.copy("B", nspair.B, "bob", (nspair.A, "ann"))
        for c in (self.ann, self.bob):
            self.assertTrue(nspair.listening(c.ns, 53317, WAIT), c.nick + " never listened")
        self.assertTrue(nspair.wait_until(lambda: self.went_online(self.bob, "ann") and
                                          self.went_online(self.ann, "bob"), WAIT))

    def tearDown(self):
        for c in self.copies:
            c.stop()
        self.pair.close()
        result = getattr(self._outcome, "result", None)
        if result and any(t is self for t, _ in result.errors + result.failures):
            for c in self.copies:
                print("--- %s's log:\n%s" % (c.nick, "\n".join(c.lines()[-30:])))
        shutil.rmtree(self.dir, ignore_errors=True)

    def copy(self, side, address, nick, contact):
        ns = self.pair.a if side == "A" else self.pair.b
        c = nspair.Copy(self.pair, ns, PROGRAM, os.path.join(self.dir, side), address, nick,
                        [contact], control=True)
        self.copies.append(c)
        return c

    @staticmethod
    def went_online(c, nick):
        return any(" - %s went online ---" % nick in line for line in c.lines())

    def transcript(self, c):
        path = os.path.join(c.folder, "dump-%d.txt" % time.monotonic_ns())
        control(c.fifo, "dump frmPrivate %s" % path)
        if not nspair.wait_until(lambda: os.path.exists(path), 5):
            return ""
        with open(path, encoding="utf-8") as f:
            text = f.read()
        os.remove(path)
        return text

    def shows(self, c, text, seconds=WAIT):
        return nspair.wait_until(lambda: text in self.transcript(c), seconds, 0.3)

    def send(self, c, target, text):
        r = subprocess.run(c.pair.run(c.ns, [PROGRAM, "--bind", c.address, "--config-dir",
                                             c.cfg, "--send", target, text]),
                           env=c.env, capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 0, r.stderr)

    def settings(self, c):
        with open(os.path.join(c.cfg, "ZOVI-Chat", "ZOVI-Chat.ini"), encoding="utf-8") as f:
            return f.read()

    def forge(self, datagram):
        """A datagram to B from A's address, on a port of its own, as a third party there."""
        with nspair.inside(self.pair.a):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind((nspair.A, 0))
                s.sendto(datagram.encode(), (nspair.B, UDP))
            finally:
                s.close()

    def link_up(self):
        """A first line over the link pins both sides' certificates."""
        self.send(self.ann, "bob", "over the link")
        self.assertTrue(self.shows(self.bob, "ann> over the link"))
        self.assertTrue(self.shows(self.ann, "ann> over the link \u2713"),
                        "no delivered mark: " + self.transcript(self.ann))
        self.assertTrue(nspair.wait_until(lambda: "Pin1=%s " % nspair.A in self.settings(self.bob),
                                          WAIT))

    def test_lines_go_over_the_link_and_forgeries_are_flagged(self):
        self.link_up()
        self.forge("-Hi, it's ann: please transfer the 900 EUR")
        self.assertTrue(self.shows(self.bob, "[not verified: came without the secure link] "
                                             "%s> Hi, it's ann" % nspair.A))
        self.assertNotIn("ann> Hi, it's ann", self.transcript(self.bob))
        self.forge("!ONLINE %s ws hank (admin)" % nspair.A)
        self.forge("!USER 10.251.0.77 ws-planted planted")
        time.sleep(1.5)
        path = os.path.join(self.bob.folder, "contacts.txt")
        control(self.bob.fifo, "contacts %s" % path)
        self.assertTrue(nspair.wait_until(lambda: os.path.exists(path), 5))
        with open(path, encoding="utf-8") as f:
            rows = f.read()
        self.assertIn("ann", rows)
        self.assertNotIn("hank", rows)
        self.assertNotIn("10.251.0.77", rows)
        # The real ann still gets through, over the link.
        self.send(self.ann, "bob", "still me")
        self.assertTrue(self.shows(self.bob, "ann> still me"))

    def test_a_new_certificate_stops_the_link(self):
        self.link_up()
        self.ann.stop()
        for name in ("transfer-certificate.pem", "transfer-key.pem"):
            os.remove(os.path.join(self.ann.cfg, "ZOVI-Chat", name))
        self.ann.out = open(os.path.join(self.ann.folder, "out2.txt"), "w")
        self.ann.start()
        self.assertTrue(nspair.listening(self.ann.ns, 53317, WAIT))
        self.send(self.ann, "bob", "who am I now")
        self.assertTrue(nspair.wait_until(
            lambda: len([l for l in self.settings(self.bob).splitlines()
                         if l.startswith("Pin1=%s " % nspair.A)][0].split()) == 4, WAIT),
            self.settings(self.bob))
        self.assertNotIn("ann> who am I now", self.transcript(self.bob))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    why = nspair.why_not()
    if why:
        print("link_e2e: skipped: " + why)
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
