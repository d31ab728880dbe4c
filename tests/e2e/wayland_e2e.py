#!/usr/bin/env python3
"""The program on a headless Weston of the test's own, read from the client side of the
Wayland protocol: the main window's toplevel carries the desktop entry's id as its app id,
has the main window's title and is mapped; a second start hands its launcher's activation
token to the running copy, which activates its window with it where the compositor offers
xdg-activation-v1: Weston 10 does not, so that is checked on a headless sway when one is
installed. Ends with 77 when Weston or Qt's Wayland plugin is missing. Loopback only."""
import argparse
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2ecommon import free_port, wait_until, check  # noqa: E402

ADDRESS = "127.0.0.9"
SENDER = "127.0.0.10"
OTHER = "127.0.0.11"
NICK = "wendy"
TITLE = "ZOVI-Chat 1.2 - " + NICK
APP_ID = "org.zovichat.ZoviChat"

# One request or event of WAYLAND_DEBUG's trace: direction, interface, id, name, arguments.
LINE = re.compile(r"^\[\s*[\d.]+\]\s+(->)?\s*([A-Za-z0-9_]+)@(\d+)\.([A-Za-z0-9_]+)\((.*)\)\s*$")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def stop(proc):
    """Ends a process politely, and for sure within half a minute."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Trace:
    """The toplevels a client made, followed through the object ids of its trace (ids are
    reused once destroyed, so they are bound as the trace goes)."""

    def __init__(self, text):
        self.globals = set()
        self.toplevels = []  # dicts: app_id, titles, surface, mapped
        self.activations = []  # (token, toplevel or None)
        self.tokens_given = set()  # tokens the compositor made for this client
        xdg_surface_of = {}  # xdg_surface id -> wl_surface id
        toplevel_of = {}  # xdg_toplevel id -> its dict
        attached = {}  # wl_surface id -> a buffer is attached, not yet committed
        for raw in text.splitlines():
            m = LINE.match(raw)
            if not m:
                continue
            request, iface, oid, name, args = bool(m.group(1)), m.group(2), m.group(3), \
                m.group(4), m.group(5)
            if not request:
                if iface == "xdg_activation_token_v1" and name == "done":
                    g = re.match(r'^"([^"]*)"', args)
                    if g:
                        self.tokens_given.add(g.group(1))
                if iface == "wl_registry" and name == "global":
                    g = re.search(r'"([^"]+)"', args)
                    if g:
                        self.globals.add(g.group(1))
                continue
            if iface == "xdg_wm_base" and name == "get_xdg_surface":
                ids = re.findall(r"@(\d+)", args)
                if len(ids) == 2:
                    xdg_surface_of[ids[0]] = ids[1]
            elif iface == "xdg_surface" and name == "get_toplevel":
                ids = re.findall(r"@(\d+)", args)
                if ids:
                    t = {"app_id": None, "titles": [], "surface": xdg_surface_of.get(oid),
                         "mapped": False}
                    self.toplevels.append(t)
                    toplevel_of[ids[0]] = t
            elif iface == "xdg_toplevel" and oid in toplevel_of:
                t = toplevel_of[oid]
                s = re.match(r'^"(.*)"$', args)
                if name == "set_app_id" and s:
                    t["app_id"] = s.group(1)
                elif name == "set_title" and s:
                    t["titles"].append(s.group(1))
                elif name == "destroy":
                    del toplevel_of[oid]
            elif iface == "wl_surface" and name == "attach":
                attached[oid] = not args.startswith("nil")
            elif iface == "wl_surface" and name == "commit" and attached.pop(oid, False):
                for t in toplevel_of.values():
                    if t["surface"] == oid:
                        t["mapped"] = True
            elif iface == "xdg_activation_v1" and name == "activate":
                a = re.match(r'^"([^"]*)",\s*wl_surface@(\d+)', args)
                if a:
                    owner = next((t for t in toplevel_of.values() if t["surface"] == a.group(2)),
                                 None)
                    self.activations.append((a.group(1), owner))

    def others(self):
        return [t for t in self.toplevels if TITLE not in t["titles"]]

    def main_window(self):
        return next((t for t in self.toplevels if TITLE in t["titles"]), None)


class Copy:
    def __init__(self, program, cfg, env, trace):
        self.trace = trace
        self.err = open(trace, "wb")
        self.proc = subprocess.Popen([program, "--bind", ADDRESS, "--config-dir", cfg, NICK],
                                     env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err)

    def text(self):
        self.err.flush()
        return read(self.trace)

    def end(self):
        stop(self.proc)
        self.err.close()


def qt_has_wayland(plugin_dir):
    dirs = [plugin_dir] if plugin_dir else []
    dirs += os.environ.get("QT_PLUGIN_PATH", "").split(":")
    dirs += glob.glob("/usr/lib/*/qt6/plugins")
    return any(glob.glob(os.path.join(d, "platforms", "libqwayland-*.so")) for d in dirs if d)


class Compositor:
    """A headless compositor of the test's own; socket is the absolute path of its socket."""

    def __init__(self, kind, root, base_env):
        self.kind = kind
        self.log = os.path.join(root, kind + ".log")
        self.socket = None
        env = dict(base_env)
        out = open(self.log, "wb")
        if kind == "weston":
            self.run = os.path.join(root, "weston-run")
            os.mkdir(self.run, 0o700)
            name = "zovi-wl-%d" % os.getpid()
            self.expected = os.path.join(self.run, name)
            cmd = ["weston", "--backend=headless-backend.so", "--socket=" + name,
                   "--idle-time=0", "--no-config"]
        else:
            # sway will not run as root: there it runs as nobody, in a folder of its own
            # outside the test's private one, which root's clients still reach.
            self.run = tempfile.mkdtemp(prefix="zovi-sway-")
            os.chmod(self.run, 0o700)
            config = os.path.join(self.run, "config")
            with open(config, "w") as f:
                f.write("output * bg #202020 solid_color\n")
            cmd = ["sway", "-c", config]
            if os.geteuid() == 0:
                os.chown(self.run, 65534, 65534)
                os.chown(config, 65534, 65534)
                cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + cmd
            env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                       WLR_LIBINPUT_NO_DEVICES="1", HOME=self.run)
            self.expected = None
        env["XDG_RUNTIME_DIR"] = self.run
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=out, start_new_session=True)
        out.close()

    def ready(self):
        if self.proc.poll() is not None:
            return True
        if self.expected:
            found = [self.expected] if os.path.exists(self.expected) else []
        else:
            found = [p for p in glob.glob(os.path.join(self.run, "wayland-*"))
                     if not p.endswith(".lock")]
        if found:
            self.socket = found[0]
        return self.socket is not None

    def end(self):
        stop(self.proc)
        if self.kind != "weston":
            shutil.rmtree(self.run, ignore_errors=True)


def session(kind, program, root, base, port, checks):
    """One start of the program on a fresh compositor and a second start handing it a
    token; checks(copy, trace, token, context) says what the running copy must have done
    then, and may start other clients (context's "others")."""
    folder = os.path.join(root, kind)
    os.mkdir(folder)
    cfg = os.path.join(folder, "cfg")
    os.makedirs(os.path.join(cfg, "ZOVI-Chat"))
    with open(os.path.join(cfg, "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
        f.write("[Settings]\nUDPPort=%d\nMyNickName=%s\n[Users]\n" % (port, NICK))
    comp = Compositor(kind, folder, base)
    first = None
    others = []
    try:
        check(wait_until(comp.ready, 60) and comp.socket,
              "%s did not open its socket: %s" % (kind, read(comp.log)[-2000:]))
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        env = dict(base, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=comp.socket,
                   QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client",
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        first = Copy(program, cfg, env, os.path.join(folder, "first.trace"))

        def mapped():
            t = Trace(first.text()).main_window()
            return t is not None and t["mapped"]
        check(wait_until(lambda: mapped() or first.proc.poll() is not None, 90),
              "%s: no mapped toplevel titled %r" % (kind, TITLE))
        check(first.proc.poll() is None, "the program ended: %s" % first.text()[-3000:])
        trace = Trace(first.text())
        main = trace.main_window()
        check(main["app_id"] == APP_ID,
              "%s: the app id is %r, not %r" % (kind, main["app_id"], APP_ID))
        print("wayland_e2e: %s: the main window is mapped with app id %s" % (kind, APP_ID))

        token = "zovi-test-token-%d" % (time.monotonic_ns() % 100000000)
        second = subprocess.run([program, "--bind", ADDRESS, "--config-dir", cfg, NICK],
                                env=dict(env, XDG_ACTIVATION_TOKEN=token, WAYLAND_DEBUG=""),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        err = second.stderr.decode(errors="replace")
        check(second.returncode == 0 and "its window was raised" in err,
              "%s: the second start: %d %r" % (kind, second.returncode, err[-2000:]))
        check(token not in err, "the second start printed the token")
        checks(first, trace, token, dict(cfg=cfg, env=env, folder=folder, others=others, run=comp.run))
    finally:
        if first:
            first.end()
        for p in others:
            if p.poll() is None:
                p.terminate()
                p.wait(30)
        comp.end()


def activated_with(first, token):
    return any(tok == token and owner is not None and TITLE in owner["titles"]
               for tok, owner in Trace(first.text()).activations)


def run(program, plugin_dir, attention_built):
    if not shutil.which("weston"):
        print("wayland_e2e: weston is not installed; skipped")
        return 77
    if not qt_has_wayland(plugin_dir):
        print("wayland_e2e: Qt's Wayland platform plugin is not installed; skipped")
        return 77
    port = free_port([ADDRESS])
    if not port:
        print("wayland_e2e: cannot bind %s; skipped" % ADDRESS)
        return 77
    root = tempfile.mkdtemp(prefix="zovi-wayland-")
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN",
                         "DESKTOP_STARTUP_ID", "QT_QPA_PLATFORM", "WAYLAND_DEBUG",
                         "XDG_RUNTIME_DIR", "SWAYSOCK")}
    try:
        def on_weston(first, trace, token, _):
            if "xdg_activation_v1" in trace.globals:
                check(wait_until(lambda: activated_with(first, token), 60),
                      "weston: no xdg_activation_v1.activate with the token for the main window")
                print("wayland_e2e: weston: the running copy activated its window with the token")
            else:
                # Weston 10 has no activation protocol: nothing can carry the token there.
                time.sleep(1)
                check(token not in first.text(), "weston: the token went out without a protocol")
                print("wayland_e2e: weston: no xdg_activation_v1 here; the running copy "
                      "answered and the token went nowhere")
        session("weston", program, root, base, port, on_weston)

        if shutil.which("sway"):
            def on_sway(first, trace, token, ctx):
                check("xdg_activation_v1" in trace.globals, "sway offers no xdg_activation_v1")
                check(wait_until(lambda: activated_with(first, token), 60),
                      "sway: no xdg_activation_v1.activate with the token for the main window")
                print("wayland_e2e: sway: the running copy activated its window with the token")
                if not attention_built:
                    print("wayland_e2e: sway: built without attention on Wayland: not checked")
                    return
                # A private line in a window that lost the focus to another program: the
                # window asks for attention with a token of its own. (sway maps every
                # window, a minimised one too, and focuses it: the first line's window
                # is seen at once.)
                sender = os.path.join(ctx["folder"], "sender")
                os.makedirs(os.path.join(sender, "ZOVI-Chat"))
                with open(os.path.join(sender, "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
                    f.write("[Settings]\nUDPPort=%d\nMyNickName=sam\n[Users]\nIP1=%s\n"
                            "Ws1=ws-wendy\nNn1=%s\n" % (port, ADDRESS, NICK))
                quiet = {k: v for k, v in base.items() if k != "XDG_RUNTIME_DIR"}

                def send(text):
                    r = subprocess.run([program, "--config-dir", sender, "--bind", SENDER,
                                        "--send", NICK, text], env=quiet,
                                       stdin=subprocess.DEVNULL, capture_output=True,
                                       timeout=60)
                    check(r.returncode == 0, "the send failed: %r" % r.stderr[-1000:])

                send("first line")
                check(wait_until(lambda: any(t["mapped"] for t in Trace(first.text()).others()
                                             if any("Private" in x for x in t["titles"])), 60),
                      "sway: no private window was mapped")
                # Another program takes the focus: a copy of this one with settings of its own.
                other_cfg = os.path.join(ctx["folder"], "other-cfg")
                os.makedirs(os.path.join(other_cfg, "ZOVI-Chat"))
                with open(os.path.join(other_cfg, "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
                    f.write("[Settings]\nUDPPort=%d\nMyNickName=otto\n[Users]\n" % port)
                other_trace = os.path.join(ctx["folder"], "other.trace")
                configures = first.text().count(".configure(")
                with open(other_trace, "wb") as out:
                    ctx["others"].append(subprocess.Popen(
                        [program, "--bind", OTHER, "--config-dir", other_cfg, "otto"],
                        env=ctx["env"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=out))
                check(wait_until(lambda: any(t["mapped"] for t in
                                             Trace(read(other_trace)).toplevels), 90),
                      "sway: the other program made no window")
                # The running copy hears that its window lost the focus.
                check(wait_until(lambda: first.text().count(".configure(") > configures, 60),
                      "sway: the program was not told of the other window")
                send("are you there?")

                def attention():
                    t = Trace(first.text())
                    return [owner for tok, owner in t.activations
                            if tok in t.tokens_given and owner is not None
                            and owner in t.others()]
                check(wait_until(lambda: attention(), 60),
                      "sway: the private window asked for no attention")
                title = attention()[0]["titles"][-1]
                print("wayland_e2e: sway: the private window asked for attention (%s)" % title)

                # ... and the compositor shows it as urgent.
                def urgent():
                    ipc = glob.glob(os.path.join(ctx["run"], "sway-ipc.*.sock"))
                    if not ipc:
                        return False
                    r = subprocess.run(["swaymsg", "-s", ipc[0], "-t", "get_tree"],
                                       capture_output=True, timeout=30)
                    try:
                        tree = json.loads(r.stdout.decode(errors="replace"))
                    except ValueError:
                        return False
                    stack = [tree]
                    while stack:
                        n = stack.pop()
                        if n.get("name") == title and n.get("urgent"):
                            return True
                        stack += n.get("nodes", []) + n.get("floating_nodes", [])
                    return False
                check(wait_until(urgent, 60), "sway: the private window is not shown urgent")
                print("wayland_e2e: sway: and sway shows it urgent")
            session("sway", program, root, base, port, on_sway)
        else:
            print("wayland_e2e: sway is not installed: the token's use is not checked")
        print("wayland_e2e: ok")
        return 0
    except AssertionError as e:
        print("wayland_e2e: FAILED: %s" % e)
        return 1
    finally:
        if os.environ.get("ZOVI_KEEP_TRACE"):
            print("wayland_e2e: kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="the zovi-chat program")
    ap.add_argument("--qt-plugins", default="", help="Qt's plugin folder")
    ap.add_argument("--no-attention", action="store_true",
                    help="the program was built without attention on Wayland")
    a = ap.parse_args()
    sys.exit(run(os.path.abspath(a.program), a.qt_plugins, not a.no_attention))
