#!/usr/bin/env python3
"""Three real copies of the test-bed program on 127.0.0.2 to 127.0.0.4 hold a conference,
driven through their control pipes as a user would drive the windows: the host creates it
and invites, the guests agree in their invitations windows, everybody sends lines, and
the host's exit ends it for the guests. Loopback only."""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import control, free_port, wait_until, check  # noqa: E402

HOSTS = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]
NICKS = ["hal", "gia", "gus"]


class Copy:
    def __init__(self, root, i, port, program):
        self.i = i
        self.dir = os.path.join(root, NICKS[i])
        os.makedirs(os.path.join(self.dir, "cfg", "ZOVI-Chat"))
        with open(os.path.join(self.dir, "cfg", "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
            f.write("[Settings]\nUDPPort=%d\n[Users]\n" % port)
            k = 1
            for j, a in enumerate(HOSTS):
                if j != i:
                    f.write("IP%d=%s\nWs%d=ws-%s\nNn%d=%s\n" % (k, a, k, NICKS[j], k, NICKS[j]))
                    k += 1
            f.write("IP%d=255.255.255.255\n" % k)
        self.fifo = os.path.join(self.dir, "ctl")
        os.mkfifo(self.fifo)
        self.log = os.path.join(self.dir, "log.txt")
        runtime = os.path.join(self.dir, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   ZOVI_TEST_CONTROL=self.fifo, LC_ALL="C")
        env.pop("DISPLAY", None)
        env.pop("LANGUAGE", None)  # English lines, whatever the tester's language
        self.proc = subprocess.Popen(
            [program, "--bind", HOSTS[i], "--config-dir", os.path.join(self.dir, "cfg"),
             "--log-file", self.log, NICKS[i]],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def control(self, command):
        control(self.fifo, command)

    def transcript(self, window="frmConference"):
        path = os.path.join(self.dir, "dump-%s.txt" % time.monotonic_ns())
        self.control("dump %s %s" % (window, path))
        if not wait_until(lambda: os.path.exists(path), 2.0):
            return None
        with open(path, encoding="utf-8") as f:
            text = f.read()
        os.remove(path)
        return text

    def logged(self, part):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return part in f.read()
        except FileNotFoundError:
            return False


def run(program):
    port = free_port(HOSTS)
    if not port:
        print("conference_e2e: cannot bind the three loopback addresses; skipped")
        return 77
    root = tempfile.mkdtemp(prefix="zovi-conf-")
    copies = []
    try:
        copies = [Copy(root, i, port, program) for i in range(3)]
        host, g1, g2 = copies
        check(wait_until(lambda: host.logged(" - gia went online ---") and
                         host.logged(" - gus went online ---"), 10),
              "the copies did not meet")
        host.control("trigger mnuCreateNewConf")
        check(wait_until(lambda: host.transcript() is not None, 5), "no conference window on the host")
        host.control("invite 1 %s" % HOSTS[1])
        host.control("invite 1 %s" % HOSTS[2])
        for g in (g1, g2):
            def joined():
                g.control("select ListView1 0")
                g.control("click ConfAgreebtn")
                return g.transcript() is not None
            check(wait_until(joined, 10, 0.3), "%s did not join" % NICKS[g.i])
        check(wait_until(lambda: all("--- gus joined the conference" in (c.transcript() or "")
                                     for c in (host, g1)), 5), "the joins did not reach everybody")
        # Lines from every copy, in turn.
        for k in range(3):
            for c in copies:
                c.control("text intext line %d from %s :)" % (k, NICKS[c.i]))
                c.control("click sendbtn")
                time.sleep(0.05)

        def all_lines():
            for c in copies:
                t = c.transcript() or ""
                for other in copies:
                    for k in range(3):
                        if "%s> line %d from %s" % (NICKS[other.i], k, NICKS[other.i]) not in t:
                            return False
            return True
        check(wait_until(all_lines, 10, 0.2), "not every line reached every copy")
        # Each guest shows the others' lines in the host's order.
        order = lambda t, who: [l for l in t.splitlines() if l.split(">")[0] in who]
        h = host.transcript()
        for g in (g1, g2):
            others = {NICKS[c.i] for c in copies if c is not g}
            check(order(g.transcript(), others) == order(h, others),
                  "%s shows the lines in another order than the host" % NICKS[g.i])
        # The host's end reaches both guests.
        host.proc.send_signal(signal.SIGTERM)
        check(host.proc.wait(10) == 0, "the host did not end cleanly")
        check(wait_until(lambda: all("--- This conference is terminated." in (g.transcript() or "")
                                     for g in (g1, g2)), 5), "the end did not reach the guests")
        for g in (g1, g2):
            g.proc.send_signal(signal.SIGTERM)
            check(g.proc.wait(10) == 0, "%s did not end cleanly" % NICKS[g.i])
        print("conference_e2e: ok")
        return 0
    except AssertionError as e:
        print("conference_e2e: FAILED: %s" % e)
        return 1
    finally:
        for c in copies:
            if c.proc.poll() is None:
                c.proc.kill()
                c.proc.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    sys.exit(run(os.path.abspath(ap.parse_args().program)))
