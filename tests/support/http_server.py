#!/usr/bin/python3
"""A local HTTP server for the network tests, on 127.0.0.1 only.

Usage: http_server.py ROOT PORT_FILE

Serves the files under ROOT (content type from the extension) and a few
scripted routes that behave like hostile or unusual servers. Writes its port
to PORT_FILE once it listens. Every request path is logged and can be read
back from /__log (one path per line, the log itself excluded); /__clear
empties the log.

Scripted routes:
  /status/CODE/REST    the file REST, answered with status CODE
  /redirect/N/REST     N redirects (302), the last to /REST
  /to?URL              one redirect to URL (any scheme)
  /loop                redirects to itself for ever
  /slow                an HTML page sent one byte a second, never ending
  /huge                a 50 MB HTML page; /__sent tells how much of it left
  /gzip-bomb           a small gzip body that expands to 64 MB
/__agent gives the User-Agent of the latest logged request.
"""
import gzip
import http.server
import io
import os
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(sys.argv[1])
LOG = []
LOG_LOCK = threading.Lock()
SENT = {"huge": 0}
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".json": "application/manifest+json",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".jpg": "image/jpeg",
    ".svg": "image/svg+xml",
    ".txt": "text/plain",
}


BOMB = []
AGENT = [""]


def bomb():
    if not BOMB:
        buffer = io.BytesIO()
        with gzip.GzipFile(fileobj=buffer, mode="wb", compresslevel=9) as stream:
            chunk = b"<" + b"a" * (1 << 20)
            for _ in range(64):
                stream.write(chunk)
        BOMB.append(buffer.getvalue())
    return BOMB[0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; with Nagle's algorithm the
    # body would wait for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *arguments):
        pass

    def send_body(self, status, body, content_type="text/html; charset=utf-8", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def serve_file(self, relative, status=200):
        path = os.path.abspath(os.path.join(ROOT, urllib.parse.unquote(relative).lstrip("/")))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            self.send_body(404, b"<html><title>404 Not Found</title></html>")
            return
        with open(path, "rb") as stream:
            body = stream.read()
        self.send_body(status, body, TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream"))

    def do_GET(self):
        path = self.path
        if path == "/__log":
            with LOG_LOCK:
                body = "".join(line + "\n" for line in LOG).encode()
            self.send_body(200, body, "text/plain")
            return
        if path == "/__clear":
            with LOG_LOCK:
                LOG.clear()
            self.send_body(200, b"", "text/plain")
            return
        if path == "/__sent":
            self.send_body(200, str(SENT["huge"]).encode(), "text/plain")
            return
        if path == "/__agent":
            self.send_body(200, AGENT[0].encode(), "text/plain")
            return
        with LOG_LOCK:
            LOG.append(path)
            AGENT[0] = self.headers.get("User-Agent", "")
        parts = path.split("/", 3)
        if path.startswith("/status/") and len(parts) == 4:
            self.serve_file(parts[3], int(parts[2]))
        elif path.startswith("/redirect/") and len(parts) == 4:
            count = int(parts[2])
            if count > 1:
                self.redirect("/redirect/%d/%s" % (count - 1, parts[3]))
            else:
                self.redirect("/" + parts[3])
        elif path.startswith("/to?"):
            self.redirect(urllib.parse.unquote(path[4:]))
        elif path == "/loop":
            self.redirect("/loop")
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            try:
                for byte in b"<html><title>Slow</title>" * 1000:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
        elif path == "/huge":
            size = 50 * 1000 * 1000
            SENT["huge"] = 0
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"<html><title>Huge</title>" + b" " * (65536 - 25)
            try:
                while SENT["huge"] < size:
                    piece = chunk[: size - SENT["huge"]]
                    self.wfile.write(piece)
                    SENT["huge"] += len(piece)
            except OSError:
                pass
        elif path == "/gzip-bomb":
            self.send_body(200, bomb(), "text/html", {"Content-Encoding": "gzip"})
        else:
            self.serve_file(path.split("?", 1)[0])


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up early are what several routes test for.
        pass


server = Server(("127.0.0.1", 0), Handler)
temporary = sys.argv[2] + ".tmp"
with open(temporary, "w") as stream:
    stream.write(str(server.server_address[1]))
os.rename(temporary, sys.argv[2])
server.serve_forever()
