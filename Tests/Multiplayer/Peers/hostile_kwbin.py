#!/usr/bin/env python3
# Hostile ends of the binary multiplayer protocol against a player, one line per finding.
#   server PORT CASE   a server on 127.0.0.1:PORT for a joining player:
#                      no-user-identify  answers Identify with the no-user id 0xFFFFFFFF
#                      no-user-hello     answers Hello as a version-1 server assigning it
#                      many-users        admits the player, then announces USERS users in the
#                                        session and as many unknown users in scenes
#                      diffusion-list    admits the player, announces user 100 in the session,
#                                        then sends user 100's diffusion list of LIST_IDS ids
#                                        (a 1 MiB frame) and a Ping: prints the application id
#                                        the player gave and the seconds until its Pong
#                      hello-flood       admits the player and lists its sessions when it
#                                        asks and when it enters, then sends FLOOD Hello
#                                        answers it never asked for, each of 1 MiB listing
#                                        distinct sessions, and a Ping: prints the seconds from
#                                        the Ping to the Pong; after QUIET seconds, once more
#                                        with one answer
#   host PORT PID      peers from the network against a player hosting on PORT (process PID):
#                      a crowd of connections that announce 1 MiB frames and never finish
#                      them, a fresh peer's Ping, idle connections from one address
#   diffusion PORT APP a peer of application APP (hex) joins the player hosting on PORT, then
#                      sends its diffusion list of LIST_IDS ids and a Ping: prints the seconds
#                      until the Pong
import selectors
import socket
import struct
import sys
import time

WAIT = 30.0
NO_USER = 0xFFFFFFFF
USERS = 1000
FLOOD = 24
# Longer than the player's time between two of its lines about the same fault.
QUIET = 11.0
# The most ids a frame of the default 1 MiB payload cap holds: 8 bytes of head, 4 per id.
LIST_IDS = ((1 << 20) - 8) // 4


def frame(kind, user, target, payload=b""):
    return b"SMS3" + kind + struct.pack("<III", len(payload), user, target) + payload


def cut(data):
    """Whole frames at the front of data, and the rest."""
    frames = []
    while len(data) >= 17:
        length = struct.unpack_from("<I", data, 5)[0]
        if len(data) < 17 + length:
            break
        user, target = struct.unpack_from("<II", data, 9)
        frames.append((data[4:5], user, target, data[17 : 17 + length]))
        data = data[17 + length :]
    return frames, data


def sessions(tail=b""):
    return struct.pack("<II", 1, 8) + b"Default\0" + struct.pack("<I", 1) + tail


def diffusion_list(kind, user):
    """A frame of kind about user: its diffusion list of LIST_IDS distinct ids of nobody."""
    ids = range(0x10000, 0x10000 + LIST_IDS)
    return frame(kind, user, 64, struct.pack("<II", 0, LIST_IDS) + struct.pack("<%dI" % LIST_IDS, *ids))


def long_session_list():
    """A Hello answer of the most distinct short names a 1 MiB frame holds, one user each."""
    entries = []
    size = 4
    while True:
        name = b"%x\0" % len(entries)
        if size + 8 + len(name) > (1 << 20):
            break
        entries.append(struct.pack("<I", len(name)) + name + struct.pack("<I", 1))
        size += 8 + len(name)
    return struct.pack("<I", len(entries)) + b"".join(entries)


def await_pong(conn, data):
    """Reads until a Pong comes; the rest of what was read, or None when none came in time."""
    end = time.time() + WAIT
    while time.time() < end:
        frames, data = cut(data)
        for kind, user, target, payload in frames:
            if target == 512:
                return data
            if target == 256:
                conn.sendall(frame(b"Y" if kind == b"T" else b"S", user, 512))
        try:
            chunk = conn.recv(65536)
        except (socket.timeout, ConnectionError):
            return None
        if not chunk:
            return None
        data += chunk
    return None


def idle(conn, data, seconds):
    """Answers the player's Pings for seconds, as a server that stays connected does; the rest
    of what was read."""
    end = time.time() + seconds
    while time.time() < end:
        frames, data = cut(data)
        for kind, user, target, payload in frames:
            if target == 256:
                conn.sendall(frame(b"Y" if kind == b"T" else b"S", user, 512))
        conn.settimeout(max(0.01, end - time.time()))
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            continue
        finally:
            conn.settimeout(WAIT)
        if not chunk:
            break
        data += chunk
    return data


def timed_list(conn, kind, user, data):
    """Sends the list then a Ping about user; the seconds from the Ping sent to its Pong."""
    conn.sendall(diffusion_list(kind, user))
    conn.sendall(frame(kind, user, 256))
    start = time.time()
    if await_pong(conn, data) is None:
        return "no pong"
    return "pong after %.3f s" % (time.time() - start)


def serve(port, case):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    listener.settimeout(WAIT * 3)
    print("listening", flush=True)
    end = time.time() + WAIT * 3
    while time.time() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            break
        verdict = play(conn, case)
        conn.close()
        if verdict is not None:
            print(verdict, flush=True)
            return
    print("no joining player", flush=True)


def play(conn, case):
    """Serves one connection; a verdict once the case is decided, None for a search probe."""
    conn.settimeout(WAIT)
    data = b""
    identified = False
    while True:
        try:
            chunk = conn.recv(65536)
        except (socket.timeout, ConnectionError):
            return "the player neither answered nor left" if identified else None
        if not chunk:
            return "the player left" if identified else None
        frames, data = cut(data + chunk)
        for kind, user, target, payload in frames:
            if target == 256:
                conn.sendall(frame(b"Y" if kind == b"T" else b"S", user, 512))
            elif target == 4096 and case == "no-user-identify":
                conn.sendall(frame(b"Y", user, 4096, bytes([2, 0x55]) + struct.pack("<II", user, NO_USER)))
                identified = True
            elif target == 4 and case == "no-user-hello":
                conn.sendall(frame(b"S", user, 4, sessions(b"\x55" + struct.pack("<I", NO_USER))))
                identified = True
            elif target == 4096 and case == "many-users":
                conn.sendall(frame(b"Y", user, 4096, bytes([2, 0x55]) + struct.pack("<II", user, 7)))
                identified = True
            elif target == 4 and case == "many-users":
                conn.sendall(frame(b"Y", user, 4, sessions()))
            elif target == 1 and case == "many-users":
                enter = struct.pack("<II", struct.unpack_from("<I", payload)[0], 8) + b"Default\0"
                out = [frame(b"Y", user, 1, enter), frame(b"Y", user, 4, sessions())]
                for n in range(USERS):
                    out.append(frame(b"Y", 100 + n, 1, enter))
                    out.append(frame(b"Y", 100000 + n, 16, struct.pack("<I", 3)))
                out.append(frame(b"Y", user, 256))
                conn.sendall(b"".join(out))
            elif target == 512 and kind == b"T" and case == "many-users":
                return "the player took every announcement"
            elif target == 4096 and case == "hello-flood":
                conn.sendall(frame(b"Y", user, 4096, bytes([2, 0x55]) + struct.pack("<II", user, 7)))
                identified = True
            elif target == 4 and case == "hello-flood":
                conn.sendall(frame(b"Y", user, 4, sessions()))
            elif target == 1 and case == "hello-flood":
                # A server follows the news of a user entering with its session list.
                enter = struct.pack("<II", struct.unpack_from("<I", payload)[0], 8) + b"Default\0"
                conn.sendall(frame(b"Y", user, 1, enter) + frame(b"Y", user, 4, sessions()) + frame(b"Y", user, 256))
                data = await_pong(conn, data)
                if data is None:
                    return "no pong"
                unasked = frame(b"Y", user, 4, long_session_list())
                for count in (FLOOD, 1):
                    # Timed from the Ping, once every answer is in the socket: what the
                    # player then still has to read is what its buffers and the system's
                    # hold, while a player that reads each answer is lists behind.
                    conn.sendall(unasked * count)
                    start = time.time()
                    conn.sendall(frame(b"Y", user, 256))
                    data = await_pong(conn, data)
                    if data is None:
                        return "no pong"
                    print("pong after %.3f s" % (time.time() - start), flush=True)
                    if count > 1:
                        data = idle(conn, data, QUIET)
                return "done"
            elif target == 4096 and case == "diffusion-list":
                print("application %08x" % struct.unpack_from("<I", payload, 1)[0], flush=True)
                conn.sendall(frame(b"Y", user, 4096, bytes([2, 0x55]) + struct.pack("<II", user, 7)))
                identified = True
            elif target == 4 and case == "diffusion-list":
                conn.sendall(frame(b"Y", user, 4, sessions()))
            elif target == 1 and case == "diffusion-list":
                enter = struct.pack("<II", struct.unpack_from("<I", payload)[0], 8) + b"Default\0"
                conn.sendall(frame(b"Y", user, 1, enter) + frame(b"Y", 100, 1, enter) + frame(b"Y", user, 256))
                data = await_pong(conn, data)
                if data is None:
                    return "no pong"
                return timed_list(conn, b"Y", 100, data)


def resident_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def connect_from(address, port):
    sock = socket.socket()
    sock.bind((address, 0))
    sock.settimeout(WAIT)
    sock.connect(("127.0.0.1", port))
    sock.setblocking(False)
    return sock


def is_closed(sock):
    try:
        return sock.recv(65536) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def ping(port, user):
    """Seconds until the host answers a fresh peer's Ping."""
    start = time.time()
    try:
        sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        sock.sendall(frame(b"T", user, 256))
    except OSError:
        return None
    data = b""
    while time.time() - start < WAIT:
        try:
            chunk = sock.recv(65536)
        except OSError:
            break
        if not chunk:
            break
        frames, data = cut(data + chunk)
        if any(f[2] == 512 and f[1] == user for f in frames):
            sock.close()
            return time.time() - start
    sock.close()
    return None


def crowd(port, addresses, per_address, length):
    """Connections that announce a frame of length bytes and send all of it but its last byte."""
    selector = selectors.DefaultSelector()
    socks = []
    for address in addresses:
        for _ in range(per_address):
            try:
                sock = connect_from(address, port)
            except OSError:
                continue
            socks.append(sock)
            selector.register(sock, selectors.EVENT_WRITE, [b"SMS3T" + struct.pack("<III", length, 9, 4096), length - 1])
    chunk = bytes(64 << 10)
    end = time.time() + WAIT
    while selector.get_map() and time.time() < end:
        for key, _ in selector.select(timeout=1.0):
            head, left = key.data
            try:
                if head:
                    key.data[0] = head[key.fileobj.send(head) :]
                else:
                    key.data[1] = left - key.fileobj.send(chunk[: min(left, len(chunk))])
            except OSError:
                key.data[0], key.data[1] = b"", 0
            if not key.data[0] and key.data[1] == 0:
                selector.unregister(key.fileobj)
    selector.close()
    return socks


def attack(port, pid):
    before = resident_kib(pid, "VmRSS")
    socks = crowd(port, ["127.0.0.%d" % n for n in range(2, 27)], 16, 1 << 20)
    answered = ping(port, 1)
    print("fresh peer answered" if answered is not None and answered < 10 else "fresh peer unanswered", flush=True)

    idle = []
    for _ in range(40):
        try:
            idle.append(connect_from("127.0.0.30", port))
        except OSError:
            pass
    # The host reads what the crowd left in its socket buffers meanwhile; its peak is read after.
    time.sleep(3)
    grown = (resident_kib(pid, "VmHWM") - before) // 1024
    print("memory bounded" if grown < 384 else "memory grew by %d MiB" % grown, flush=True)
    open_idle = sum(1 for sock in idle if not is_closed(sock))
    print("idle from one address capped" if open_idle <= 16 else "idle %d of 40 open" % open_idle, flush=True)

    socks += idle
    end = time.time() + WAIT
    while time.time() < end:
        socks = [sock for sock in socks if not is_closed(sock)]
        if not socks:
            break
        time.sleep(0.25)
    print("every unidentified connection closed" if not socks else "%d still open" % len(socks), flush=True)
    answered = ping(port, 2)
    print("fresh peer answered" if answered is not None and answered < 10 else "fresh peer unanswered", flush=True)


def join_and_send_list(port, application):
    """Joins the hosting player as a peer of the application, then times its list."""
    conn = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
    conn.sendall(frame(b"T", 1, 4096, bytes([2]) + struct.pack("<I", application)))
    data = b""
    assigned = None
    end = time.time() + WAIT
    while assigned is None and time.time() < end:
        chunk = conn.recv(65536)
        if not chunk:
            break
        frames, data = cut(data + chunk)
        for kind, user, target, payload in frames:
            if target == 4096 and len(payload) >= 10:
                assigned = struct.unpack_from("<I", payload, 6)[0]
    if assigned is None:
        print("not admitted", flush=True)
        return
    enter = struct.pack("<II", application, 8) + b"Default\0"
    conn.sendall(frame(b"T", assigned, 1, enter) + frame(b"T", assigned, 256))
    data = await_pong(conn, data)
    print("no pong" if data is None else timed_list(conn, b"T", assigned, data), flush=True)
    conn.close()


if sys.argv[1] == "server":
    serve(int(sys.argv[2]), sys.argv[3])
elif sys.argv[1] == "diffusion":
    join_and_send_list(int(sys.argv[2]), int(sys.argv[3], 16))
else:
    attack(int(sys.argv[2]), int(sys.argv[3]))
