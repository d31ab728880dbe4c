#!/usr/bin/env python3
"""The pictures of file transfer, taken from two real copies of the program that send each
other files over a slow link. Run through scripts/transfer-screenshots.sh (needs root).

  transfer_screenshots.py --program build/bin/zovi-chat-testbed --out docs/screenshots

Copy "ann" runs in one network namespace and copy "bob" in another, joined by a veth pair
held to 40 Mbit/s each way (a token bucket) so that a transfer stays under way long enough to be seen. Both
show their windows on one Xvfb display with openbox and a tray. Everything started and made
is removed again, also when a step fails.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "transfer"))
import nspair  # noqa: E402

PORT = 53317
WIDTH, HEIGHT = 1280, 900
RATE = "40mbit"
TITLE = 30  # openbox's title bar


class Failed(Exception):
    pass


def wait(pred, seconds, what):
    if not nspair.wait_until(pred, seconds, step=0.2):
        raise Failed("timed out: " + what)


class Desk:
    """Xvfb with openbox and a tray on it."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.procs = []
        self.display = None
        self.width, self.height = width, height

    def start(self):
        for n in range(70, 130):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
                continue
            p = subprocess.Popen(["Xvfb", ":%d" % n, "-nolisten", "tcp", "-screen", "0",
                                  "%dx%dx24" % (self.width, self.height), "-br"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if nspair.wait_until(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n)
                                 or p.poll() is not None, 10) and p.poll() is None:
                self.procs.append(p)
                self.display = ":%d" % n
                break
            p.kill()
            p.wait()
        if not self.display:
            raise Failed("no Xvfb display could be started")
        self.env = dict(os.environ, DISPLAY=self.display)
        self.spawn(["openbox"])
        time.sleep(1)  # the tray docks only once the window manager runs
        self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                    "--height", "28", "--transparent", "false", "--tint", "0xdddddd",
                    "--SetDockType", "true", "--SetPartialStrut", "true"])

    def spawn(self, argv):
        if shutil.which(argv[0]) is None:
            raise Failed("%s is not installed (scripts/install-deps.sh)" % argv[0])
        self.procs.append(subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))

    def x(self, argv, check=True):
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        if check and r.returncode != 0:
            raise Failed("%s: %s" % (" ".join(argv), r.stderr.strip()))
        return r.stdout

    def windows(self, pid):
        """Visible top-level windows of process pid: id -> title."""
        out = self.x(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        found = {}
        for w in out.split():
            found[w] = self.x(["xdotool", "getwindowname", w], check=False).strip()
        return found

    def window(self, pid, title_part, seconds=30):
        got = []

        def seen():
            got[:] = [w for w, t in self.windows(pid).items() if title_part in t]
            return bool(got)
        wait(lambda: seen(), seconds, "a window '%s' of %d" % (title_part, pid))
        return got[0]

    def place(self, window, x, y, w, h):
        self.x(["xdotool", "windowsize", window, str(w), str(h)])
        self.x(["xdotool", "windowmove", window, str(x), str(y)])

    def bottom(self, window):
        """The lowest screen row of window's frame."""
        info = self.x(["xwininfo", "-id", window])
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return field("Absolute upper-left Y") + field("Height") + 2

    def shoot(self, path, crop=None):
        argv = ["import", "-window", "root"]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
        self.x(argv + ["-strip", path])
        print("wrote", path)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def make_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        chunk = os.urandom(1 << 20)
        while size >= len(chunk):
            f.write(chunk)
            size -= len(chunk)
        f.write(chunk[:size])
    return path


class Reading:
    """What a copy's window shows, read through its control pipe; needs self.work and
    self.control(copy, command)."""

    def transcript(self, copy, window="frmPrivate"):
        path = os.path.join(self.work, "dump-%s.txt" % copy.nick)
        if os.path.exists(path):
            os.remove(path)
        self.control(copy, "dump %s %s" % (window, path))
        if not nspair.wait_until(lambda: os.path.exists(path), 5):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def says(self, copy, text, seconds=60):
        wait(lambda: text in self.transcript(copy), seconds,
             "'%s' in %s's transcript:\n%s" % (text, copy.nick, self.transcript(copy)))


class Shots(Reading):
    def __init__(self, program, out, work):
        self.program, self.out, self.work = program, out, work
        self.desk = Desk()
        self.pair = nspair.Pair()
        self.copies = []
        self.sends = []

    def control(self, copy, command):
        with open(copy.fifo, "w") as f:
            f.write(command + "\n")

    def copy(self, ns, address, nick, other, other_nick):
        c = nspair.Copy(self.pair, ns, self.program, os.path.join(self.work, nick), address,
                        nick, [(other, other_nick)], transfer=("AutoAccept=0",), control=True,
                        start=False)
        c.env.update(QT_QPA_PLATFORM="xcb", DISPLAY=self.desk.display)
        c.start()
        self.copies.append(c)
        return c

    def send(self, copy, target, paths):
        p = copy.send_file(target, paths, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sends.append(p)
        return p

    def run(self):
        self.desk.start()
        self.pair.build()
        for ns in (self.pair.a, self.pair.b):
            nspair.sh("tc", "-n", ns, "qdisc", "add", "dev", "veth0", "root", "tbf",
                      "rate", RATE, "burst", "64kb", "latency", "50ms")
        ann = self.copy(self.pair.a, nspair.A, "ann", nspair.B, "bob")
        bob = self.copy(self.pair.b, nspair.B, "bob", nspair.A, "ann")
        for c in (ann, bob):
            wait(lambda c=c: nspair.listening(c.ns, PORT, 0), 30,
                 "%s's transfer server" % c.nick)
        self.arrange(ann, bob)
        self.offer(ann, bob)
        self.progress(ann, bob)
        self.finished(ann, bob)

    def arrange(self, ann, bob):
        # The main windows wait in the tray; the private windows stand side by side.
        self.private = {}
        for c, x, other, nick in ((ann, 0, nspair.B, "bob"), (bob, WIDTH // 2, nspair.A, "ann")):
            self.desk.x(["xdotool", "windowminimize", self.desk.window(c.proc.pid, "ZOVI-Chat")])
            # Sending needs the other side's announcement, heard by now or soon.
            self.control(c, "chat %s" % other)
            w = self.desk.window(c.proc.pid, "Private Chat")
            self.desk.place(w, x, TITLE, WIDTH // 2, HEIGHT * 3 // 4 - TITLE)
            self.private[c.nick] = w
        time.sleep(1)
        # Width, height, left, top: the two frames and no empty screen below.
        self.crop = (WIDTH, min(HEIGHT, max(self.desk.bottom(w) for w in self.private.values())), 0, 0)

    def say(self, copy, text):
        self.control(copy, "text intext " + text)
        self.control(copy, "click sendbtn")

    def offer(self, ann, bob):
        files = os.path.join(self.work, "outbox")
        paths = [make_file(os.path.join(files, "holiday video.mp4"), 140 << 20),
                 make_file(os.path.join(files, "notes from the meeting.txt"), 23456),
                 make_file(os.path.join(files, "budget 2027.ods"), 187654)]
        self.say(ann, "Here are the video and the notes from Saturday")
        self.says(bob, "Here are the video")
        self.send(ann, "bob", paths)
        self.says(bob, "ann offers")
        self.says(ann, "waiting for bob")
        time.sleep(1)
        self.desk.shoot(os.path.join(self.out, "transfer-offer.png"), self.crop)

    def progress(self, ann, bob):
        self.control(bob, "click TransferAccept")
        self.says(ann, "bob accepted")
        self.send(bob, "ann", [make_file(os.path.join(self.work, "bob", "out",
                                                      "concert recording.flac"), 120 << 20)])
        self.says(ann, "bob offers")
        self.control(ann, "click TransferAccept")
        self.says(bob, "ann accepted")
        time.sleep(5)  # speed and time left settle
        self.desk.shoot(os.path.join(self.out, "transfer-progress.png"),
                        self.crop)
        self.says(bob, "Received from ann", 120)
        self.says(ann, "Received from bob", 120)

    def finished(self, ann, bob):
        # A fresh view: the earlier lines and finished rows would crowd out the folder.
        for c in (ann, bob):
            self.control(c, "click clearbtn")
            for _ in range(2):
                self.control(c, "click TransferClose")
                time.sleep(0.3)
        self.say(bob, "Could you send me the photos of the trip too?")
        self.says(ann, "photos of the trip")
        top = os.path.join(self.work, "outbox", "Trip to the lake")
        for name, size in (("route.gpx", 48211), ("packing list.txt", 1873),
                           (os.path.join("photos", "IMG_0412.jpg"), 3 << 20),
                           (os.path.join("photos", "IMG_0413.jpg"), 3 << 20),
                           (os.path.join("photos", "IMG_0417.jpg"), 2 << 20),
                           (os.path.join("photos", "panorama", "lake.jpg"), 5 << 20)):
            make_file(os.path.join(top, name), size)
        self.send(ann, "bob", [top])
        self.says(bob, "ann offers")
        self.control(bob, "click TransferAccept")
        self.says(bob, "Received from ann")
        self.says(ann, "Sent to bob")
        time.sleep(1)
        self.desk.shoot(os.path.join(self.out, "transfer-finished.png"),
                        self.crop)

    def close(self):
        for p in self.sends:
            if p.poll() is None:
                p.kill()
            p.wait()
        for c in self.copies:
            c.stop()
        self.pair.close()
        self.desk.close()


def run_shots(name, make_shots, description):
    """The command line both picture scripts share: builds make_shots(program, out, work),
    runs it and always takes the copies and the display down again."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--program", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("%s: needs root for the network namespaces" % name)
    work = tempfile.mkdtemp(prefix="zovi-%s-" % name)
    os.chmod(work, 0o755)
    shots = make_shots(os.path.abspath(args.program), os.path.abspath(args.out), work)
    try:
        shots.run()
    except (Failed, RuntimeError) as e:
        for c in shots.copies:
            print("--- %s's log:\n%s" % (c.nick, "\n".join(c.lines()[-30:])))
        sys.exit("%s: %s" % (name, e))
    finally:
        shots.close()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    run_shots("transfer-screenshots", Shots, __doc__.split("\n\n")[0])


if __name__ == "__main__":
    main()
