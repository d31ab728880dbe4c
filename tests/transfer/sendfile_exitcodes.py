#!/usr/bin/env python3
"""zovi-chat --send-file against the test bed's receiver on loopback: every way it can
end has its own exit code, and what arrives is what was sent."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

LSPEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lspeer.py")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("ZOVI_PROGRAM", "zovi-chat")
WAIT = 120  # generous: the CI machine may have two cores


class Receiver:
    def __init__(self, folder, *options):
        self.process = subprocess.Popen(
            [sys.executable, LSPEER, "receive", "--dir", folder, "--bind", "127.0.0.1",
             "--port", "0", *options],
            stdout=subprocess.PIPE, text=True)
        self.port = json.loads(self.process.stdout.readline())["port"]

    def stop(self):
        self.process.kill()
        self.process.wait(WAIT)
        self.process.stdout.close()


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SendFileExitCodes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.config = os.path.join(self.root, "config")
        self.inbox = os.path.join(self.root, "in")
        os.makedirs(self.inbox)
        self.folder = os.path.join(self.root, "out", "a folder")
        os.makedirs(os.path.join(self.folder, "sub"))
        self.files = {"one.txt": b"one", "sub/-two #.bin": bytes(range(256)) * 300}
        for name, data in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        self.dir.cleanup()

    def run_program(self, *args):
        env = dict(os.environ, ZOVI_CONFIG_DIR=self.config)
        return subprocess.run([PROGRAM, "--send-file", *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=WAIT)

    def test_outcomes(self):
        cases = [  # receiver mode, exit code
            ("accept", 0),
            ("decline", 3),
        ]
        for mode, code in cases:
            with self.subTest(mode=mode):
                receiver = Receiver(self.inbox, "--mode", mode)
                try:
                    r = self.run_program("127.0.0.1:%d" % receiver.port, self.folder)
                finally:
                    receiver.stop()
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertEqual(r.stderr == "", code == 0, r.stderr)  # no terminal: no progress
                if code == 0:
                    for name, data in self.files.items():
                        with open(os.path.join(self.inbox, "a folder", name), "rb") as f:
                            self.assertEqual(f.read(), data)

    def test_nothing_listening(self):
        r = self.run_program("127.0.0.1:%d" % closed_port(), self.folder)
        self.assertEqual(r.returncode, 1, r.stderr)

    def test_usage(self):
        missing = os.path.join(self.root, "missing")
        for args in ([], ["127.0.0.1"], ["127.0.0.1", missing], ["nobody", self.folder],
                     ["127.0.0.1:99999", self.folder]):
            with self.subTest(args=args):
                self.assertEqual(self.run_program(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
