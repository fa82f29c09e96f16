#!/usr/bin/env python3
"""Scripted HTTP, HTTPS and SOCKS 4 peer for the network tests.

Listens on 127.0.0.1 (port 0), prints its port on the first line of its output and runs until
its input closes. Modes: http (default), https CERT KEY, https-dhe CERT KEY DHPARAMS, socks grant|refuse|silent.
"""
import os
import re
import socket
import ssl
import sys
import threading
import time

END_OF_HEAD = re.compile(b"\\r?\\n\\r?\\n")
BODY = bytes((i * 7 + 3) % 251 for i in range(4096))


def read_request(conn):
    data = b""
    # Header lines may end in a bare line feed (the client's Range line does).
    while END_OF_HEAD.search(data) is None:
        chunk = conn.recv(65536)
        if not chunk:
            return data, b""
        data += chunk
    end = END_OF_HEAD.search(data)
    head, body = data[:end.start()], data[end.end():]
    length = 0
    for line in head.split(b"\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return data[:end.end()], body


def header_value(head, wanted):
    for line in head.split(b"\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == wanted:
            return value.strip()
    return None


def respond(conn, status, headers=(), body=b"", length=True):
    text = b"HTTP/1.0 " + status + b"\r\n"
    for header in headers:
        text += header + b"\r\n"
    if length:
        text += b"Content-Length: " + str(len(body)).encode() + b"\r\n"
    conn.sendall(text + b"\r\n" + body)


def serve(conn, port, scheme):
    head, body = read_request(conn)
    if not head:
        return
    target = head.split(b" ")[1]
    base = scheme + b"://127.0.0.1:" + str(port).encode()
    if target == b"/split":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd")
        time.sleep(0.3)
        conn.sendall(b"efghij")
    elif target == b"/nolength":
        respond(conn, b"200 OK", body=b"until the end", length=False)
    elif target == b"/echo":
        respond(conn, b"200 OK", body=head + body)
    elif target == b"/relative":
        respond(conn, b"302 Found", [b"Content-Location: /wrong", b"location: /moved/here/file.bin"])
    elif target == b"/moved/here/file.bin":
        respond(conn, b"200 OK", body=b"moved here")
    elif target.startswith(b"/loop"):
        respond(conn, b"302 Found", [b"Location: /loop" + str(int(target[5:] or b"0") + 1).encode()])
    elif target.startswith(b"/longredirect?"):
        # A target of that many bytes, on this host.
        respond(conn, b"302 Found", [b"Location: /landing?" + b"x" * int(target[14:])])
    elif target.startswith(b"/landing?"):
        respond(conn, b"200 OK", body=b"landed")
    elif target == b"/offhost":
        respond(conn, b"302 Found", [b"Location: " + scheme + b"://localhost:" + str(port).encode() + b"/echo"])
    elif target == b"/tohttp":
        respond(conn, b"302 Found", [b"Location: http://127.0.0.1:" + str(port).encode() + b"/echo"])
    elif target == b"/setcookie":
        respond(conn, b"200 OK", [b"Set-Cookie: a=1; Path=/", b"set-cookie: \"b=2\""], b"ok")
    elif target == b"/bigcookies":
        # Twelve cookies of 4000 bytes: 48 KB a host then sends back with each request.
        respond(conn, b"200 OK", [b"Set-Cookie: c%d=%s; Path=/" % (i, bytes([97 + i]) * 4000) for i in range(12)], b"ok")
    elif target == b"/missing":
        respond(conn, b"404 Not Found", body=b"nope")
    elif target == b"/stall":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
        conn.recv(1)
    elif target == b"/short":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
    elif target in (b"/endless", b"/trickle"):
        # A reply without Content-Length that never ends, fast or a byte at a time.
        conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
        while True:
            if target == b"/endless":
                conn.sendall(b"<" * 16384)
                time.sleep(0.001)
            else:
                conn.sendall(b"<")
                time.sleep(0.1)
    elif target == b"/hugeheader":
        conn.sendall(b"HTTP/1.0 200 OK\r\n")
        try:
            while True:
                conn.sendall(b"X-Filler: " + b"x" * 1000 + b"\r\n")
        except OSError:
            pass
    elif target in (b"/range", b"/range-ignored"):
        wanted = header_value(head, b"range") if target == b"/range" else None
        if wanted:
            start = int(wanted.split(b"=")[1].rstrip(b"-"))
            span = b"Content-Range: bytes %d-%d/%d" % (start, len(BODY) - 1, len(BODY))
            respond(conn, b"206 Partial Content", [span], BODY[start:])
        else:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 4096\r\n\r\n" + BODY[:2048])
            time.sleep(0.3)
            conn.sendall(BODY[2048:])
    elif target.startswith(b"/files/") and ROOT:
        name = os.path.basename(target[7:].decode())
        try:
            with open(os.path.join(ROOT, name), "rb") as f:
                content = f.read()
        except OSError:
            respond(conn, b"404 Not Found", body=b"no file")
            return
        stamp = os.stat(os.path.join(ROOT, name)).st_mtime_ns
        respond(conn, b"200 OK", [b"Last-Modified: " + str(stamp).encode(), b"ETag: \"" + str(len(content)).encode() + b"\""],
                content)
    elif target.startswith(b"/chunked/") and ROOT:
        # A file's bytes in chunks of 16 KiB.
        with open(os.path.join(ROOT, os.path.basename(target[9:].decode())), "rb") as f:
            content = f.read()
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for at in range(0, len(content), 16384):
            piece = content[at:at + 16384]
            conn.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
        conn.sendall(b"0\r\n\r\n")
    elif target == b"/validators":
        respond(conn, b"200 OK", [b"Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT", b"ETag: \"v1\""], BODY)
    else:
        respond(conn, b"404 Not Found", body=b"unknown")


def socks(conn, mode):
    request = b""
    while len(request) < 9 or request[8:].find(b"\0") < 0:
        chunk = conn.recv(512)
        if not chunk:
            return
        request += chunk
    if mode == "silent":
        conn.recv(1)
        return
    conn.sendall(bytes([0, 90 if mode == "grant" else 91, 0, 0, 0, 0, 0, 0]))
    if mode == "grant":
        head, body = read_request(conn)
        respond(conn, b"200 OK", body=request.hex().encode())


ROOT = None


def main():
    global ROOT
    mode = sys.argv[1] if len(sys.argv) > 1 else "http"
    if mode == "http" and len(sys.argv) > 2:
        ROOT = sys.argv[2]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    port = listener.getsockname()[1]
    context = None
    if mode in ("https", "https-dhe"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    if mode == "https-dhe":
        # TLS 1.2 with finite-field DHE key exchange only, the group from the file DHPARAMS.
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.set_ciphers("DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384")
        context.load_dh_params(sys.argv[4])

    def handle(conn):
        try:
            if mode == "socks":
                socks(conn, sys.argv[2])
            else:
                if context is not None:
                    conn = context.wrap_socket(conn, server_side=True)
                serve(conn, port, b"https" if context else b"http")
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print(port, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
