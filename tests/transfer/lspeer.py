#!/usr/bin/env python3
"""A small peer of the LocalSend protocol v2, written for the test bed from the protocol
document, on the standard library only (and the openssl command for its certificate).

    lspeer.py receive --dir DIR [--mode accept|decline|nothing] [--pin PIN] [--http]
                      [--rate BYTES_PER_S] [--decide-after S] [--bind 127.0.0.1] [--port 0]
                      [--multicast 224.0.0.167:53317 [--multicast-if ADDR]]
    lspeer.py send --to HOST --port PORT [--fingerprint HEX] [--http] [--pin PIN]
                   [--cancel-after BYTES] PATH...

Both print one JSON object a line on stdout: {"event": ..., ...}. The receiver starts with
{"event": "listening", "port": N, "fingerprint": HEX}. With --multicast it announces itself
on the group, answers announcements with a register request (or a datagram when that fails)
and reports "discovered" and "registered" events; run that only inside a network namespace.
The sender exits 0 when every file
arrived, 3 when declined, 4 on a certificate that is not the announced one, 5 when a PIN is
needed or refused, 6 on 409, 7 on 429, 8 when it cancelled itself, 1 on anything else.
"""

import argparse
import hashlib
import http.client
import http.server
import json
import os
import secrets
import shutil
import socket
import struct
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

API = "/api/localsend/v2/"
MAX_META = 4 * 1024 * 1024
MAX_FILES = 10000
CHUNK = 64 * 1024

_print_lock = threading.Lock()


def emit(event, **fields):
    with _print_lock:
        sys.stdout.write(json.dumps(dict(event=event, **fields)) + "\n")
        sys.stdout.flush()


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=lspeer"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(cert, encoding="ascii") as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    return cert, key, hashlib.sha256(der).hexdigest()


def device_info(args, fingerprint, port):
    return {"alias": args.alias, "version": "2.0", "deviceModel": "lspeer",
            "deviceType": "headless", "fingerprint": fingerprint, "port": port,
            "protocol": "http" if args.http else "https", "download": False}


def safe_name(name):
    """The relative path a file may take inside the target folder, or None."""
    if not isinstance(name, str) or not name or len(name) > 4096:
        return None
    if name.startswith("/") or "\\" in name or any(ord(c) < 32 or ord(c) == 127 for c in name):
        return None
    parts = name.split("/")
    if any(p in ("", ".", "..") for p in parts):
        return None
    return os.path.join(*parts)


class Session:
    def __init__(self, files, address):
        self.id = secrets.token_hex(8)
        self.files = files  # id -> metadata
        self.tokens = {fid: secrets.token_hex(16) for fid in files}
        self.address = address
        self.received = set()
        self.cancelled = threading.Event()


class Receiver(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set on the class by serve()

    def log_message(self, *_):
        pass

    def answer(self, code, body=None):
        data = b"" if body is None else json.dumps(body).encode()
        self.send_response(code)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def read_body(self, limit):
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit() or int(length) > limit:
            self.close_connection = True
            return None
        return self.rfile.read(int(length))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == API + "info":
            self.answer(200, self.state["info"])
        else:
            self.answer(404)

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        route = url.path[len(API):] if url.path.startswith(API) else ""
        if route == "register":
            body = self.read_body(MAX_META)
            try:
                peer = json.loads(body)
                if not isinstance(peer, dict):
                    raise ValueError
            except (TypeError, ValueError):
                return self.answer(400)
            emit("registered", address=self.client_address[0], alias=peer.get("alias"),
                 fingerprint=peer.get("fingerprint"), port=peer.get("port"),
                 protocol=peer.get("protocol"))
            return self.answer(200, self.state["info"])
        if route == "prepare-upload":
            return self.prepare(query)
        if route == "upload":
            return self.upload(query)
        if route == "cancel":
            return self.cancel(query)
        self.read_body(MAX_META)
        self.answer(404)

    def prepare(self, query):
        st = self.state
        args = st["args"]
        body = self.read_body(MAX_META)
        if body is None:
            return self.answer(413)
        with st["lock"]:
            if args.pin:
                if query.get("pin") != args.pin:
                    st["pin_attempts"] += 1
                    emit("pin", given=query.get("pin"))
                    return self.answer(429 if st["pin_attempts"] > 3 else 401)
            if st["session"] is not None:
                emit("busy")
                return self.answer(409)
            try:
                meta = json.loads(body)
                files = meta["files"]
                if not isinstance(files, dict) or not files or len(files) > MAX_FILES:
                    raise ValueError
                for fid, f in files.items():
                    if f.get("id") != fid or safe_name(f.get("fileName")) is None:
                        raise ValueError
                    if not isinstance(f.get("size"), int) or f["size"] < 0:
                        raise ValueError
            except (ValueError, KeyError, TypeError, AttributeError):
                return self.answer(400)
            emit("prepare", alias=meta.get("info", {}).get("alias"),
                 files=sorted(f["fileName"] for f in files.values()))
            if args.mode == "decline":
                return self.answer(403)
            if args.mode == "nothing":
                return self.answer(204)
            session = Session(files, self.client_address[0])
            st["session"] = session
        # The user of a real receiver takes a while to decide; the session is held meanwhile.
        time.sleep(args.decide_after)
        self.answer(200, {"sessionId": session.id, "files": session.tokens})

    def upload(self, query):
        st = self.state
        with st["lock"]:
            session = st["session"]
            sid, fid, token = query.get("sessionId"), query.get("fileId"), query.get("token")
            if not sid or not fid or not token:
                self.close_connection = True
                return self.answer(400)
            if (session is None or session.id != sid or session.tokens.get(fid) != token
                    or self.client_address[0] != session.address or fid in session.received):
                self.close_connection = True
                return self.answer(403)
            meta = session.files[fid]
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit() or int(length) != meta["size"]:
            self.close_connection = True
            return self.answer(400)
        final = os.path.join(st["args"].dir, safe_name(meta["fileName"]))
        part = final + ".part"
        os.makedirs(os.path.dirname(final), exist_ok=True)
        left = meta["size"]
        digest = hashlib.sha256()
        rate = st["args"].rate
        started = time.monotonic()
        done = 0
        first = True
        try:
            with open(part, "wb") as out:
                while left > 0:
                    if session.cancelled.is_set():
                        raise ConnectionError("cancelled")
                    chunk = self.rfile.read(min(CHUNK, left))
                    if not chunk:
                        raise ConnectionError("short body")
                    out.write(chunk)
                    digest.update(chunk)
                    left -= len(chunk)
                    done += len(chunk)
                    if first:
                        first = False
                        emit("upload-started", fileId=fid, name=meta["fileName"])
                    if rate:
                        ahead = done / rate - (time.monotonic() - started)
                        if ahead > 0:
                            time.sleep(ahead)
        except (ConnectionError, OSError) as e:
            if os.path.exists(part):
                os.remove(part)
            emit("upload-aborted", fileId=fid, reason=str(e))
            self.close_connection = True
            return None
        if meta.get("sha256") and meta["sha256"].lower() != digest.hexdigest():
            os.remove(part)
            emit("upload-bad-hash", fileId=fid)
            return self.answer(400)
        os.replace(part, final)
        emit("received", fileId=fid, name=meta["fileName"], size=meta["size"])
        with st["lock"]:
            session.received.add(fid)
            if session.received == set(session.files):
                st["session"] = None
                emit("done", sessionId=session.id)
        return self.answer(200)

    def cancel(self, query):
        st = self.state
        self.read_body(MAX_META)
        with st["lock"]:
            session = st["session"]
            if session is None or session.id != query.get("sessionId") \
                    or session.address != self.client_address[0]:
                return self.answer(403)
            session.cancelled.set()
            st["session"] = None
        emit("cancel", sessionId=session.id)
        self.answer(200)


def receive(args):
    with tempfile.TemporaryDirectory(prefix="lspeer-") as folder:
        server = http.server.ThreadingHTTPServer((args.bind, args.port), Receiver)
        server.daemon_threads = True
        fingerprint = secrets.token_hex(32)
        if not args.http:
            cert, key, fingerprint = make_certificate(folder)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            # The handshake happens in the request's thread, so one slow client stalls nobody.
            server.socket = context.wrap_socket(server.socket, server_side=True,
                                                do_handshake_on_connect=False)
        port = server.server_address[1]
        Receiver.state = {"args": args, "lock": threading.Lock(), "session": None,
                          "pin_attempts": 0, "info": device_info(args, fingerprint, port)}
        emit("listening", port=port, fingerprint=fingerprint)
        if args.multicast:
            threading.Thread(target=multicast, args=(args, Receiver.state["info"]),
                             daemon=True).start()
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


def register_at(address, peer, info):
    """POST register to a device that announced itself; its certificate is only recorded."""
    port = peer.get("port")
    if not isinstance(port, int) or not 0 < port < 65536:
        raise ValueError("bad port")
    if peer.get("protocol") == "http":
        conn = http.client.HTTPConnection(address, port, timeout=10)
    else:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        conn = http.client.HTTPSConnection(address, port, timeout=10, context=context)
    try:
        conn.request("POST", API + "register", body=json.dumps(info).encode(),
                     headers={"Content-Type": "application/json"})
        reply = conn.getresponse()
        reply.read(MAX_META)
        return reply.status
    finally:
        conn.close()


def multicast(args, info):
    group, _, port = args.multicast.partition(":")
    port = int(port or 53317)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", port))
    local = socket.inet_aton(args.multicast_if or "0.0.0.0")
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton(group), local))
    if args.multicast_if:
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, local)
    sock.sendto(json.dumps(dict(info, announce=True)).encode(), (group, port))
    emit("announced", group=group, port=port)
    while True:
        data, (address, _) = sock.recvfrom(65536)
        try:
            peer = json.loads(data)
            if not isinstance(peer, dict):
                continue
        except ValueError:
            continue
        if peer.get("fingerprint") == info["fingerprint"]:
            continue  # our own announcement, looped back
        emit("discovered", address=address, alias=peer.get("alias"),
             fingerprint=peer.get("fingerprint"), port=peer.get("port"),
             protocol=peer.get("protocol"), announce=peer.get("announce"))
        if peer.get("announce") is True:
            try:
                status = register_at(address, peer, info)
                emit("register-sent", address=address, status=status)
            except (OSError, ValueError, http.client.HTTPException) as e:
                # The document's fallback: answer on the group instead.
                sock.sendto(json.dumps(dict(info, announce=False)).encode(), (group, port))
                emit("register-failed", address=address, reason=str(e))


def collect(paths):
    files = []
    for path in paths:
        path = os.path.abspath(path)
        if os.path.isdir(path):
            parent = os.path.dirname(path)
            for root, _, names in os.walk(path):
                for name in sorted(names):
                    full = os.path.join(root, name)
                    files.append((os.path.relpath(full, parent).replace(os.sep, "/"), full))
        else:
            files.append((os.path.basename(path), path))
    return files


class Client:
    def __init__(self, args):
        self.args = args
        self.context = None
        if not args.http:
            # The certificate is self-signed: it is checked by its fingerprint below.
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            self.context.check_hostname = False
            self.context.verify_mode = ssl.CERT_NONE

    def connect(self):
        if self.args.http:
            conn = http.client.HTTPConnection(self.args.to, self.args.port, timeout=120)
        else:
            conn = http.client.HTTPSConnection(self.args.to, self.args.port, timeout=120,
                                               context=self.context)
        conn.connect()
        if not self.args.http:
            seen = hashlib.sha256(conn.sock.getpeercert(binary_form=True)).hexdigest()
            emit("certificate", fingerprint=seen)
            if self.args.fingerprint and seen != self.args.fingerprint.lower():
                conn.close()
                raise SystemExit(4)
        return conn

    def post(self, route, query, body=b""):
        conn = self.connect()
        url = API + route + ("?" + urllib.parse.urlencode(query) if query else "")
        conn.request("POST", url, body=body, headers={"Content-Type": "application/json"})
        reply = conn.getresponse()
        data = reply.read(MAX_META)
        conn.close()
        return reply.status, data


def send(args):
    client = Client(args)
    files = collect(args.paths)
    meta = {}
    for index, (name, full) in enumerate(files):
        with open(full, "rb") as f:
            sha = hashlib.sha256(f.read()).hexdigest() if os.path.getsize(full) < 1 << 20 else None
        meta[str(index)] = {"id": str(index), "fileName": name, "size": os.path.getsize(full),
                            "fileType": "application/octet-stream", "sha256": sha, "preview": None}
    info = {"alias": args.alias, "version": "2.0", "deviceModel": "lspeer",
            "deviceType": "headless", "fingerprint": secrets.token_hex(32), "port": 53317,
            "protocol": "http" if args.http else "https", "download": False}
    query = {"pin": args.pin} if args.pin else {}
    status, data = client.post("prepare-upload", query, json.dumps({"info": info, "files": meta}).encode())
    emit("prepared", status=status)
    codes = {204: 0, 401: 5, 403: 3, 409: 6, 429: 7}
    if status != 200:
        return codes.get(status, 1)
    answer = json.loads(data)
    session, tokens = answer["sessionId"], answer["files"]
    sent = 0
    for fid, token in tokens.items():
        name, full = files[int(fid)]
        size = meta[fid]["size"]
        conn = client.connect()
        url = API + "upload?" + urllib.parse.urlencode(
            {"sessionId": session, "fileId": fid, "token": token})
        conn.putrequest("POST", url)
        conn.putheader("Content-Length", str(size))
        conn.putheader("Content-Type", "application/octet-stream")
        conn.endheaders()
        with open(full, "rb") as f:
            while True:
                chunk = f.read(CHUNK)
                if not chunk:
                    break
                if args.cancel_after is not None and sent + len(chunk) > args.cancel_after:
                    conn.close()
                    status, _ = client.post("cancel", {"sessionId": session})
                    emit("cancelled", status=status)
                    return 8
                conn.send(chunk)
                sent += len(chunk)
        reply = conn.getresponse()
        reply.read(MAX_META)
        conn.close()
        emit("uploaded", fileId=fid, name=name, status=reply.status)
        if reply.status != 200:
            return 1
    emit("done", sessionId=session)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("receive")
    r.add_argument("--dir", required=True)
    r.add_argument("--mode", choices=["accept", "decline", "nothing"], default="accept")
    r.add_argument("--pin", default="")
    r.add_argument("--http", action="store_true")
    r.add_argument("--rate", type=float, default=0, help="bytes a second an upload is read at")
    r.add_argument("--decide-after", type=float, default=0)
    r.add_argument("--bind", default="127.0.0.1")
    r.add_argument("--port", type=int, default=0)
    r.add_argument("--alias", default="Test Peer")
    r.add_argument("--multicast", default="", help="GROUP:PORT to announce on and listen to")
    r.add_argument("--multicast-if", default="", help="the address of the interface for it")
    s = sub.add_parser("send")
    s.add_argument("--to", required=True)
    s.add_argument("--port", type=int, default=53317)
    s.add_argument("--fingerprint", default="")
    s.add_argument("--http", action="store_true")
    s.add_argument("--pin", default="")
    s.add_argument("--cancel-after", type=int, default=None)
    s.add_argument("--alias", default="Test Peer")
    s.add_argument("paths", nargs="+")
    args = parser.parse_args()
    if args.command == "receive":
        if not shutil.which("openssl") and not args.http:
            sys.exit("lspeer: the openssl command is needed for HTTPS")
        receive(args)
        return 0
    try:
        return send(args)
    except (OSError, http.client.HTTPException, ValueError, KeyError) as e:
        emit("error", reason=str(e))
        return 1


if __name__ == "__main__":
    sys.exit(main())
