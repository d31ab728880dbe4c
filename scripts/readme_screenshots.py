#!/usr/bin/env python3
"""The README's pictures, taken from three real copies of the program on one small LAN.
Run through scripts/readme-screenshots.sh (needs root).

  readme_screenshots.py --program build/bin/zovi-chat-testbed --out docs/screenshots

Copies "ann", "bob" and "carol" run in three network namespaces joined by a bridge, each
under a host name of its own, and show their windows on one Xvfb display with openbox and
a tray. They chat (ann and bob with avatars and moods), bob sends ann a file over a link
held to 40 Mbit/s, ann hosts a conference with the other two and finally searches her
history. Writes main-window.png, private-chat.png, transfer.png, conference.png and
history.png, each a window with its frame. Everything started and made is removed again,
also when a step fails.
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "transfer"))
import nspair  # noqa: E402
from transfer_screenshots import Desk, Failed, Reading, make_file, run_shots, wait  # noqa: E402

PORT = 53317
WIDTH, HEIGHT = 1280, 800
SETTLE = 3  # a typing notice clears after 2.5 s
PREFIX = "zr"
NICKS = ("ann", "bob", "carol")
ADDRESSES = {"ann": "10.252.0.1", "bob": "10.252.0.2", "carol": "10.252.0.3"}


class Lan:
    """Hosts in network namespaces of their own, on one bridge in a hub namespace; no
    route leads out of it. Namespaces left by a run that was killed are removed by the
    next (the owner's pid is in their names)."""

    def __init__(self, names):
        self.tag = "%s%d" % (PREFIX, os.getpid())
        self.hub = self.tag + "hub"
        self.ns = {n: "%s%s" % (self.tag, n) for n in names}
        self.made = []

    def build(self):
        for line in nspair.sh("ip", "netns", "list", check=False).splitlines():
            name = line.split()[0] if line.strip() else ""
            m = re.match(r"^%s(\d+)[a-z]+$" % PREFIX, name)
            if m and not nspair.pid_alive(int(m.group(1))):
                nspair.sh("ip", "netns", "del", name, check=False)
        nspair.sh("ip", "netns", "add", self.hub)
        self.made.append(self.hub)
        nspair.sh("ip", "-n", self.hub, "link", "add", "br0", "type", "bridge")
        nspair.sh("ip", "-n", self.hub, "link", "set", "br0", "up")
        for k, (name, ns) in enumerate(self.ns.items()):
            nspair.sh("ip", "netns", "add", ns)
            self.made.append(ns)
            nspair.sh("ip", "-n", ns, "link", "set", "lo", "up")
            port = "port%d" % k
            nspair.sh("ip", "link", "add", "veth0", "netns", ns, "type", "veth", "peer",
                      "name", port, "netns", self.hub)
            nspair.sh("ip", "-n", ns, "addr", "add", ADDRESSES[name] + "/24", "brd", "+",
                      "dev", "veth0")
            nspair.sh("ip", "-n", ns, "link", "set", "veth0", "up")
            # The discovery group of file transfers is multicast.
            nspair.sh("ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", "veth0")
            nspair.sh("ip", "-n", self.hub, "link", "set", port, "master", "br0")
            nspair.sh("ip", "-n", self.hub, "link", "set", port, "up")
        return self

    def run(self, ns, argv):
        return ["ip", "netns", "exec", ns] + list(argv)

    def close(self):
        for ns in reversed(self.made):
            nspair.sh("ip", "netns", "del", ns, check=False)
        self.made = []


def avatar_body(face, cheek, background):
    """A 50 x 50 face as the settings keep it: rows from the top, blue, green, red."""
    body = bytearray()
    for y in range(50):
        for x in range(50):
            dx, dy = x - 24.5, y - 24.5
            c = background
            if dx * dx + dy * dy < 21 * 21:
                c = face
                if (abs(x - 17) < 3 or abs(x - 32) < 3) and abs(y - 19) < 3:
                    c = (40, 40, 40)
                elif abs(dx) < 10 and abs(y - (34 - dx * dx / 25)) < 1.6:
                    c = (60, 40, 150)
                elif abs(y - 28) < 3 and (abs(x - 12) < 3 or abs(x - 37) < 3):
                    c = cheek
            r, g, b = c
            body += bytes((b, g, r))
    return body


def shown(text):
    """The part of a line that a transcript shows as text: emoticons become pictures."""
    return re.split(r" [:;]", text)[0]


def ini_escaped(data):
    # Every byte as an escape: no quoting, list or @-rule of the settings file can bite.
    return "".join("\\x%x" % b for b in data)


class Shots(Reading):
    def __init__(self, program, out, work):
        self.program, self.out, self.work = program, out, work
        self.desk = Desk(WIDTH, HEIGHT)
        self.lan = Lan(NICKS)
        self.copies = []
        self.c = {}
        self.sends = []

    def control(self, copy, command):
        with open(copy.fifo, "w") as f:
            f.write(command + "\n")

    def start_copy(self, nick, avatar=None):
        wrapper = os.path.join(self.work, "run-" + nick)
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec unshare --uts /bin/sh -c \'hostname "$0" && exec "$@"\' '
                    '%s-pc "%s" "$@"\n' % (nick, self.program))
        os.chmod(wrapper, 0o755)
        others = [(ADDRESSES[n], n) for n in NICKS if n != nick]
        c = nspair.Copy(self.lan, self.lan.ns[nick], wrapper, os.path.join(self.work, nick),
                        ADDRESSES[nick], nick, others, transfer=("AutoAccept=0",),
                        control=True, start=False)
        ini = os.path.join(c.cfg, "ZOVI-Chat", "ZOVI-Chat.ini")
        with open(ini, encoding="utf-8") as f:
            text = f.read()
        # The arrival pop-ups would stand over the windows in the pictures.
        text = text.replace("[Options]\n", "[Options]\nNotifyWin=0\n", 1)
        if avatar:
            text += "[Settings]\nAvatarHead=12/19/26 09:41:07\nAvatarBody=%s\n" % ini_escaped(
                avatar_body(*avatar))
        with open(ini, "w", encoding="utf-8") as f:
            f.write(text)
        c.env.update(QT_QPA_PLATFORM="xcb", DISPLAY=self.desk.display)
        c.start()
        self.copies.append(c)
        self.c[nick] = c
        return c

    def online(self, copy, nick):
        wait(lambda: any(" - %s went online ---" % nick in l for l in copy.lines()), 60,
             "%s seeing %s" % (copy.nick, nick))

    def frame(self, window):
        """The frame of window on the screen: width, height, left, top."""
        info = self.desk.x(["xwininfo", "-id", window])
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        rx, ry = field("Relative upper-left X"), field("Relative upper-left Y")
        left, top = field("Absolute upper-left X") - rx, field("Absolute upper-left Y") - ry
        w, h = field("Width") + 2 * rx, field("Height") + ry + rx
        # Cut to the screen above the tray.
        w, h = min(w, WIDTH - left), min(h, HEIGHT - top)
        return (w, h, left, top)

    def shoot(self, name, window):
        self.desk.x(["xdotool", "windowactivate", "--sync", window], check=False)
        time.sleep(SETTLE)
        self.desk.shoot(os.path.join(self.out, name), self.frame(window))

    def main_of(self, nick):
        # "ZOVI-Chat 1.2 - ann"; the tray icon's window has a title too.
        got = []

        def seen():
            got[:] = [w for w, t in self.desk.windows(self.c[nick].proc.pid).items()
                      if t.startswith("ZOVI-Chat ") and t.endswith(" - " + nick)]
            return bool(got)
        wait(seen, 30, "%s's main window among %s" % (
            nick, list(self.desk.windows(self.c[nick].proc.pid).values())))
        return got[0]

    def window(self, nick, title):
        return self.desk.window(self.c[nick].proc.pid, title)

    def say(self, nick, text, to):
        self.control(self.c[nick], "text intext " + text)
        self.control(self.c[nick], "click sendbtn")
        for other in to:
            self.says(self.c[other], "%s> %s" % (nick, shown(text)))
            # Lines come in a little apart, as people type.
            time.sleep(0.3)

    def says(self, copy, text, seconds=60, window="frmPrivate"):
        wait(lambda: text in self.transcript(copy, window), seconds,
             "'%s' in %s's %s:\n%s" % (text, copy.nick, window, self.transcript(copy, window)))

    def run(self):
        self.desk.start()
        self.lan.build()
        # Bob's side of the wire is slow: a file stays under way long enough to be seen.
        nspair.sh("tc", "-n", self.lan.ns["bob"], "qdisc", "add", "dev", "veth0", "root",
                  "tbf", "rate", "40mbit", "burst", "64kb", "latency", "50ms")
        self.start_copy("ann", ((250, 205, 90), (240, 150, 130), (150, 200, 240)))
        self.start_copy("bob", ((230, 180, 140), (220, 120, 110), (170, 220, 160)))
        self.start_copy("carol")
        for c in self.copies:
            wait(lambda c=c: nspair.listening(c.ns, PORT, 0), 30,
                 "%s's transfer server" % c.nick)
        for c in self.copies:
            for nick in NICKS:
                if nick != c.nick:
                    self.online(c, nick)
        time.sleep(4)  # the answers to the second round of asks, before the windows open
        # Started with a nickname, each copy waits in the tray.
        self.control(self.c["carol"], "status 2")
        self.main_window()
        self.private_chat()
        self.transfer()
        self.conference()
        self.history()

    def main_window(self):
        self.control(self.c["ann"], "show")
        w = self.main_of("ann")
        self.control(self.c["ann"], "log on")
        self.desk.place(w, 40, 40, 760, 440)
        self.shoot("main-window.png", w)
        self.desk.x(["xdotool", "windowminimize", w])

    def private_chat(self):
        self.private = {}
        for nick, other, x in (("ann", "bob", 0), ("bob", "ann", WIDTH // 2)):
            self.control(self.c[nick], "chat %s" % ADDRESSES[other])
            w = self.window(nick, "Private Chat")
            self.desk.place(w, x, 40, 620, 430)
            self.private[nick] = w
        self.say("bob", "Morning ann! Did the backup of the lab server finish?", ["ann"])
        self.say("ann", "Yes, 42 GB, all checked :)", ["bob"])
        self.say("bob", "Great. Lunch at noon?", ["ann"])
        self.say("ann", "Lunch at noon is fine, see you in the hall", ["bob"])
        # The avatar comes by itself once both windows are open; the moods on request.
        for nick in ("ann", "bob"):
            self.control(self.c[nick], "click moodbtn")
        time.sleep(1)
        # Each marks a mood on the own (lower) scale; the other sees it on the upper one.
        self.control(self.c["ann"], "press mymoodpct 8 20")
        self.control(self.c["bob"], "press mymoodpct 8 45")
        self.shoot("private-chat.png", self.private["bob"])

    def transfer(self):
        files = os.path.join(self.work, "outbox")
        paths = [make_file(os.path.join(files, "lab backup report.pdf"), 2 << 20),
                 make_file(os.path.join(files, "server room.mp4"), 150 << 20)]
        self.say("bob", "Here is the report, and the video of the new server room", ["ann"])
        self.sends.append(self.c["bob"].send_file("ann", paths, stdout=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL))
        self.says(self.c["ann"], "bob offers")
        self.control(self.c["ann"], "click TransferAccept")
        self.says(self.c["bob"], "ann accepted")
        time.sleep(6)  # speed and time left settle
        self.shoot("transfer.png", self.private["ann"])
        self.says(self.c["ann"], "Received from bob", 120)
        # Closed, so that the conference's entry is the only one to type into.
        for nick in ("ann", "bob"):
            self.close_window(self.private[nick])

    def close_window(self, window):
        self.desk.x(["xdotool", "windowactivate", "--sync", window], check=False)
        self.desk.x(["xdotool", "key", "alt+F4"])
        self.desk.x(["xdotool", "keyup", "alt"], check=False)  # else new windows close at once

    def conference(self):
        ann = self.c["ann"]
        self.control(ann, "trigger mnuCreateNewConf")
        w = self.window("ann", "Conference")
        self.desk.place(w, 60, 40, 700, 480)
        for nick in ("bob", "carol"):
            self.control(ann, "invite 1 %s" % ADDRESSES[nick])
        guests = {}
        for nick in ("bob", "carol"):
            c = self.c[nick]

            def joined(c=c):
                self.control(c, "select ListView1 0")
                self.control(c, "click ConfAgreebtn")
                return "joined" in self.transcript(c, "frmConference")
            wait(joined, 30, "%s joining the conference" % nick)
            guests[nick] = self.window(nick, "Conference")
            self.desk.x(["xdotool", "windowminimize", guests[nick]])
        self.says(ann, "carol joined the conference", window="frmConference")
        everyone = list(NICKS)
        for nick, text in (("ann", "The new server room is ready, who wants to see it?"),
                           ("carol", "Me! Is the coffee machine there too? ;)"),
                           ("bob", "The video is on ann's desk already"),
                           ("ann", "Tomorrow at ten, then")):
            self.control(self.c[nick], "text intext " + text)
            self.control(self.c[nick], "click sendbtn")
            for other in everyone:
                self.says(self.c[other], "%s> %s" % (nick, shown(text)),
                          window="frmConference")
            time.sleep(0.3)
        self.shoot("conference.png", w)
        self.desk.x(["xdotool", "windowminimize", w])

    def history(self):
        ann = self.c["ann"]
        self.control(ann, "trigger mnuHistory")
        w = self.window("ann", "History")
        self.desk.place(w, 40, 40, 860, 560)
        self.control(ann, "text SearchText server")
        self.control(ann, "click Searchbtn")
        self.shoot("history.png", w)

    def close(self):
        for p in self.sends:
            if p.poll() is None:
                p.kill()
            p.wait()
        for c in self.copies:
            c.stop()
        self.lan.close()
        self.desk.close()


def main():
    run_shots("readme-screenshots", Shots, __doc__.split("\n\n")[0])


if __name__ == "__main__":
    main()
