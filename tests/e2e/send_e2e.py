#!/usr/bin/env python3
"""The program sends one private line and a buzz from the command line to a test-bed copy
on 127.0.0.3 that has never heard of the sender, without a display and without a copy of
its own; then hands them to a running copy of its own, which sends them to a contact only
its live list has, shows them in its window and keeps them in its history; and ends with
2 or 1 for what it cannot do, 1 also when the running copy is stopped. Loopback only."""
import argparse
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import control, free_port, wait_until, check, write_config  # noqa: E402

SENDER = "127.0.0.2"
RECEIVER = "127.0.0.3"


class Copy:
    """A test-bed copy of the program with its control pipe and log file."""

    def __init__(self, program, folder, address, nick, port, users, control=True):
        self.dir = folder
        os.makedirs(folder, exist_ok=True)
        write_config(os.path.join(folder, "cfg"), ["[Settings]", "UDPPort=%d" % port,
                                                   "[Users]"] + users)
        self.log = os.path.join(folder, "log.txt")
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, LC_ALL="C")
        env.pop("DISPLAY", None)
        env.pop("LANGUAGE", None)  # English lines, whatever the tester's language
        self.fifo = None
        if control:
            self.fifo = os.path.join(folder, "ctl")
            os.mkfifo(self.fifo)
            env["ZOVI_TEST_CONTROL"] = self.fifo
        self.proc = subprocess.Popen(
            [program, "--bind", address, "--config-dir", os.path.join(folder, "cfg"),
             "--log-file", self.log, nick],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def control(self, command):
        control(self.fifo, command)

    def transcript(self, window="frmPrivate"):
        path = os.path.join(self.dir, "dump-%s.txt" % time.monotonic_ns())
        self.control("dump %s %s" % (window, path))
        if not wait_until(lambda: os.path.exists(path), 2.0):
            return ""
        with open(path, encoding="utf-8") as f:
            text = f.read()
        os.remove(path)
        return text

    def logtext(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def run(program, testbed):
    port = free_port([SENDER, RECEIVER])
    if not port:
        print("send_e2e: cannot bind the loopback addresses; skipped")
        return 77
    root = tempfile.mkdtemp(prefix="zovi-send-")
    copies = []
    # No display, no platform: the send must not need one.
    quiet_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM",
                                                                  "WAYLAND_DISPLAY")}
    sender_cfg = os.path.join(root, "sender")
    write_config(sender_cfg, ["[Settings]", "UDPPort=%d" % port, "MyNickName=sam", "[Users]",
                              "IP1=%s" % RECEIVER, "Ws1=ws-rita", "Nn1=rita",
                              "IP2=127.0.0.4", "Ws2=ws-a", "Nn2=twin",
                              "IP3=127.0.0.5", "Ws3=ws-b", "Nn3=Twin",
                              "IP4=255.255.255.255"])

    def zovi(*args, cfg=sender_cfg, bind=SENDER, stdin=b""):
        cmd = [program, "--config-dir", cfg] + (["--bind", bind] if bind else []) + list(args)
        r = subprocess.run(cmd, env=quiet_env, capture_output=True, timeout=60, input=stdin)
        return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")

    try:
        rita = Copy(testbed, os.path.join(root, "rita"), RECEIVER, "rita", port, [])
        copies.append(rita)
        check(wait_until(lambda: "Ready" in rita.logtext(), 10), "the receiver did not start")

        check(zovi("--send", "rita", "hello there") == (0, "", ""),
              "the send did not end quietly with 0")
        check(wait_until(lambda: "sam> hello there" in rita.transcript(), 5, 0.2),
              "the line is not in the receiver's private window")
        check(zovi("--buzz", "RITA") == (0, "", ""), "the buzz did not end quietly with 0")
        check(wait_until(lambda: "BUZZ!" in rita.transcript(), 5, 0.2),
              "the buzz is not in the receiver's private window")

        rc, out, err = zovi("--send", "nobody", "hi")
        check(rc == 2 and "no contact is called 'nobody'" in err and not out,
              "unknown name: %d %r" % (rc, err))
        rc, _, err = zovi("--buzz", "TWIN")
        check(rc == 2 and "127.0.0.4" in err and "127.0.0.5" in err,
              "ambiguous name: %d %r" % (rc, err))
        rc, _, err = zovi("--send", "rita")
        check(rc == 2 and "--help" in err, "usage error: %d %r" % (rc, err))
        away_cfg = os.path.join(root, "away")
        write_config(away_cfg, ["[Settings]", "UDPPort=%d" % port, "BindAddress=10.255.255.1"])
        rc, _, err = zovi("--send", RECEIVER, "hi", cfg=away_cfg, bind=None)
        check(rc == 1 and "10.255.255.1" in err, "unbindable address: %d %r" % (rc, err))

        # Beside a running copy of its own the request goes to that copy, which knows rita
        # only from her ask (its stored list is empty) and sends as if typed there.
        sam = Copy(testbed, os.path.join(root, "sam"), SENDER, "sam", port, [])
        copies.append(sam)
        sam_cfg = os.path.join(sam.dir, "cfg")
        check(wait_until(lambda: "Ready" in sam.logtext(), 10), "the sender's copy did not start")

        def sam_sees_rita_green():
            # Her ask makes her known to sam; the button waits for the end of her own scan.
            rita.control("rescan")
            path = os.path.join(sam.dir, "contacts-%s.txt" % time.monotonic_ns())
            sam.control("contacts %s" % path)
            if not wait_until(lambda: os.path.exists(path), 2.0):
                return False
            with open(path, encoding="utf-8") as f:
                rows = f.read().splitlines()
            os.remove(path)
            return "%s green rita" % RECEIVER in rows
        check(wait_until(sam_sees_rita_green, 30, 0.5), "rita did not turn green at sam's copy")
        offline_before = rita.logtext().count(" - sam has gone offline ---")
        check(zovi("--send", "RITA", "while", "you", "run", cfg=sam_cfg) == (0, "", ""),
              "the send through the running copy did not end quietly with 0")
        check(wait_until(lambda: "sam> while you run" in rita.transcript(), 5, 0.2),
              "the line sent through the running copy did not arrive")
        check(wait_until(lambda: "sam> while you run" in sam.transcript(), 5, 0.2),
              "the line is not in the running copy's private window")
        check(rita.logtext().count(" - sam has gone offline ---") == offline_before,
              "the send beside a running copy reported the sender off line")

        def history_texts():
            path = os.path.join(sam_cfg, "ZOVI-Chat", "history.sqlite")
            if not os.path.exists(path):
                return []
            try:
                db = sqlite3.connect(path, timeout=5)
                try:
                    return [r[0] for r in db.execute(
                        "SELECT text FROM lines WHERE sent = 1 AND address = ?", (RECEIVER,))]
                finally:
                    db.close()
            except sqlite3.Error:
                return []
        check(wait_until(lambda: "while you run" in history_texts(), 10, 0.2),
              "the line is not in the running copy's history")

        rc, out, err = zovi("--send", "nobody", "hi", cfg=sam_cfg)
        check(rc == 2 and "no contact is called 'nobody'" in err and not out,
              "unknown name through the running copy: %d %r" % (rc, err))
        check(zovi("--send", "rita", "-", cfg=sam_cfg, stdin=b"from a pipe\n") == (0, "", ""),
              "the text from standard input did not go with 0")
        check(wait_until(lambda: "sam> from a pipe" in rita.transcript(), 5, 0.2),
              "the text from standard input did not arrive")
        rc, _, err = zovi("--send", "rita", "-", cfg=sam_cfg, stdin=b"bin\0ary")
        check(rc == 2 and "NUL" in err, "binary standard input: %d %r" % (rc, err))
        check(zovi("--send", "rita", "-", cfg=sam_cfg, stdin=b"x" * 2001)[0] == 2,
              "an overlong standard input was not refused")

        # A stopped copy answers nothing: 1 after about 5 s, and the request is not carried
        # out when it goes on.
        os.kill(sam.proc.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            rc, _, err = zovi("--send", "rita", "too late", cfg=sam_cfg)
            took = time.monotonic() - started
        finally:
            os.kill(sam.proc.pid, signal.SIGCONT)
        check(rc == 1 and "did not answer within 5 seconds" in err,
              "a stopped copy: %d %r" % (rc, err))
        check(4.5 <= took < 30, "a stopped copy was given up after %.1f s" % took)
        check(zovi("--buzz", "rita", cfg=sam_cfg) == (0, "", ""),
              "the copy did not take requests again after it went on")
        check(wait_until(lambda: "BUZZ!" in sam.transcript(), 5, 0.2),
              "the buzz is not in the running copy's window")
        check("too late" not in rita.transcript() and "too late" not in sam.transcript(),
              "the request the script gave up on was sent later")
        print("send_e2e: ok")
        return 0
    except AssertionError as e:
        print("send_e2e: FAILED: %s" % e)
        return 1
    finally:
        for c in copies:
            c.end()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="the zovi-chat program")
    ap.add_argument("--testbed", required=True, help="the zovi-chat-testbed program")
    a = ap.parse_args()
    sys.exit(run(os.path.abspath(a.program), os.path.abspath(a.testbed)))
