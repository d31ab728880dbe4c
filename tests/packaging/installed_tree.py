#!/usr/bin/env python3
"""An installed tree finds what it ships: the build is installed into a staging prefix,
the installed program starts there with no display, finds its buzz sound (the log pane
would say that it is missing), and loads its sound module when a contact buzzes it.
Loopback only."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import free_port, wait_until, write_config  # noqa: E402

ME = "127.0.0.2"
BUDDY = "127.0.0.3"


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    port = free_port([ME, BUDDY])
    if not port:
        print("installed_tree: cannot bind the loopback addresses; skipped")
        return 77
    root = tempfile.mkdtemp(prefix="zovi-installed-")
    proc = None
    try:
        stage = os.path.join(root, "stage")
        subprocess.run(["cmake", "--install", args.build, "--prefix", stage + "/usr"],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(stage, "usr", "bin", "zovi-chat")
        me = os.path.join(root, "me")
        buddy = os.path.join(root, "buddy")
        write_config(me, ["[Settings]", "UDPPort=%d" % port, "[Options]", "TipOTDay=0",
                          "[Users]", "IP1=%s" % BUDDY, "Ws1=ws-bud", "Nn1=bud"])
        write_config(buddy, ["[Settings]", "UDPPort=%d" % port, "MyNickName=bud", "[Users]",
                             "IP1=%s" % ME, "Ws1=ws-me", "Nn1=me"])
        runtime = os.path.join(root, "run")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(root, "data"),
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        log = os.path.join(root, "log.txt")
        err = open(os.path.join(root, "stderr.txt"), "w")
        proc = subprocess.Popen([program, "--bind", ME, "--config-dir", me, "--log-file", log,
                                 "me"], env=env, stdout=subprocess.DEVNULL, stderr=err)
        if not wait_until(lambda: "Ready" in read(log), 15):
            raise AssertionError("the installed program did not start: %s" % read(log))
        if "alarm.wav is in neither" in read(log):
            raise AssertionError("the installed program misses its buzz sound: %s" % read(log))
        maps = "/proc/%d/maps" % proc.pid
        module = os.path.join("zovi-chat", "zovi-sound.so")
        if module in read(maps):
            raise AssertionError("the sound module was loaded before the first sound")

        def buzzed():
            r = subprocess.run([program, "--config-dir", buddy, "--bind", BUDDY, "--buzz", ME],
                               env=env, capture_output=True, timeout=10)
            if r.returncode != 0:
                raise AssertionError("--buzz ended with %d: %s" % (r.returncode, r.stderr))
            return wait_until(lambda: module in read(maps), 2)
        # The first buzz may arrive while the contact still counts as off line.
        if not any(buzzed() for _ in range(3)):
            raise AssertionError("no sound module loaded after a buzz; stderr: %s"
                                 % read(os.path.join(root, "stderr.txt")))
        loaded = [line.split()[-1] for line in read(maps).splitlines() if module in line]
        if not all(path.startswith(stage) for path in loaded):
            raise AssertionError("the module came from outside the tree: %s" % loaded)
        print("installed_tree: the staged program found its sound and loaded %s" % loaded[0])
        return 0
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
