#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the URL tests: it records every request and answers by path.

Usage: http_recorder.py FOLDER PORT_FILE LOG_FILE [CERT_FILE KEY_FILE]
With a certificate and its key the server speaks HTTPS only.
Writes the port it listens on to PORT_FILE once it is ready. Every request is appended to LOG_FILE as
one JSON line: method, path, headers and body. Paths:
  /files/NAME      the file NAME of FOLDER, with its Content-Length
  /vars            the reply "a=1&b=two"
  /echo            the request body (or the query text of a GET) as the reply
  /pieces?n=N&size=S&pause=MS   N pieces of S bytes each with a pause before each piece
  /short           announces 100 bytes, sends 50 and closes
  /stall           announces 100000 bytes, sends 10 and waits 30 seconds
  /status?code=N   answers with the status N and a short body
  /endless         a body without a length that never ends (until the client goes)
  /trickle         announces 1000000 bytes and sends one byte every 0.4 seconds (until the client goes)
  /huge            announces 10**12 bytes and sends them (until the client goes)
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

folder, port_file, log_file = sys.argv[1], sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1")}
        with log_lock, open(log_file, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def reply(self, data, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path.startswith("/files/"):
            name = os.path.basename(url.path[len("/files/"):])
            with open(os.path.join(folder, name), "rb") as f:
                self.reply(f.read())
        elif url.path == "/vars":
            self.reply(b"a=1&b=two")
        elif url.path == "/echo":
            self.reply(body if self.command == "POST" else url.query.encode("latin-1"))
        elif url.path == "/pieces":
            n, size, pause = int(query["n"][0]), int(query["size"][0]), int(query["pause"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(n * size))
            self.end_headers()
            for i in range(n):
                time.sleep(pause / 1000.0)
                self.wfile.write(bytes([65 + i % 26]) * size)
                self.wfile.flush()
        elif url.path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 50)
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"y" * 10)
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
        elif url.path == "/status":
            data = b"a=refused"
            self.send_response(int(query["code"][0]))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
        elif url.path in ("/endless", "/trickle", "/huge"):
            self.send_response(200)
            if url.path == "/trickle":
                self.send_header("Content-Length", "1000000")
            elif url.path == "/huge":
                self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            block = b"z" if url.path == "/trickle" else b"a=1&" * 16384
            try:
                while True:
                    self.wfile.write(block)
                    self.wfile.flush()
                    if url.path == "/trickle":
                        time.sleep(0.4)
            except OSError:
                pass
            self.close_connection = True
        else:
            self.send_error(404)

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
