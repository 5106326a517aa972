"""A peer of the runner's game sockets, written from docs/NETWORK.md.

Everything binds and connects on 127.0.0.1 only, and every wait has a
time-out. The time-outs are long (PATIENCE): the runner starts and plays
slowly under the sanitizers on a loaded machine, and every wait ends as soon
as what it waits for is there.
"""
import socket
import struct
import time
import zlib

HOST = "127.0.0.1"

MAGIC = 0xDEADC0DE
GREETING = b"LN:Yabuql-Immqpbg\x00"
LOGIN = struct.pack("<IIII", 0x6A6E4C31, 0x0B57C0DE, 16, 0)
ANSWER = struct.pack("<III", 0x7D3AE29F, 0x00A11CE5, 12)
REFUSAL = b"TW:BYE"

RELY_UNRELIABLE, RELY_DATA, RELY_ACK = 0, 1, 2

PATIENCE = 60.0

# Linux's SO_TIMESTAMPNS (the socket module does not name it): each datagram
# comes with the time the kernel received it, a timespec of two longs.
SO_TIMESTAMPNS = 35


def free_port(kind=socket.SOCK_STREAM):
    """A port of 127.0.0.1 that nothing uses now."""
    s = socket.socket(socket.AF_INET, kind)
    s.bind((HOST, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def frame(payload):
    return struct.pack("<III", MAGIC, 12, len(payload)) + payload


def header(size):
    return struct.pack("<III", MAGIC, 12, size)


# ---- TCP ---------------------------------------------------------------------------------

def recv_exact(sock, n, timeout=PATIENCE):
    """n bytes, or fewer when the peer closed or the time ran out."""
    data = b""
    end = time.time() + timeout
    while len(data) < n:
        left = end - time.time()
        if left <= 0:
            break
        sock.settimeout(left)
        try:
            chunk = sock.recv(n - len(data))
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    return data


def closed_by_peer(sock, timeout=PATIENCE):
    """True when the peer closes (or resets) the connection within timeout."""
    end = time.time() + timeout
    while time.time() < end:
        sock.settimeout(max(0.01, end - time.time()))
        try:
            if not sock.recv(65536):
                return True
        except socket.timeout:
            return False
        except ConnectionError:
            return True
    return False


def recv_frame(sock, timeout=PATIENCE):
    """The payload of the next framed message, or None."""
    head = recv_exact(sock, 12, timeout)
    if len(head) < 12:
        return None
    magic, size, length = struct.unpack("<III", head)
    if magic != MAGIC or size != 12:
        return None
    body = recv_exact(sock, length, timeout)
    return body if len(body) == length else None


def connect(port, timeout=PATIENCE):
    """A TCP connection to the runner's port, retried while the game has not
    opened it yet."""
    end = time.time() + timeout
    while True:
        try:
            return socket.create_connection((HOST, port), timeout=timeout)
        except ConnectionRefusedError:
            if time.time() > end:
                raise
            time.sleep(0.05)


def login(port):
    """Connects and logs in to a game's framed server: (socket, greeting,
    answer)."""
    s = connect(port)
    greeting = recv_exact(s, 18)
    s.sendall(LOGIN)
    answer = recv_exact(s, 12)
    return s, greeting, answer


def listener():
    """A listening TCP socket on a free port and the port."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((HOST, 0))
    s.listen(8)
    return s, s.getsockname()[1]


def accept(server, timeout=PATIENCE):
    server.settimeout(timeout)
    conn, _ = server.accept()
    conn.settimeout(PATIENCE)
    return conn


def serve_handshake(conn):
    """The server's side of the handshake: True when the login was right."""
    conn.sendall(GREETING)
    got = recv_exact(conn, 16)
    if len(got) != 16 or got[:12] != LOGIN[:12]:
        return False
    conn.sendall(ANSWER)
    return True


# ---- Reliable datagrams ----------------------------------------------------------------------

def stamp_arrivals(sock):
    """Has the kernel note when each datagram of sock arrives."""
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)


def recv_datagram(sock, timeout):
    """(arrival time, data, sender) or None after timeout. On a socket of
    stamp_arrivals the time is the kernel's, so a reader that a busy machine
    wakes late still sees when the datagram came."""
    sock.settimeout(max(0.01, timeout))
    try:
        data, ancillary, _, sender = sock.recvmsg(65536, 64)
    except socket.timeout:
        return None
    at = time.time()
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(value) >= 16:
            seconds, nanoseconds = struct.unpack("<qq", value[:16])
            at = seconds + nanoseconds / 1e9
    return at, data, sender


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def rely_datagram(kind, ident, body=b""):
    rest = struct.pack("<II", kind, ident) + body
    return struct.pack("<I", crc(rest)) + rest


def rely_parse(data):
    """(type, id, body) of a well-formed reliable datagram, else None."""
    if len(data) < 12 or crc(data[4:]) != struct.unpack("<I", data[:4])[0]:
        return None
    kind, ident = struct.unpack("<II", data[4:12])
    return kind & 0xFF, ident, data[12:]


def ack_ids(body):
    return [struct.unpack("<I", body[i:i + 4])[0] for i in range(0, len(body) - len(body) % 4, 4)]


class RelyPeer:
    """A UDP socket speaking reliable datagrams."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stamp_arrivals(self.sock)
        self.sock.bind((HOST, 0))
        self.port = self.sock.getsockname()[1]
        self.next_id = 1

    def send_raw(self, address, data):
        self.sock.sendto(data, address)

    def send_data(self, address, payload, ident=None):
        if ident is None:
            ident = self.next_id
            self.next_id += 1
        self.sock.sendto(rely_datagram(RELY_DATA, ident, payload), address)
        return ident

    def ack(self, address, ids):
        ident = self.next_id
        self.next_id += 1
        self.sock.sendto(rely_datagram(RELY_ACK, ident, b"".join(struct.pack("<I", i) for i in ids)), address)
        return ident

    def recv(self, timeout):
        """(arrival time, parsed datagram, sender) or None after timeout."""
        got = recv_datagram(self.sock, timeout)
        if got is None:
            return None
        at, data, sender = got
        return at, rely_parse(data), sender

    def close(self):
        self.sock.close()
