"""What the measuring scripts share: building their floor programs and starting a display."""
import os
import shutil
import subprocess
import sys
import time


def qt_flags(*modules):
    return subprocess.run(["pkg-config", "--cflags", "--libs"] + ["Qt6" + m for m in modules],
                          capture_output=True, text=True, check=True).stdout.split()


def build_cpp(source, out, flags):
    """A floor is built -O2, as a release build of the program is."""
    subprocess.run(["g++", "-O2", "-g", "-fPIC", "-std=c++17", source, "-o", out] + flags,
                   check=True)
    return out


def build_c(source, out, flags=("-lxcb",)):
    subprocess.run(["cc", "-O2", source, "-o", out] + list(flags), check=True)
    return out


def start_xvfb(numbers, size, who, window_manager=False):
    """Xvfb on the first free display of numbers, with openbox when asked and there:
    (xvfb, wm or None, ":N"). Exits the script when none starts."""
    for n in numbers:
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        p = subprocess.Popen(["Xvfb", ":%d" % n, "-nolisten", "tcp", "-screen", "0",
                              size + "x24"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                wm = None
                if window_manager and shutil.which("openbox"):
                    wm = subprocess.Popen(["openbox", "--sm-disable"],
                                          env=dict(os.environ, DISPLAY=":%d" % n),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(0.5)
                return p, wm, ":%d" % n
            if p.poll() is not None:
                break
            time.sleep(0.05)
        p.kill()
    sys.exit("%s: no Xvfb display could be started" % who)
