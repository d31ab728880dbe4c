"""Two network namespaces joined by one veth pair, for the transfer tests and benchmark.

Host A is 10.251.0.1, host B is 10.251.0.2; each has a second address for a probe that
asks the other side across the link (10.251.0.3 in A, 10.251.0.4 in B). The
subnet exists only between the two; neither namespace has a route out. Everything made
is removed again by close(), and namespaces left by a run that was killed outright are
removed by the next (the owner's pid is in their names).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import pid_alive, sh, wait_until  # noqa: E402

SKIP = 77
PREFIX = "zt"
A, B, PROBE, PROBE_B = "10.251.0.1", "10.251.0.2", "10.251.0.3", "10.251.0.4"


def why_not():
    """Why namespaces cannot be made here, or "" when they can."""
    if os.geteuid() != 0:
        return "needs root to make network namespaces"
    if not shutil.which("ip"):
        return "needs iproute2 (the ip command)"
    # Root in a container may still be refused namespaces or veth links: try once.
    pair = Pair()
    try:
        pair.build()
    except RuntimeError as e:
        return "cannot make network namespaces here (%s)" % e
    finally:
        pair.close()
    return ""


class Pair:
    def __init__(self):
        self.tag = "%s%d" % (PREFIX, os.getpid())
        self.a, self.b = self.tag + "a", self.tag + "b"
        self.made = []

    def build(self):
        for line in sh("ip", "netns", "list", check=False).splitlines():
            name = line.split()[0] if line.strip() else ""
            m = re.match(r"^%s(\d+)[ab]$" % PREFIX, name)
            if m and not pid_alive(int(m.group(1))):
                sh("ip", "netns", "del", name, check=False)
        for ns in (self.a, self.b):
            sh("ip", "netns", "add", ns)
            self.made.append(ns)
            sh("ip", "-n", ns, "link", "set", "lo", "up")
        sh("ip", "link", "add", "veth0", "netns", self.a, "type", "veth",
           "peer", "name", "veth0", "netns", self.b)
        for ns, address in ((self.a, A), (self.b, B)):
            sh("ip", "-n", ns, "addr", "add", address + "/24", "dev", "veth0")
            sh("ip", "-n", ns, "link", "set", "veth0", "up")
            # The discovery group is multicast; without this route it has no way out.
            sh("ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", "veth0")
        sh("ip", "-n", self.a, "addr", "add", PROBE + "/24", "dev", "veth0")
        sh("ip", "-n", self.b, "addr", "add", PROBE_B + "/24", "dev", "veth0")
        return self

    def nft(self, ns, name, rules):
        """Loads an nftables table of that name with those chains into ns."""
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".nft", delete=False) as f:
            f.write("table inet %s {\n%s}\n" % (name, rules))
        try:
            sh("ip", "netns", "exec", ns, "nft", "-f", f.name)
        finally:
            os.remove(f.name)

    def drop_packets(self, ns, percent):
        """Loses that share of the packets in and out of ns."""
        self.nft(ns, "lossy",
                 " chain in { type filter hook input priority 0; numgen random mod 100 < %d drop; }\n"
                 " chain out { type filter hook output priority 0; numgen random mod 100 < %d drop; }\n"
                 % (percent, percent))

    def close_port(self, ns, port):
        """Nothing reaches or leaves port in ns, by TCP or UDP."""
        self.nft(ns, "closed",
                 " chain in { type filter hook input priority 0; th dport %d drop; th sport %d drop; }\n"
                 " chain out { type filter hook output priority 0; th dport %d drop; th sport %d drop; }\n"
                 % (port, port, port, port))

    def run(self, ns, argv):
        """argv to run a program inside ns (ip netns exec keeps the pid)."""
        return ["ip", "netns", "exec", ns] + list(argv)

    def close(self):
        for ns in reversed(self.made):
            sh("ip", "netns", "del", ns, check=False)
        self.made = []


_libc = None


class inside:
    """Sockets made in this block belong to namespace ns (only this thread moves)."""

    def __init__(self, ns):
        self.ns = ns

    def __enter__(self):
        global _libc
        if _libc is None:
            import ctypes
            _libc = ctypes.CDLL(None, use_errno=True)
        self.home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        target = os.open("/run/netns/" + self.ns, os.O_RDONLY)
        try:
            if _libc.setns(target, 0) != 0:
                raise OSError("setns %s failed" % self.ns)
        finally:
            os.close(target)
        return self

    def __exit__(self, *_):
        _libc.setns(self.home, 0)
        os.close(self.home)


def resident_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


class Copy:
    """A copy of the program in a namespace, with its own settings, log and download folder.
    contacts: (address, nickname) rows of its contact list."""

    def __init__(self, pair, ns, program, folder, address, nick, contacts, transfer=(),
                 control=False, start=True):
        self.folder, self.address, self.nick = folder, address, nick
        self.downloads = os.path.join(folder, "downloads")
        os.makedirs(self.downloads)
        cfg = os.path.join(folder, "cfg")
        os.makedirs(os.path.join(cfg, "ZOVI-Chat"))
        lines = ["[Options]", "TipOTDay=0", "[Transfer]", "DownloadFolder=" + self.downloads]
        lines += list(transfer)
        lines.append("[Users]")
        for k, (ip, name) in enumerate(contacts, 1):
            lines += ["IP%d=%s" % (k, ip), "Ws%d=ws-%s" % (k, name), "Nn%d=%s" % (k, name)]
        with open(os.path.join(cfg, "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.log = os.path.join(folder, "log.txt")
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        data = os.path.join(folder, "data")
        os.mkdir(data)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=cfg, XDG_DATA_HOME=data, HOME=folder, LC_ALL="C")
        self.env.pop("DISPLAY", None)
        self.env.pop("LANGUAGE", None)  # English lines, whatever the tester's language
        self.fifo = None
        if control:
            self.fifo = os.path.join(folder, "ctl")
            os.mkfifo(self.fifo)
            self.env["ZOVI_TEST_CONTROL"] = self.fifo
        self.pair, self.ns, self.program, self.cfg = pair, ns, program, cfg
        self.out = open(os.path.join(folder, "out.txt"), "w")
        self.proc = None
        if start:
            self.start()

    def start(self):
        self.proc = subprocess.Popen(
            self.pair.run(self.ns, [self.program, "--bind", self.address, "--config-dir",
                                    self.cfg, "--log-file", self.log, self.nick]),
            env=self.env, stdout=self.out, stderr=subprocess.STDOUT)

    def send_file(self, target, paths, **popen):
        """`--send-file TARGET PATH...` from this copy's settings; the running copy takes it
        when there is one, as the command line promises."""
        return subprocess.Popen(
            self.pair.run(self.ns, [self.program, "--bind", self.address, "--config-dir",
                                    self.cfg, "--send-file", target] + list(paths)),
            env=self.env, **popen)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        if self.proc is None:
            self.out.close()
            return None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        return self.proc.returncode


def answers_tcp(ns, address, port, seconds):
    """Whether something accepts connections at address:port in ns within seconds."""
    import socket
    import time
    end = time.monotonic() + seconds
    while True:
        with inside(ns):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(0.5)
        try:
            s.connect((address, port))
            return True
        except OSError:
            if time.monotonic() > end:
                return False
            time.sleep(0.1)
        finally:
            s.close()


def listening(ns, port, seconds):
    """Whether a TCP socket listens on port in ns within seconds (without connecting to it)."""
    import time
    end = time.monotonic() + seconds
    while True:
        if sh("ip", "netns", "exec", ns, "ss", "-Hltn", "sport = :%d" % port, check=False).strip():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.1)


