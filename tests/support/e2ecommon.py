"""What the scripts that drive real copies of the program on loopback share."""
import errno
import os
import socket
import subprocess
import time


def sh(*args, check=True):
    """Runs a command; its output, or RuntimeError with its complaint when it fails."""
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def pid_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def free_port(addresses):
    """A UDP port that is free on every one of the addresses, or 0."""
    for _ in range(50):
        held = []
        try:
            first = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            held.append(first)
            first.bind((addresses[0], 0))
            port = first.getsockname()[1]
            for a in addresses[1:]:
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                held.append(s)
                s.bind((a, port))
            return port
        except OSError:
            continue
        finally:
            for s in held:
                s.close()
    return 0


def wait_until(pred, seconds, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(step)
    return pred()


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def write_config(folder, lines):
    """A settings file as the program keeps it, in folder/ZOVI-Chat."""
    os.makedirs(os.path.join(folder, "ZOVI-Chat"))
    with open(os.path.join(folder, "ZOVI-Chat", "ZOVI-Chat.ini"), "w") as f:
        f.write("\n".join(lines) + "\n")


def control(fifo, command, seconds=10):
    """Hands a command to a copy's test-control pipe. The copy opens the pipe only once its
    window is up, a little after its log says it is ready: until then, wait for it."""
    end = time.monotonic() + seconds
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as e:
            if e.errno not in (errno.ENXIO, errno.ENOENT) or time.monotonic() > end:
                raise
            time.sleep(0.05)
    try:
        os.write(fd, (command + "\n").encode())
    finally:
        os.close(fd)
