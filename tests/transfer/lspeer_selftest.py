#!/usr/bin/env python3
"""The test bed's LocalSend peer against itself on loopback: its sending side and its
receiving side must agree before either is trusted to judge the program's."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

LSPEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lspeer.py")
WAIT = 120  # generous: the CI machine may have two cores


class Receiver:
    def __init__(self, folder, *options):
        self.process = subprocess.Popen(
            [sys.executable, LSPEER, "receive", "--dir", folder, *options],
            stdout=subprocess.PIPE, text=True)
        first = json.loads(self.process.stdout.readline())
        self.port, self.fingerprint = first["port"], first["fingerprint"]

    def stop(self):
        self.process.kill()
        events = [json.loads(line) for line in self.process.stdout]
        self.process.wait(WAIT)
        self.process.stdout.close()
        return [e["event"] for e in events]


def send(receiver, paths, *options, fingerprint=None):
    fp = receiver.fingerprint if fingerprint is None else fingerprint
    return subprocess.run(
        [sys.executable, LSPEER, "send", "--to", "127.0.0.1", "--port", str(receiver.port),
         "--fingerprint", fp, *options, *paths],
        stdout=subprocess.PIPE, text=True, timeout=WAIT).returncode


def tree(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class LsPeerSelfTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.temp.name, "Odd Folder")
        self.out = os.path.join(self.temp.name, "out")
        os.makedirs(os.path.join(self.source, "nested", "ünï ✓"))
        os.makedirs(self.out)
        for name, data in [("a b.txt", b"hello\n"), ("nested/ünï ✓/x.bin", os.urandom(900000)),
                           ("empty", b"")]:
            with open(os.path.join(self.source, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        self.temp.cleanup()

    def test_sends_a_folder_byte_for_byte(self):
        receiver = Receiver(self.out)
        self.assertEqual(send(receiver, [self.source]), 0)
        events = receiver.stop()
        self.assertEqual(tree(os.path.join(self.out, "Odd Folder")), tree(self.source))
        self.assertIn("done", events)

    def test_answers(self):
        for options, code in [(["--mode", "decline"], 3), (["--pin", "77"], 5)]:
            with self.subTest(options=options):
                receiver = Receiver(self.out, *options)
                self.assertEqual(send(receiver, [self.source]), code)
                receiver.stop()
                self.assertEqual(tree(self.out), {})
        receiver = Receiver(self.out, "--pin", "77")
        self.assertEqual(send(receiver, [self.source], "--pin", "77"), 0)
        receiver.stop()

    def test_wrong_certificate_sends_nothing(self):
        receiver = Receiver(self.out)
        self.assertEqual(send(receiver, [self.source], fingerprint="00" * 32), 4)
        self.assertNotIn("prepare", receiver.stop())

    def test_cancel_leaves_no_file(self):
        receiver = Receiver(self.out, "--rate", "2000000")
        self.assertEqual(send(receiver, [self.source], "--cancel-after", "300000"), 8)
        events = receiver.stop()
        self.assertIn("cancel", events)
        self.assertNotIn("x.bin", " ".join(tree(self.out)))
        self.assertFalse(any(name.endswith(".part") for name in tree(self.out)))


if __name__ == "__main__":
    unittest.main()
