#!/usr/bin/env python3
"""HTTP peer for the player's network-reach tests.

Listens on the address given (port 0), prints its port on the first line of its output and
runs until its input closes. With a second argument, a file, it also collects: every connection
it accepts adds a line to that file, whatever the client then sends. Paths:
  /ok/N             200 with N bytes and their Content-Length
  /text/N           the same with N letters
  /text-open/N      the same, the connection then left open (as if "Connection: close" were
                    ignored) until the client goes or 30 seconds pass
  /text-pieces/N    the same in five writes 0.3 seconds apart
  /doc              200 with a small XML document
  /xml/N            200 with an XML document of N elements <e a='1'>x</e> in one root
  /endless          200 without a length, 64 KiB blocks until the client goes away
  /paced/NAME       the same at one block each 20 ms
  /drip             200 announcing 1,000,000 bytes, then one byte a second
  /redirect/URL     302 to http://URL
  /longhost         302 to a host name of 63,000 characters
  /hop/K/N          N Set-Cookie lines "cI=K", and a 302 to /hop/K+1/N on a new name
                    hI.hop.corvane-reach.test of the same port; /hop/9/N answers 200 with the
                    Cookie line that came with the request as its body
  /file             200 with the bytes of the file that the environment variable REACH_PEER_FILE
                    names (404 without it)
  /env              an environment server: a save (the form field "stm" or SAVE_ENVNAME) is
                    kept, a load (ENVNAME) answers the last save, or a document holding the
                    string variable secret = OUTSIDE-TEXT when nothing was saved
  /servers/N        an environment server whose every reply names N game servers (<S n=… u=…/>)
  /users/N          an environment server whose every reply names N local users (<L idu=…/>),
                    the ids 1000 to 1000 + N - 1
  /vars/N/ID        an environment server whose every reply holds N variables of the user ID,
                    numbers named v0000000 on, listed in descending order of their names
  /alternating-users/N  an environment reply naming the local user N times, its ids alternating
                    between 1001 and 1002 (the last one 1002 when N is even)
  /sessions/N       an environment reply naming one game server N times, each with a session of
                    a name never sent before, and the number of such replies sent as the
                    player's variable "replies"
  /cookies/N        200 with N Set-Cookie lines, each a cookie of a name never sent before, and
                    one of 5,000 bytes; the
                    Cookie line that came with the request is written to standard error as
                    "COOKIE BYTES PAIRS LONGEST" (its length, its pairs, its longest pair)
  /204              reads the request's body and answers 204 No Content
  /sink             a posted form read whole, then 200 with no body; prints "SINK LENGTH COUNT" on its
                    output: the length of the field KWContent and how often "ab c" occurs in it
  /bad/NAME         the reply REPLIES[NAME] as it is, the connection then closed (or, for
                    "stall", left open until the client goes or 30 seconds pass)
Every request is written to standard error as "GOT METHOD PATH": a collector of what reached it.
With the environment variables REACH_PEER_CERT and REACH_PEER_KEY (PEM files) it speaks TLS;
with REACH_PEER_DHE (a PEM file of DH parameters) as well, TLS 1.2 with finite-field DHE only.
With REACH_PEER_TRICKLE=SECONDS it is a server whose TLS handshake never ends: every connection
gets the start of a handshake record, one byte every SECONDS, and nothing is ever read.
With REACH_PEER_STALL=MODE it is a server that stalls every connection, then holds it (reading
and dropping what comes) until the client goes or ten minutes pass: "silent" says nothing at all;
"hello" (TLS) sends its ServerHello record and no more of its handshake; "head" answers any path
with the length of REACH_PEER_FILE's bytes and none of them; "body" with their first half as well
(over TLS, then the start of a record of the next bytes, the rest of it a byte every 2 seconds). Such a server also listens on a second port, printed on its second line, where
GET /held is answered (200, a small XML document) once a connection is being held.
"""
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

saved = {}
tls = None
counter = [0]
port = [0]
counter_lock = threading.Lock()


# Replies a broken or hostile server sends: each is what the client must judge by its status
# line, its framing and its length.
REPLIES = {
    "plain": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
    "404-holding-200": b"HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\nContent-Length: 9\r\n\r\nnot found",
    "500-from-proxy": b"HTTP/1.0 500 Internal Server Error\r\nServer: proxy/200 OK\r\nContent-Length: 5\r\n\r\nerror",
    "204": b"HTTP/1.0 204 No Content\r\n\r\n",
    "bare-lf": b"HTTP/1.0 200 OK\nContent-Length: 14\n\nab\r\n\r\ncd\r\n\r\nef",
    "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n",
    "chunked-overflow": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000005\r\nhello\r\n0\r\n\r\n",
    "chunked-absurd": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nhello",
    "chunked-no-crlf": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n",
    "chunked-cut": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wo",
    "gzip": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello",
    "206-to-get": b"HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 2-4/5\r\nContent-Length: 3\r\n\r\nllo",
    "302-empty-location": b"HTTP/1.0 302 Found\r\nLocation: \r\nContent-Length: 5\r\n\r\nmoved",
    "past-length": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA",
    "stall": b"HTTP/1.0 200 OK\r\n\r\npartial",
}


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def read_body(conn, head):
    end = head.find(b"\r\n\r\n")
    body = head[end + 4 :] if end >= 0 else b""
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return body


def environment(conn, head):
    fields = urllib.parse.parse_qs(read_body(conn, head).decode("latin-1"), keep_blank_values=True)
    if "stm" in fields:
        saved["document"] = fields["stm"][0]
    elif "SAVE_ENVNAME" in fields:
        values = "".join('<V t="2" n="%s">%s</V>' % (k, v[0]) for k, v in fields.items() if not k.startswith("SAVE_"))
        saved["document"] = '<VE i="%s" n="%s">%s</VE>' % (fields["SAVE_PLAYER"][0], fields["SAVE_ENVNAME"][0], values)
    body = b""
    if "ENVNAME" in fields:
        player, name = fields.get("PLAYER", ["0"])[0], fields["ENVNAME"][0]
        default = '<VE i="%s" n="%s"><V t="2" n="secret">OUTSIDE-TEXT</V></VE>' % (player, name)
        body = ("<R>" + saved.get("document", default) + "</R>").encode()
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def trickle(conn, seconds):
    try:
        record = b"\x16\x03\x03\x40\x00" + b"\x02" * 0x4000
        for byte in record:
            conn.sendall(bytes([byte]))
            time.sleep(seconds)
    except OSError:
        pass
    finally:
        conn.close()


held = threading.Event()


def tls_step(conn, incoming, outgoing, step):
    """Runs STEP (a call on a TLS object over memory) until it has what it wanted to read,
    sending whatever it writes."""
    while True:
        try:
            result = step()
            conn.sendall(outgoing.read())
            return result
        except ssl.SSLWantReadError:
            conn.sendall(outgoing.read())
            data = conn.recv(65536)
            if not data:
                raise OSError("the client went")
            incoming.write(data)


def stall(conn, mode):
    try:
        server = incoming = outgoing = None
        if tls is not None:
            incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            server = tls.wrap_bio(incoming, outgoing, server_side=True)
        if mode == "hello":
            while not outgoing.pending:
                data = conn.recv(65536)
                if not data:
                    return
                incoming.write(data)
                try:
                    server.do_handshake()
                except ssl.SSLWantReadError:
                    pass
            flight = outgoing.read()
            conn.sendall(flight[: 5 + int.from_bytes(flight[3:5], "big")])
        elif mode in ("head", "body"):
            if server is not None:
                tls_step(conn, incoming, outgoing, server.do_handshake)
            request = b""
            while b"\r\n\r\n" not in request:
                if server is not None:
                    data = tls_step(conn, incoming, outgoing, lambda: server.read(65536))
                else:
                    data = conn.recv(65536)
                if not data:
                    return
                request += data
            with open(os.environ["REACH_PEER_FILE"], "rb") as served:
                body = served.read()
            reply = b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n"
            if mode == "body":
                reply += body[: len(body) // 2]
            if server is None:
                conn.sendall(reply)
            else:
                server.write(reply)
                conn.sendall(outgoing.read())
                if mode == "body":
                    # Then a record of the bytes that follow: its start, and the rest a byte
                    # every 2 seconds, so that a reader waiting for the whole record never has it.
                    server.write(body[len(body) // 2 : len(body) // 2 + 1024])
                    trickled = outgoing.read()
                    conn.sendall(trickled[:64])
                    held.set()
                    for byte in trickled[64:]:
                        time.sleep(2)
                        conn.sendall(bytes([byte]))
        held.set()
        conn.settimeout(600)
        while conn.recv(65536):
            pass
    except OSError:
        pass
    finally:
        conn.close()


def gate(listener):
    while True:
        conn, _ = listener.accept()

        def answer(conn=conn):
            try:
                read_head(conn)
                held.wait(600)
                body = b"<held/>"
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
            except OSError:
                pass
            finally:
                conn.close()

        threading.Thread(target=answer, daemon=True).start()


def serve(conn):
    if os.environ.get("REACH_PEER_STALL"):
        stall(conn, os.environ["REACH_PEER_STALL"])
        return
    if os.environ.get("REACH_PEER_TRICKLE"):
        trickle(conn, float(os.environ["REACH_PEER_TRICKLE"]))
        return
    try:
        if tls is not None:
            conn = tls.wrap_socket(conn, server_side=True)
        head = read_head(conn)
        path = head.split(b" ")[1].decode() if head.count(b" ") >= 2 else "/"
        print("GOT", head.split(b" ")[0].decode(errors="replace"), path, file=sys.stderr, flush=True)
        if path == "/env":
            environment(conn, head)
        elif path.startswith("/servers/"):
            # An environment reply naming N game servers, in no order of their keys.
            read_body(conn, head)
            entries = "".join('<S n="s%07d" u="h"/>' % i for i in range(int(path[len("/servers/"):])))
            body = ("<E><N>" + entries + "</N></E>").encode()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path.startswith("/users/"):
            read_body(conn, head)
            entries = "".join('<L idu="%d"/>' % (1000 + i) for i in range(int(path[len("/users/"):])))
            body = ("<E><U>" + entries + "</U></E>").encode()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path.startswith("/vars/"):
            read_body(conn, head)
            count, _, user = path[len("/vars/"):].partition("/")
            entries = "".join('<v n="v%07d" t="1">%d</v>' % (i, i) for i in reversed(range(int(count))))
            body = ('<E><VE i="' + user + '" n="x">' + entries + "</VE></E>").encode()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path.startswith(("/alternating-users/", "/sessions/")):
            kind, _, count = path[1:].partition("/")
            n = int(count)
            fields = urllib.parse.parse_qs(read_body(conn, head).decode("latin-1"), keep_blank_values=True)
            player = fields.get("PLAYER", ["0"])[0]
            if kind == "alternating-users":
                entries = "".join('<L idu="%d"/>' % (1001 + i % 2) for i in range(n))
                body = ("<E><U>" + entries + "</U></E>").encode()
            else:
                with counter_lock:
                    first = counter[0]
                    counter[0] += n
                entries = "".join('<S n="one" u="h" s="k%d"/>' % i for i in range(first, first + n))
                replies = '<VE i="%s" n="x"><V n="replies" t="1">%d</V></VE>' % (player, first // n + 1)
                body = ("<E><N>" + entries + "</N>" + replies + "</E>").encode()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path.startswith("/ok/"):
            body = bytes((i * 7 + 3) % 251 for i in range(int(path[4:])))
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path.startswith("/text"):
            kind, _, count = path[1:].partition("/")
            body = (b"ABCDEFGHIJKLMNOPQRSTUVWXYZ" * (int(count) // 26 + 1))[: int(count)]
            head = b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n"
            if kind == "text-pieces":
                conn.sendall(head)
                for i in range(5):
                    time.sleep(0.3)
                    conn.sendall(body[i * len(body) // 5 : (i + 1) * len(body) // 5])
            else:
                conn.sendall(head + body)
            if kind == "text-open":
                conn.settimeout(30)
                while conn.recv(4096):
                    pass
        elif path.startswith("/xml/"):
            body = b"<r>" + b"<e a='1'>x</e>" * int(path[5:]) + b"</r>"
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path == "/doc":
            body = b"<doc/>"
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path == "/endless":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a>")
            block = b"x" * 65536
            while True:
                conn.sendall(block)
        elif path.startswith("/paced/"):
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            block = b"x" * 65536
            while True:
                conn.sendall(block)
                time.sleep(0.02)
        elif path == "/drip":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n")
            while True:
                conn.sendall(b"x")
                time.sleep(1)
        elif path.startswith("/cookies/"):
            line = b""
            for header in head.split(b"\r\n"):
                if header.lower().startswith(b"cookie:"):
                    line = header[7:].strip()
            pairs = [p for p in line.split(b";") if p.strip()]
            print("COOKIE", len(line), len(pairs), max((len(p.strip()) for p in pairs), default=0),
                  file=sys.stderr, flush=True)
            with counter_lock:
                first = counter[0]
                counter[0] += int(path[len("/cookies/"):])
            lines = b"".join(b"Set-Cookie: k%d=1\r\n" % i for i in range(first, counter[0]))
            lines += b"Set-Cookie: big%d=%s\r\n" % (first, b"v" * 5000)
            conn.sendall(b"HTTP/1.0 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\nok")
        elif path == "/204":
            print("GOT BODY", len(read_body(conn, head)), file=sys.stderr, flush=True)
            conn.sendall(b"HTTP/1.0 204 No Content\r\n\r\n")
        elif path.startswith("/bad/"):
            conn.sendall(REPLIES[path[5:]])
            if path == "/bad/stall":
                conn.settimeout(30)
                while conn.recv(4096):
                    pass
        elif path == "/file" and os.environ.get("REACH_PEER_FILE"):
            with open(os.environ["REACH_PEER_FILE"], "rb") as served:
                body = served.read()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        elif path == "/sink":
            end = head.find(b"\r\n\r\n")
            body = bytearray(head[end + 4 :] if end >= 0 else b"")
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1])
            while len(body) < length:
                chunk = conn.recv(1 << 20)
                if not chunk:
                    break
                body += chunk
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
            fields = urllib.parse.parse_qs(bytes(body).decode("latin-1"), keep_blank_values=True)
            content = fields.get("KWContent", [""])[0]
            print("SINK %d %d" % (len(content), content.count("ab c")), flush=True)
        elif path.startswith("/hop/"):
            # /hop/K/N: with N Set-Cookie lines, a redirect to a host name never used before of
            # the same domain, until the tenth hop, which answers 200 and the Cookie line sent.
            hop, count = (int(part) for part in path[len("/hop/"):].split("/"))
            cookie = b""
            for header in head.split(b"\r\n"):
                if header.lower().startswith(b"cookie:"):
                    cookie = header[7:].strip()
            lines = b"".join(b"Set-Cookie: c%d=%d\r\n" % (i, hop) for i in range(count))
            if hop >= 9:
                conn.sendall(b"HTTP/1.0 200 OK\r\n" + lines + b"Content-Length: " + str(len(cookie)).encode() +
                             b"\r\n\r\n" + cookie)
            else:
                with counter_lock:
                    counter[0] += 1
                    fresh = counter[0]
                target = "http://h%d.hop.corvane-reach.test:%d/hop/%d/%d" % (fresh, port[0], hop + 1, count)
                conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: " + target.encode() + b"\r\n" + lines +
                             b"Content-Length: 0\r\n\r\n")
        elif path == "/longhost":
            target = "http://h" + "a" * 63000 + ".corvane-reach.test/x"
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: " + target.encode() + b"\r\nContent-Length: 0\r\n\r\n")
        elif path.startswith("/redirect/"):
            target = "http://" + path[len("/redirect/"):]
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: " + target.encode() + b"\r\nContent-Length: 0\r\n\r\n")
        else:
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    global tls
    if os.environ.get("REACH_PEER_CERT"):
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(os.environ["REACH_PEER_CERT"], os.environ["REACH_PEER_KEY"])
        if os.environ.get("REACH_PEER_DHE"):
            # TLS 1.2 with finite-field DHE key exchange only, the group from this file.
            tls.maximum_version = ssl.TLSVersion.TLSv1_2
            tls.set_ciphers("DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384")
            tls.load_dh_params(os.environ["REACH_PEER_DHE"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1", 0))
    listener.listen(16)
    port[0] = listener.getsockname()[1]
    print(port[0], flush=True)
    if os.environ.get("REACH_PEER_STALL"):
        gate_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        gate_listener.bind((sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1", 0))
        gate_listener.listen(16)
        print(gate_listener.getsockname()[1], flush=True)
        threading.Thread(target=gate, args=(gate_listener,), daemon=True).start()
    collected = sys.argv[2] if len(sys.argv) > 2 else None

    def accept():
        while True:
            conn, client = listener.accept()
            if collected:
                with open(collected, "a") as out:
                    out.write("connection from %s:%d\n" % client)
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
