#!/usr/bin/env python3
"""zovi-chat --send-file against the test bed's receiver on loopback: every way it can
end has its own exit code, and what arrives is what was sent."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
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
        """Stops it and returns its events."""
        self.process.kill()
        events = [json.loads(line) for line in self.process.stdout if line.strip()]
        self.process.wait(WAIT)
        self.process.stdout.close()
        return events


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

    def test_through_running_copy(self):
        """A copy runs with these settings: it sends, under its nickname, and the script
        follows. Run in a network namespace of its own, so that the copy's announcements
        reach nobody."""
        if os.environ.get("ZOVI_IN_NAMESPACE") != "1":
            probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
            if probe.returncode != 0:
                self.skipTest("no network namespace for a user here")
            env = dict(os.environ, ZOVI_IN_NAMESPACE="1")
            r = subprocess.run(
                ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                 sys.executable, os.path.abspath(__file__), PROGRAM,
                 "SendFileExitCodes.test_through_running_copy"],
                env=env, capture_output=True, text=True, timeout=4 * WAIT)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            return
        log = os.path.join(self.root, "copy.log")
        env = dict(os.environ, ZOVI_CONFIG_DIR=self.config, QT_QPA_PLATFORM="offscreen")
        copy = subprocess.Popen([PROGRAM, "--bind", "127.0.0.1", "--log-file", log, "runner"],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + WAIT
            while not (os.path.exists(log) and os.path.getsize(log) > 0):
                self.assertLess(time.monotonic(), deadline, "the copy did not start")
                self.assertIsNone(copy.poll(), "the copy ended")
                time.sleep(0.1)
            for mode, code in (("accept", 0), ("decline", 3)):
                with self.subTest(mode=mode):
                    receiver = Receiver(self.inbox, "--mode", mode)
                    try:
                        # Its window comes up a little after its log begins.
                        while True:
                            r = self.run_program("127.0.0.1:%d" % receiver.port, self.folder)
                            if "not on line yet" not in r.stderr:
                                break
                            self.assertLess(time.monotonic(), deadline, r.stderr)
                            time.sleep(0.2)
                    finally:
                        events = receiver.stop()
                    self.assertEqual(r.returncode, code, r.stderr)
                    offers = [e for e in events if e["event"] == "prepare"]
                    self.assertEqual([e["alias"] for e in offers], ["runner"])
            self.assertEqual(self.run_program("nobody", self.folder).returncode, 2)
        finally:
            copy.terminate()
            copy.wait(WAIT)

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
