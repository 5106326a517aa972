"""A small client of the runner's remote-debugger link, written from
docs/DEBUGGER.md: connect, log in, send commands, decode replies.

    ide = twdebug.Client(port)          # connects and logs in
    ide.ping()                          # b"\\xff\\xff\\xff\\xff"
    body = ide.request(CMD_VM_STATE, struct.pack("<i", flags))
    r = twdebug.Reader(body)            # little-endian fields of a reply

Every socket is on 127.0.0.1 and every wait is bounded.
"""
import os
import socket
import struct
import sys

# The handshake and the socket helpers of the game sockets' peer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from netpeer import (ANSWER, GREETING, LOGIN, PATIENCE, REFUSAL, closed_by_peer, free_port,  # noqa: E402,F401
                     recv_datagram, recv_exact, stamp_arrivals)

MAGIC = 0xBE11C0DE
REQUEST_WORD = 44

PING_DATAGRAM = struct.pack("<III", 0xDEADC0DE, 12, 8) + b"TWV:Ping"

CMD_STATE = 1
CMD_GAME_STRUCTURE = 2
CMD_PAUSE = 3
CMD_RUN = 4
CMD_STEP = 6
CMD_INSTANCES = 7
CMD_BREAKPOINTS = 8
CMD_WATCHES = 9
CMD_VM_STATE = 10
CMD_ARRAY_PAGES = 11
CMD_DS_PAGES = 12
CMD_RESTART = 13
CMD_PING = 14
CMD_BUFFER_PAGES = 15
CMD_CHANGE_ENTRY = 16
CMD_IMAGES = 17
CMD_BATCH = 18

DS_LIST, DS_MAP, DS_STACK, DS_QUEUE, DS_PRIORITY, DS_GRID = range(6)
MISSING = 0xFFFFFFFF

# A reply's time-out: the runner under the sanitizers on a loaded machine may
# take a while over a large reply (the game structure).
TIMEOUT = PATIENCE


def request_bytes(command, params=b""):
    return struct.pack("<IIII", MAGIC, REQUEST_WORD, 16 + len(params), command) + params


def string(text):
    data = text.encode() + b"\x00"
    return struct.pack("<I", len(data)) + data


class Reader:
    """Little-endian fields of a reply body."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("reply ends at %d, wanted %d more bytes" % (len(self.data) - self.at, n))
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def u32(self):
        return self.unpack("I")[0]

    def s32(self):
        return self.unpack("i")[0]

    def u64(self):
        return self.unpack("Q")[0]

    def f32(self):
        return self.unpack("f")[0]

    def f64(self):
        return self.unpack("d")[0]

    def string(self):
        n = self.u32()
        data = self.take(n)
        return data[:-1].decode("utf-8", "replace") if n else ""

    def value(self):
        """(kind, payload): 0 real, 1 string, 2 array handle, 3 int64, 4 int32, 6 pointer, 5 None."""
        kind_word = self.u32()
        kind = kind_word & 0xFFFFFF
        if kind == 0:
            return kind, self.f64()
        if kind == 1:
            return kind, self.string()
        if kind in (2, 3, 6):
            return kind, self.u64()
        if kind == 4:
            return kind, self.s32()
        return kind, None

    def var_list(self):
        count = self.u32()
        return [(self.u32(), self.value()) for _ in range(count)]

    def done(self):
        return self.at == len(self.data)


INSTANCE_FIELDS = [
    ("id", "I"), ("object_index", "I"), ("x", "f"), ("y", "f"), ("direction", "f"), ("gravity", "f"),
    ("friction", "f"), ("gravity_direction", "f"), ("hspeed", "f"), ("vspeed", "f"), ("speed", "f"),
    ("xprevious", "f"), ("yprevious", "f"), ("sprite_index", "I"), ("image_alpha", "f"), ("image_angle", "f"),
    ("image_blend", "I"), ("image_index", "f"), ("image_number", "I"), ("image_speed", "f"),
    ("image_xscale", "f"), ("image_yscale", "f")] + [("alarm%d" % i, "I") for i in range(12)] + [
    ("path_index", "I"), ("path_position", "f"), ("path_positionprevious", "f"), ("path_endaction", "I"),
    ("path_scale", "f"), ("path_speed", "f"), ("path_orientation", "f"), ("xstart", "f"), ("ystart", "f"),
    ("persistent", "I"), ("depth", "f"), ("visible", "I"), ("mask_index", "i"), ("solid", "I"),
    ("bbox_top", "i"), ("bbox_bottom", "i"), ("bbox_left", "i"), ("bbox_right", "i"),
    ("sprite_width", "f"), ("sprite_height", "f"), ("sprite_xoffset", "f"), ("sprite_yoffset", "f"),
    ("phy_active", "I"), ("phy_fixed_rotation", "I"), ("phy_rotation", "f"), ("phy_linear_velocity_x", "f"),
    ("phy_linear_velocity_y", "f"), ("phy_speed_x", "f"), ("phy_speed_y", "f"), ("phy_position_x", "f"),
    ("phy_position_y", "f"), ("phy_angular_velocity", "f"), ("phy_bullet", "I"), ("phy_com_x", "f"),
    ("phy_com_y", "f"), ("phy_dynamic", "I"), ("phy_kinematic", "I"), ("phy_inertia", "f"), ("phy_mass", "f"),
    ("phy_sleeping", "I"), ("timeline_index", "I"), ("timeline_running", "I"), ("timeline_speed", "f"),
    ("timeline_position", "f"), ("timeline_loop", "I")]


def read_instance(r):
    values = r.unpack("".join(f for _, f in INSTANCE_FIELDS))
    record = dict(zip((n for n, _ in INSTANCE_FIELDS), values))
    record["variables"] = r.var_list()
    return record


def read_game_structure(r):
    """The sections of command 2's reply as a dict."""
    out = {}
    tag = r.u32()
    assert tag == 0x5645525F, hex(tag)
    out["version"] = (r.u32(), r.u32())
    assert r.u32() == 0x434F4445
    codes = []
    for _ in range(r.u32()):
        index, name, size = r.u32(), r.string(), r.u32()
        code = r.take(size)
        r.take((4 - size % 4) % 4)
        codes.append((index, name, code))
    out["code"] = codes
    assert r.u32() == 0x4F424A5F
    objects = []
    for _ in range(r.u32()):
        o = dict(zip(("index", "flags", "sprite", "mask", "depth", "parent"), r.unpack("IIIIII")))
        o["name"] = r.string()
        o["events"] = []
        for event_type in range(11):
            for _ in range(r.u32()):
                sub, code_index, handle = r.u32(), r.u32(), r.u64()
                o["events"].append((event_type, sub, code_index, handle, r.string()))
        objects.append(o)
    out["objects"] = objects
    assert r.u32() == 0x53435254
    out["scripts"] = [(r.u32(), r.u64(), r.string()) for _ in range(r.u32())]
    assert r.u32() == 0x46554E43
    out["builtins"] = [r.string() for _ in range(r.u32())]
    out["builtin_variables"] = [r.string() for _ in range(r.u32())]
    out["user_variables"] = [(r.u32(), r.string()) for _ in range(r.u32())]
    out["string_table_identity"] = r.u64()
    out["strings"] = [r.string() for _ in range(r.u32())]
    assert r.u32() == 0x43434F44
    rooms = []
    for _ in range(r.u32()):
        room = {"name": r.string()}
        index = r.u32()
        room["code"] = None if index == MISSING else (index, r.u64())
        room["instances"] = [(r.u32(), r.u64(), r.string(), r.u32()) for _ in range(r.u32())]
        rooms.append(room)
    out["rooms"] = rooms
    assert r.u32() == 0x544D4C4E
    timelines = []
    for _ in range(r.u32()):
        name = r.string()
        timelines.append((name, [(r.u32(), r.u32(), r.u64()) for _ in range(r.u32())]))
    out["timelines"] = timelines
    assert r.done()
    return out


def watch(watch_id, code_words, variables=(), functions=(), strings=(), string_pushes=()):
    """One watch of command 9: its code as words, its references as
    (name, [offsets]) pairs, its string table and string-push offsets."""
    code = struct.pack("<%dI" % len(code_words), *code_words)
    out = struct.pack("<I", watch_id) + string("watch %d" % watch_id)
    out += struct.pack("<I", len(code)) + code
    for refs in (variables, functions):
        out += struct.pack("<I", len(refs))
        for name, offsets in refs:
            out += string(name) + struct.pack("<I", len(offsets)) + struct.pack("<%dI" % len(offsets), *offsets)
    out += struct.pack("<I", len(strings)) + b"".join(string(s) for s in strings)
    out += struct.pack("<I", len(string_pushes)) + struct.pack("<%dI" % len(string_pushes), *string_pushes)
    return out


# Byte code of simple watches (the interpreter's encoding).
def push_global(name_placeholder_id=0):
    """push.v global.NAME: the variable id is linked by the runner."""
    return [0xC005FFFB, (1 << 31) | (1 << 29) | name_placeholder_id]


# b 0: a branch to itself, a watch that never ends.
BRANCH_TO_ITSELF = 0xB7000000


def push_debug_string(index):
    """push.t INDEX then conv.s.v (an expression leaves a variable)."""
    return [0xC0070000, index, 0x03560000]


class Client:
    def __init__(self, port, host="127.0.0.1", login=True):
        self.sock = socket.create_connection((host, port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.greeting = recv_exact(self.sock, len(GREETING))
        self.answer = None
        if login and self.greeting == GREETING:
            self.sock.sendall(LOGIN)
            self.answer = recv_exact(self.sock, len(ANSWER))

    def close(self):
        self.sock.close()

    def send(self, command, params=b""):
        self.sock.sendall(request_bytes(command, params))

    def reply(self, timeout=TIMEOUT):
        """(command, body) of the next reply, or None when none came."""
        head = recv_exact(self.sock, 12, timeout)
        if len(head) < 12:
            return None
        magic, size, command = struct.unpack("<III", head)
        if magic != MAGIC or size < 12:
            raise ValueError("bad reply header %r" % head)
        body = recv_exact(self.sock, size - 12, timeout)
        if len(body) < size - 12:
            raise ValueError("reply cut short: %d of %d bytes" % (len(body), size - 12))
        return command, body

    def request(self, command, params=b"", timeout=TIMEOUT):
        self.send(command, params)
        got = self.reply(timeout)
        if got is None:
            raise ValueError("no reply to command %d" % command)
        if got[0] != command:
            raise ValueError("reply to command %d answers %d" % (command, got[0]))
        return got[1]

    def ping(self):
        return self.request(CMD_PING)

    def vm_state(self, flags=0):
        r = Reader(self.request(CMD_VM_STATE, struct.pack("<i", flags)))
        return r

    def paused(self):
        return self.vm_state().u32() == 1

    def watches(self, *items, timeout=TIMEOUT):
        """Runs the watches; their (id, (kind, value)) pairs."""
        r = Reader(self.request(CMD_WATCHES, struct.pack("<I", len(items)) + b"".join(items), timeout))
        return [(r.u32(), r.value()) for _ in range(r.u32())]

    def watch_global(self, name, watch_id=1):
        [(_, value)] = self.watches(watch(watch_id, push_global(), variables=[(name, [0])]))
        return value
