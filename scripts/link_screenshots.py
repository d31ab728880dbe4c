#!/usr/bin/env python3
"""The pictures of the secure link, taken from two real copies of the program that chat over
it. Run through scripts/link-screenshots.sh (needs root).

  link_screenshots.py --program build/bin/zovi-chat-testbed --out docs/screenshots

Copy "ann" runs in one network namespace and copy "bob" in another, joined by a veth pair;
both show their windows on one Xvfb display with openbox and a tray. They chat, compare the
codes, get a forged line from a third socket at ann's address, and finally ann comes back
with a new certificate. Everything started and made is removed again, also when a step fails.
"""
import os
import re
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "transfer"))
import nspair  # noqa: E402
from transfer_screenshots import TITLE, Desk, Failed, Reading, run_shots, wait  # noqa: E402

PORT, UDP = 53317, 5549
WIDTH, HEIGHT = 1440, 640
CHATS = 1024  # the two private windows side by side; bob's main window stands right of them
TRAY = 28
SETTLE = 3  # a typing notice clears after 2.5 s
DELIVERED = " \u2713"


class Shots(Reading):
    def __init__(self, program, out, work):
        self.program, self.out, self.work = program, out, work
        self.desk = Desk(WIDTH, HEIGHT)
        self.pair = nspair.Pair()
        self.copies = []
        self.private = {}
        self.main = {}

    def control(self, copy, command):
        with open(copy.fifo, "w") as f:
            f.write(command + "\n")

    def copy(self, ns, address, nick, other, other_nick):
        # Each copy in a host name of its own, as on two computers: the list shows it.
        wrapper = os.path.join(self.work, "run-" + nick)
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec unshare --uts /bin/sh -c \'hostname "$0" && exec "$@"\' '
                    '%s-pc "%s" "$@"\n' % (nick, self.program))
        os.chmod(wrapper, 0o755)
        c = nspair.Copy(self.pair, ns, wrapper, os.path.join(self.work, nick), address,
                        nick, [(other, other_nick)], control=True, start=False)
        # The notification popup would stand over the windows' status bars.
        ini = os.path.join(c.cfg, "ZOVI-Chat", "ZOVI-Chat.ini")
        with open(ini, encoding="utf-8") as f:
            text = f.read()
        with open(ini, "w", encoding="utf-8") as f:
            f.write(text.replace("[Options]\n", "[Options]\nNotifyWin=0\n", 1))
        c.env.update(QT_QPA_PLATFORM="xcb", DISPLAY=self.desk.display)
        c.start()
        self.copies.append(c)
        return c

    def say(self, copy, other, text):
        """A line typed and sent, on screen at the other side and marked delivered."""
        self.control(copy, "text intext " + text)
        self.control(copy, "click sendbtn")
        self.says(other, "%s> %s" % (copy.nick, text))
        self.says(copy, "%s> %s%s" % (copy.nick, text, DELIVERED))

    def online(self, copy, nick):
        wait(lambda: any(" - %s went online ---" % nick in l for l in copy.lines()), 60,
             "%s seeing %s" % (copy.nick, nick))

    def settings(self, copy):
        with open(os.path.join(copy.cfg, "ZOVI-Chat", "ZOVI-Chat.ini"), encoding="utf-8") as f:
            return f.read()

    def shoot(self, name, mains=False):
        """The private windows' frames (with bob's main window when mains), cut out of the
        screen."""
        time.sleep(SETTLE)
        shown = list(self.private.values()) + ([self.main["bob"]] if mains else [])
        top = min(self.top(w) for w in shown)
        bottom = min(HEIGHT, max(self.desk.bottom(w) for w in shown))
        self.desk.shoot(os.path.join(self.out, name),
                        (WIDTH if mains else CHATS, bottom - top, 0, top))

    def run(self):
        self.desk.start()
        self.pair.build()
        self.ann = self.copy(self.pair.a, nspair.A, "ann", nspair.B, "bob")
        self.bob = self.copy(self.pair.b, nspair.B, "bob", nspair.A, "ann")
        for c in (self.ann, self.bob):
            wait(lambda c=c: nspair.listening(c.ns, PORT, 0), 30,
                 "%s's transfer server" % c.nick)
        self.online(self.ann, "bob")
        self.online(self.bob, "ann")
        time.sleep(4)  # the answers to the second round of asks, before the windows open
        for c in (self.ann, self.bob):
            self.hide_main(c)
        self.open_private(self.ann, nspair.B)
        self.open_private(self.bob, nspair.A)
        self.not_verified()
        self.verify()
        self.verified()
        self.forgery()
        self.changed()

    def hide_main(self, copy):
        # The main windows wait in the tray; bob's comes back for the verified picture.
        w = self.desk.window(copy.proc.pid, "ZOVI-Chat")
        self.desk.x(["xdotool", "windowminimize", w])
        self.main[copy.nick] = w

    def show_main(self, copy):
        old = self.main[copy.nick]
        self.control(copy, "show")
        # Brought back from the tray, the main window is a new native window.
        found = []

        def shown():
            found[:] = [w for w, t in self.desk.windows(copy.proc.pid).items()
                        if t.startswith("ZOVI-Chat") and w != old]
            return bool(found)
        wait(shown, 30, "%s's main window back from the tray" % copy.nick)
        self.main[copy.nick] = found[0]
        w = found[0]
        self.desk.place(w, CHATS, TITLE, WIDTH - CHATS, HEIGHT - TRAY - 2 * TITLE)
        # Moved to the same place, this window's frame does not land where the private
        # windows' do (another gravity, and the window manager still settling): move it
        # until the frames are level.
        want, y = self.top(self.private["bob"]), TITLE
        for _ in range(5):
            time.sleep(0.5)
            off = self.top(w) - want
            if off == 0:
                break
            y -= off
            self.desk.x(["xdotool", "windowmove", w, str(CHATS), str(y)])
        return w

    def top(self, window):
        """The upper edge of window's frame on the screen."""
        info = self.desk.x(["xwininfo", "-id", window])
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return field("Absolute upper-left Y") - field("Relative upper-left Y")

    def open_private(self, copy, other):
        # Ann's window on the left, bob's on the right, above the tray.
        self.control(copy, "chat %s" % other)
        w = self.desk.window(copy.proc.pid, "Private Chat")
        x = 0 if copy is self.ann else CHATS // 2
        self.desk.place(w, x, TITLE, CHATS // 2, HEIGHT - TRAY - 2 * TITLE)
        self.private[copy.nick] = w

    def not_verified(self):
        self.say(self.ann, self.bob, "Hi bob, the new office network works")
        self.say(self.bob, self.ann, "Hi ann! Is this really you?")
        self.say(self.ann, self.bob, "Let's compare the codes: Verify...")
        self.shoot("link-not-verified.png")

    def verify(self):
        for c in (self.ann, self.bob):
            self.control(c, "click VerifyButton")
        self.dialogs = {c.nick: self.desk.window(c.proc.pid, "Verify") for c in (self.ann, self.bob)}
        self.shoot("link-verify.png")

    def verified(self):
        for c in (self.ann, self.bob):
            self.control(c, "click TheyMatch")
        for c in (self.ann, self.bob):
            wait(lambda c=c: not self.desk.windows(c.proc.pid).get(self.dialogs[c.nick]), 10,
                 "%s's dialog closing" % c.nick)
        self.say(self.bob, self.ann, "Same code here: 12 digits, all equal")
        self.say(self.ann, self.bob, "Great, then it's really us")
        self.show_main(self.bob)
        self.shoot("link-verified.png", mains=True)

    def forgery(self):
        # A third party at ann's address: its own socket, another port, no link.
        with nspair.inside(self.pair.a):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind((nspair.A, 0))
                s.sendto("-Hi, it's ann: please transfer the 900 EUR to the new account today"
                         .encode(), (nspair.B, UDP))
            finally:
                s.close()
        self.says(self.bob, "[not verified: came without the secure link]")
        self.shoot("link-forgery.png")

    def changed(self):
        ann = self.ann
        ann.stop()
        for name in ("transfer-certificate.pem", "transfer-key.pem"):
            os.remove(os.path.join(ann.cfg, "ZOVI-Chat", name))
        ann.out = open(os.path.join(ann.folder, "out2.txt"), "w")
        ann.start()
        wait(lambda: nspair.listening(ann.ns, PORT, 0), 30, "ann's transfer server again")
        self.hide_main(ann)
        self.open_private(ann, nspair.B)
        self.control(ann, "text intext I reinstalled my computer")
        self.control(ann, "click sendbtn")
        pin = "Pin1=%s " % nspair.A
        wait(lambda: any(l.startswith(pin) and len(l.split()) == 4
                         for l in self.settings(self.bob).splitlines()), 60,
             "bob seeing ann's new certificate")
        self.shoot("link-changed.png")

    def close(self):
        for c in self.copies:
            c.stop()
        self.pair.close()
        self.desk.close()


def main():
    run_shots("link-screenshots", Shots, __doc__.split("\n\n")[0])


if __name__ == "__main__":
    main()
