#!/usr/bin/env python3
"""HTTP servers for the HTTP handler and auto-update tests, on 127.0.0.1 only.

    http_test_server.py scripted           responses chosen by the request path (below)
    http_test_server.py tls CERT KEY DIR   HTTPS file server over DIR

Each prints "PORT <n>" on its first line once it listens on an ephemeral port, then serves
until killed. Scripted paths:

    /ok/<n>           200, Content-Length, n bytes of a repeating pattern
    /chunked          200, chunked body "Hello, chunked world!" in three chunks with extensions
    /html             200, Content-Type text/html
    /status/<code>    that status with a small text/plain body
    /cut              200, Content-Length 1000, 10 bytes, then the connection closes
    /garbage          100 KB that are not HTTP, then close
    /bigheader        a 1 MB header line that never ends the header
    /hugechunk        chunked, first size line FFFFFFFFFFFF
    /cl-negative      Content-Length: -1
    /cl-huge          Content-Length: 9223372036854775808
    /endless          200 chunked, chunks for ever (until the client goes)
    /endless-fixed    200, Content-Length 2^40, data until the client goes
    /slow/<n>         200, Content-Length n, one byte a second
    /silent           reads the request and never answers
    /split            the header and body in 1-byte sends with short pauses
    /binary           200, 256 bytes 0..255 (zeros inside)
    /lf-request       echoes the raw request bytes as the body
"""
import os
import socket
import ssl
import sys
import threading
import time
import http.server
import functools


def pattern(n):
    base = bytes(range(256))
    return (base * (n // 256 + 1))[:n]


def send_all(conn, data):
    try:
        conn.sendall(data)
        return True
    except OSError:
        return False


def respond(conn, path, request):
    def head(status, headers):
        lines = ["HTTP/1.1 %s" % status] + ["%s: %s" % kv for kv in headers]
        return ("\r\n".join(lines) + "\r\n\r\n").encode()

    if path.startswith("/ok/"):
        body = pattern(int(path[4:]))
        send_all(conn, head("200 OK", [("Content-Length", len(body)), ("Content-Type", "application/octet-stream")]) + body)
    elif path == "/chunked":
        send_all(conn, head("200 OK", [("Transfer-Encoding", "chunked"), ("Content-Type", "text/plain")]))
        for part in (b"Hello, ", b"chunked ", b"world!"):
            send_all(conn, b"%x;name=value\r\n%s\r\n" % (len(part), part))
            time.sleep(0.01)
        send_all(conn, b"0\r\n\r\n")
    elif path == "/html":
        body = b"<html><body>Not here</body></html>"
        send_all(conn, head("200 OK", [("Content-Length", len(body)), ("Content-Type", "text/html; charset=utf-8")]) + body)
    elif path.startswith("/status/"):
        body = b"status page"
        send_all(conn, head("%s Status" % path[8:], [("Content-Length", len(body)), ("Content-Type", "text/plain")]) + body)
    elif path == "/cut":
        send_all(conn, head("200 OK", [("Content-Length", 1000)]) + b"0123456789")
    elif path == "/garbage":
        send_all(conn, bytes((i * 37 + 11) % 256 for i in range(100000)))
    elif path == "/bigheader":
        send_all(conn, b"HTTP/1.1 200 OK\r\nX-Filler: " + b"a" * (1024 * 1024))
        time.sleep(2)
    elif path == "/hugechunk":
        send_all(conn, head("200 OK", [("Transfer-Encoding", "chunked")]) + b"FFFFFFFFFFFF\r\n" + b"x" * 1000)
        time.sleep(2)
    elif path == "/cl-negative":
        send_all(conn, head("200 OK", [("Content-Length", "-1")]) + b"abc")
        time.sleep(2)
    elif path == "/cl-huge":
        send_all(conn, head("200 OK", [("Content-Length", "9223372036854775808")]) + b"abc")
        time.sleep(2)
    elif path == "/endless":
        send_all(conn, head("200 OK", [("Transfer-Encoding", "chunked")]))
        chunk = b"4000\r\n" + b"e" * 0x4000 + b"\r\n"
        while send_all(conn, chunk):
            pass
    elif path == "/endless-fixed":
        send_all(conn, head("200 OK", [("Content-Length", str(1 << 40))]))
        block = b"f" * 65536
        while send_all(conn, block):
            pass
    elif path.startswith("/slow/"):
        n = int(path[6:])
        send_all(conn, head("200 OK", [("Content-Length", n)]))
        for i in range(n):
            if not send_all(conn, b"s"):
                break
            time.sleep(1)
    elif path == "/silent":
        time.sleep(30)
    elif path == "/split":
        data = head("200 OK", [("Content-Length", 5), ("Content-Type", "text/plain")]) + b"split"
        for i in range(len(data)):
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if not send_all(conn, data[i:i + 1]):
                break
            time.sleep(0.002)
    elif path == "/binary":
        body = bytes(range(256))
        send_all(conn, head("200 OK", [("Content-Length", len(body))]) + body)
    elif path == "/lf-request":
        send_all(conn, head("200 OK", [("Content-Length", len(request))]) + request)
    else:
        body = b"no such scripted path"
        send_all(conn, head("404 Not Found", [("Content-Length", len(body)), ("Content-Type", "text/plain")]) + body)


def serve_scripted(conn):
    try:
        conn.settimeout(10)
        request = b""
        while b"\r\n\r\n" not in request and b"\n\n" not in request and len(request) < 65536:
            got = conn.recv(4096)
            if not got:
                return
            request += got
        line = request.split(b"\n", 1)[0].decode("latin-1").strip()
        parts = line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        conn.settimeout(None)
        respond(conn, path, request)
    except OSError:
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def run_scripted():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_scripted, args=(conn,), daemon=True).start()


def run_tls(cert, key, folder):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "scripted":
        run_scripted()
    elif sys.argv[1] == "tls":
        run_tls(sys.argv[2], sys.argv[3], sys.argv[4])
