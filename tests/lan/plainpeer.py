#!/usr/bin/env python3
"""A plain peer for the LAN test bed: it speaks only the documented presence wire, as any
other copy of a compatible messenger would, and adds nothing of its own.

It binds the port on all addresses (so that it hears broadcasts), keeps its own contact
list, answers the asks of the contacts it lists, takes in an unlisted peer that announces
itself without a word back, and writes a diagnostic line to its log for every datagram a
listed contact sends that it would have to call unsupported or garbage.

Commands, one a line, on the control pipe:
  scan HOST        send the presence ask to HOST (an address or a broadcast address)
  contacts PATH    write the list to PATH: a line per row, "address icon nickname"
  exit             say goodbye to every contact and end
"""
import argparse
import os
import select
import socket
import sys
import time

PORT = 5549
ANNOUNCEMENTS = ("?ONLINE", "!ONLINE", "!OFFLINE")
# Words of the other families: a plain peer handles them, and we have no use for them.
OTHER_WORDS = ("!BUZZ", "!USER", "!TYPING", "?AVATARHEAD", "!AVATARHEAD", "?AVATARBODY",
               "!AVATARBODY", "!AVATAROFF", "!MOOD", "!LIVETYPE", "?CONF", "!CONF")


def fields(text):
    """Command, workstation and nickname fields, and whether all three blanks are there."""
    p1 = text.find(" ") + 1
    p2 = text.find(" ", p1) + 1 if p1 else 0
    p3 = text.find(" ", p2) + 1 if p2 else 0
    command = text[:p1 - 1] if p1 else text
    workstation = text[p2:p3 - 1] if p2 and p3 else ""
    nickname = text[p3:] if p3 else text
    return command, workstation, nickname, bool(p1 and p2 and p3)


class PlainPeer:
    def __init__(self, ip, nick, host, log):
        self.ip = ip
        self.nick = nick
        self.host = host
        self.rows = {}  # address -> [icon, nickname, workstation]
        self.log = open(log, "a", encoding="utf-8", buffering=1)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sock.bind(("0.0.0.0", PORT))
        self.sent = 0
        self.received = 0

    def envelope(self, word):
        return "%s %s %s %s" % (word, self.ip, self.host, self.nick)

    def send(self, to, text):
        try:
            self.sock.sendto(text.encode("latin-1", "replace"), (to, PORT))
            self.sent += 1
        except OSError:
            pass  # sends are never confirmed

    def line(self, text):
        self.log.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))

    def datagram(self, data, source):
        self.received += 1
        text = data.decode("latin-1")
        command, workstation, nickname, complete = fields(text)
        row = self.rows.get(source)
        if row is None:
            if (command in ANNOUNCEMENTS and complete and source != self.ip
                    and source != "127.0.0.1"):
                icon = "red" if command == "!OFFLINE" else "green"
                self.rows[source] = [icon, nickname, workstation]
                self.line("admitted %s %s %s" % (source, icon, nickname))
            return
        if command in ("?ONLINE", "!ONLINE"):
            row[:] = ["green", nickname, workstation]
            self.line("--- %s went online ---" % nickname)
            if command == "?ONLINE":
                self.send(source, self.envelope("!ONLINE"))
        elif command == "!OFFLINE":
            row[0] = "red"
            self.line("--- %s has gone offline ---" % row[1])
        elif command == "!STATUS":
            rest = text[len(command) + 1:]
            for word, icon in (("ONLINE", "green"), ("BUSY", "busy"), ("AWAY", "away")):
                if rest.startswith(word):
                    row[0] = icon
                    break
        elif command in OTHER_WORDS or text[:1] in ("-", "+"):
            pass
        elif text[:1] in ("!", "?"):
            self.line("--- unsupported command received (%s) ---" % text)
        elif text:
            self.line("--- garbage received  (%s) ---" % text)

    def control(self, command):
        if command.startswith("scan "):
            self.send(command[5:].strip(), self.envelope("?ONLINE"))
        elif command.startswith("contacts "):
            path = command[9:]
            with open(path + ".part", "w", encoding="utf-8") as f:
                for address, (icon, nickname, _) in self.rows.items():
                    f.write("%s %s %s\n" % (address, icon, nickname))
            os.replace(path + ".part", path)
        elif command == "exit":
            for address in self.rows:
                self.send(address, self.envelope("!OFFLINE"))
            return False
        return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ip", required=True)
    ap.add_argument("--nick", required=True)
    ap.add_argument("--control", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    peer = PlainPeer(args.ip, args.nick, "ws-" + args.nick, args.log)
    # Read and write, so that the pipe never reads as closed between two writers.
    fifo = os.open(args.control, os.O_RDWR | os.O_NONBLOCK)
    pending = b""
    running = True
    while running:
        ready, _, _ = select.select([peer.sock, fifo], [], [])
        if peer.sock in ready:
            for _ in range(256):
                try:
                    data, (source, _) = peer.sock.recvfrom(65536, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                peer.datagram(data, source)
        if fifo in ready:
            pending += os.read(fifo, 4096)
            while b"\n" in pending and running:
                command, pending = pending.split(b"\n", 1)
                running = peer.control(command.decode().strip())
    peer.line("sent %d received %d" % (peer.sent, peer.received))
    return 0


if __name__ == "__main__":
    sys.exit(main())
