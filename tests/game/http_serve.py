#!/usr/bin/env python3
"""Runs a command against a small HTTP server on 127.0.0.1.

    http_serve.py [--archive KIND]... [--zip-game FILE] [--timeout SECONDS]
                  -- COMMAND...

The server listens on a free loopback port and stops when the command ends
(the command is killed after the time-out, 50 s by default).
In COMMAND, {port} stands for its port and {closed} for a loopback port
where nothing listens. The command's output passes through; its exit status
is this script's. Proxies are switched off for the command.

Paths:
  /hello         200 "hello" (Content-Type text/plain, X-Test yes)
  /echo          any method: 200 "<METHOD> ct=<Content-Type> accept=<Accept>
                 xbad=<X-Bad> body=<body>" ("none" for a missing header)
  /missing       404 "nope"
  /short         200 announcing 100 bytes, sending 5, then closing
  /redirect      302 to /hello
  /pixel.png     200 a 5 x 3 white PNG
  /gone          404 without a body
  /GameAssetsIOS.zip
                 each request takes the next --archive KIND, the last one
                 repeating: "good" (a ZIP holding assets/game.ios, the
                 --zip-game file, and assets/data.txt), "nogame" (a ZIP without it), "garbage"
                 (not a ZIP), "404" (status 404)
"""
import argparse
import io
import os
import socket
import struct
import subprocess
import sys
import threading
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_zip(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            z.writestr(name, content)
    return data.getvalue()


def png_bytes(width, height):
    """An 8-bit RGBA PNG of opaque white."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    rows = b"".join(b"\x00" + b"\xff" * (4 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Handler(BaseHTTPRequestHandler):
    archives = []
    game = b""
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path.split("?")[0]
        if path == "/hello":
            self.send(200, b"hello", [("Content-Type", "text/plain"), ("X-Test", "yes")])
        elif path == "/echo":
            text = "%s ct=%s accept=%s xbad=%s body=%s" % (
                self.command, self.headers.get("Content-Type", "none"), self.headers.get("Accept", "none"),
                self.headers.get("X-Bad", "none"), body.decode("utf-8", "replace"))
            self.send(200, text.encode("utf-8"), [("Content-Type", "text/plain")])
        elif path == "/missing":
            self.send(404, b"nope")
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"hello")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/redirect":
            self.send(302, b"", [("Location", "/hello")])
        elif path == "/pixel.png":
            self.send(200, png_bytes(5, 3), [("Content-Type", "image/png")])
        elif path == "/gone":
            self.send(404, b"")
        elif path == "/GameAssetsIOS.zip":
            with Handler.lock:
                kind = Handler.archives.pop(0) if len(Handler.archives) > 1 else Handler.archives[0]
            if kind == "good":
                self.send(200, make_zip([("assets/game.ios", Handler.game), ("assets/data.txt", b"bundled text")]))
            elif kind == "nogame":
                self.send(200, make_zip([("assets/readme.txt", b"no game here")]))
            elif kind == "garbage":
                self.send(200, b"this is not an archive")
            else:
                self.send(404, b"no archive")
        else:
            self.send(404, b"unknown path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = answer


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--archive", action="append", default=[])
    parser.add_argument("--zip-game")
    parser.add_argument("--timeout", type=float, default=300.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command after --")
    Handler.archives = args.archive or ["good"]
    if args.zip_game:
        with open(args.zip_game, "rb") as f:
            Handler.game = f.read()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    port = str(server.server_address[1])
    closed = str(closed_port())
    command = [c.replace("{port}", port).replace("{closed}", closed) for c in command]
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    env["no_proxy"] = "*"
    try:
        return subprocess.run(command, env=env, timeout=args.timeout).returncode
    except subprocess.TimeoutExpired:
        sys.stderr.write("timed out after %gs: %s\n" % (args.timeout, " ".join(command)))
        return 1
    finally:
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
