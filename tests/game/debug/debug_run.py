#!/usr/bin/env python3
"""Runs a remote-debugger game test: an IDE written from docs/DEBUGGER.md
(twdebug.py) against the runner.

    debug_run.py link GAME -- RUNNER_COMMAND...
    debug_run.py profiledump DUMP_FILE -- RUNNER_COMMAND...

link: writes options.ini beside GAME (NewDebugger, debugIP=127.0.0.1:PING
PORT) and a free port into GAME's header, starts the runner, plays the IDE
and ends the runner with SIGTERM. profiledump: runs the command and checks
the dump file. The runner's standard output is printed, then the IDE's lines
("ide: ..."); the exit status is the runner's, or 1 when a check failed
("IDE FAILED: ..."). Every socket is on 127.0.0.1 and every wait is bounded,
generously (the runner is slow on a loaded machine): the IDE waits for what
must come first, a reply or a line of the runner's, rather than for a fixed
time.
"""
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twdebug  # noqa: E402

RUN_TIMEOUT = 300.0
PATIENCE = twdebug.PATIENCE
MISSING = twdebug.MISSING


def set_header_port(game, port):
    """Writes the debugger port into the header (GEN8 word 31, version 14)."""
    with open(game, "r+b") as f:
        data = bytearray(f.read())
        at = 8
        while at + 8 <= len(data):
            tag, length = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
            if tag == b"GEN8":
                struct.pack_into("<I", data, at + 8 + 124, port)
                f.seek(0)
                f.write(data)
                return
            at += 8 + length
    raise ValueError("no GEN8 chunk in %s" % game)


class Runner:
    """The runner as a subprocess whose output lines are collected."""

    def __init__(self, command, cwd):
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=cwd)
        self.lines = []
        self.lock = threading.Lock()
        self.err = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.err), daemon=True).start()

    def _read(self, stream, into):
        for line in stream:
            with self.lock:
                into.append(line.rstrip("\n"))

    def has(self, line):
        with self.lock:
            return line in self.lines

    def wait_line(self, line, timeout=PATIENCE):
        end = time.time() + timeout
        while time.time() < end:
            if self.has(line):
                return True
            if self.proc.poll() is not None:
                time.sleep(0.1)
                return self.has(line)
            time.sleep(0.02)
        return False

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        time.sleep(0.1)
        return self.proc.returncode


class IDE:
    """The checks and what they report."""

    def __init__(self):
        self.lines = []
        self.failures = []

    def check(self, ok, text, detail=""):
        if ok:
            self.lines.append("ide: " + text)
        else:
            self.failures.append(text + (" (%s)" % detail if detail else ""))
        return ok


def wait_until(predicate, timeout=PATIENCE, step=0.02):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return False


# ---- The link scenario --------------------------------------------------------------------

def pings(udp, seconds, at_least=0):
    """The datagrams that reach the ping port within seconds (or until
    at_least came, if later), with the kernel's arrival times."""
    got = []
    start = time.time()
    while True:
        end = start + (seconds if len(got) >= at_least else max(seconds, PATIENCE))
        left = end - time.time()
        if left <= 0:
            return got
        datagram = twdebug.recv_datagram(udp, left)
        if datagram is not None:
            got.append(datagram[:2])


# The runner pings every half second, checked once a frame: a slow frame on
# a busy machine delays a ping, never hastens it, and the arrival times are
# the kernel's, so the lower bound is firm and the upper one is ample.
PING_GAP = (0.3, 3.0)


def check_connection(ide, runner, port, udp):
    got = pings(udp, 1.6, at_least=3)
    ide.check(len(got) >= 3 and all(d == twdebug.PING_DATAGRAM for _, d in got),
              "pings of 20 bytes before the login", "%d: %r" % (len(got), got[:2]))
    # Pings sent while the runner was still starting may be far apart: the
    # gaps of the last three.
    gaps = [b[0] - a[0] for a, b in zip(got[-3:], got[-2:])]
    ide.check(gaps and all(PING_GAP[0] < g < PING_GAP[1] for g in gaps), "a ping about every half second",
              repr(gaps))

    try:
        socket.create_connection(("127.0.0.2", port), timeout=2.0).close()
        ide.check(False, "the port does not answer on 127.0.0.2")
    except OSError:
        ide.check(True, "the port does not answer on 127.0.0.2")

    client = twdebug.Client(port)
    ide.check(client.greeting == twdebug.GREETING and client.answer == twdebug.ANSWER, "greeting, login, answer")
    ide.check(runner.wait_line("Debugger connected"), "\"Debugger connected\" logged")
    second = twdebug.Client(port, login=False)
    ide.check(second.greeting == twdebug.REFUSAL and twdebug.closed_by_peer(second.sock),
              "a second IDE gets TW:BYE", repr(second.greeting))
    second.close()
    pings(udp, 0.2)  # one may have been on its way
    ide.check(not pings(udp, 1.2), "no ping after the login")
    return client


def check_start(ide, runner, client):
    ide.check(client.ping() == b"\xff\xff\xff\xff", "ping answered")
    client.send(twdebug.CMD_PING)
    head = twdebug.recv_exact(client.sock, 16)
    ide.check(head.hex(" ") == "de c0 11 be 10 00 00 00 0e 00 00 00 ff ff ff ff", "ping reply bytes", head.hex(" "))
    time.sleep(0.3)
    ide.check(not runner.has("room started") and client.paused(), "the first room waits for the IDE")
    client.send(twdebug.CMD_RUN)
    ide.check(runner.wait_line("room started"), "the first room starts after \"run\"")


def check_structure(ide, client):
    s = twdebug.read_game_structure(twdebug.Reader(client.request(twdebug.CMD_GAME_STRUCTURE)))
    ide.check(s["version"] == (4, 3), "game structure: VER_ 4 and 3")
    objects = {o["name"]: o for o in s["objects"]}
    main = objects.get("obj_main")
    ide.check(main is not None and sorted(e[:2] for e in main["events"]) == [(0, 0), (3, 0)],
              "game structure: obj_main with its create and step events", repr(main))
    ide.check([name for _, _, name in s["scripts"]] == ["scr_count"], "game structure: the script", repr(s["scripts"]))
    ide.check("ds_list_create" in s["builtins"] and "x" in s["builtin_variables"],
              "game structure: built-in names")
    ide.check([r["name"] for r in s["rooms"]] == ["rm_first"] and s["rooms"][0]["code"] is not None,
              "game structure: the room and its creation code")
    codes = {c[0]: c for c in s["code"]}
    step = [e for e in main["events"] if e[:2] == (3, 0)][0]
    ide.check(step[2] in codes and len(codes[step[2]][2]) > 0 and step[3] == (step[2] + 1) << 32,
              "game structure: the step event's code and handle", repr(step))
    return s, step[3], s["scripts"][0][1]


def check_instance(ide, client, structure):
    r = client.vm_state(1)
    paused = r.u32()
    variables = r.var_list()
    r.unpack("6I")
    ids = [r.unpack("II") for _ in range(r.u32())]
    ide.check(paused == 0 and len(ids) == 2 and r.done(), "VM state: running, two room instances", repr(ids))
    objects = {o["name"]: o["index"] for o in structure["objects"]}
    main_id = [i for i, o in ids if o == objects["obj_main"]][0]
    r = twdebug.Reader(client.request(twdebug.CMD_INSTANCES, struct.pack("<II", 2, main_id) + struct.pack("<I", 5)))
    count, first_id, found = r.u32(), r.u32(), r.u32()
    record = twdebug.read_instance(r)
    missing = (r.u32(), r.u32())
    names = dict(structure["user_variables"])
    user = {names.get(i, i): v for i, v in record["variables"]}
    ide.check(count == 2 and found == 1 and record["id"] == main_id and missing == (5, 0) and r.done(),
              "instance record of obj_main; id 5 missing")
    ide.check((record["x"], record["y"], record["object_index"]) == (32.0, 48.0, objects["obj_main"]),
              "instance record: object and position")
    ide.check(user.get("hp") == (0, 7.0) and user.get("name") == (1, "main"), "instance record: variables",
              repr(user))
    del variables


def check_watches(ide, client):
    ide.check(client.watch_global("answer") == (0, 42.0), "watch: a global's value")
    [(wid, value)] = client.watches(twdebug.watch(7, twdebug.push_debug_string(0), strings=["hello"],
                                                  string_pushes=[4]))
    ide.check((wid, value) == (7, (1, "hello")), "watch: a string of its string table", repr(value))
    handles = {name: client.watch_global(name)[1] for name in ("list", "grid", "buf")}
    kind, array = client.watch_global("arr")
    ide.check(kind == 2 and array != 0, "watch: an array gives its handle")
    return handles, array


# A watch that never ends runs out of instructions; under the sanitizers on
# a loaded machine that may take a while.
ENDLESS_WATCH_TIMEOUT = 120.0
UNABLE = (1, "Unable to evaluate")


def endless_watch(client):
    [(_, value)] = client.watches(twdebug.watch(3, [twdebug.BRANCH_TO_ITSELF]), timeout=ENDLESS_WATCH_TIMEOUT)
    return value


def check_endless_watch(ide, client):
    before = client.watch_global("steps")
    ide.check(endless_watch(client) == UNABLE, "a watch that never ends: Unable to evaluate")
    ide.check(client.ping() == b"\xff\xff\xff\xff", "the link answers after it")
    ide.check(wait_until(lambda: client.watch_global("steps")[1] > before[1]), "frames go on after it")
    ide.check(client.watch_global("answer") == (0, 42.0), "an ordinary watch evaluates after it")


def page_entries(r):
    return r.u32(), r.u32()


def check_pages(ide, client, handles, array):
    lst, grid, buf = int(handles["list"]), int(handles["grid"]), int(handles["buf"])
    r = twdebug.Reader(client.request(twdebug.CMD_DS_PAGES, struct.pack(
        "<I" + "IIi" * 4, 4, twdebug.DS_LIST, lst, 100, twdebug.DS_LIST, lst, 130, twdebug.DS_GRID, grid, -1,
        twdebug.DS_GRID, grid, 3)))
    r.u32()
    r.unpack("IIi")
    size, n = page_entries(r)
    values = [r.value() for _ in range(n)]
    ide.check((size, n, values[0], values[-1]) == (120, 20, (0, 100.0), (0, 119.0)), "list of 120 from 100: 20")
    r.unpack("III")
    ide.check(page_entries(r) == (120, 0), "list of 120 from 130: none")
    r.unpack("III")
    ide.check(r.unpack("III") == (30, 20, 0), "grid 30x20 from -1: no columns")
    r.unpack("III")
    width, height, columns = r.unpack("III")
    cells = [r.value() for _ in range(height * columns)]
    ide.check((width, height, columns, cells[19]) == (30, 20, 1, (1, "corner")) and r.done(),
              "grid 30x20 from 3: column 3")

    r = twdebug.Reader(client.request(twdebug.CMD_BUFFER_PAGES, struct.pack("<iiI", 1, buf, 5)))
    r.u32()
    bid, size, kind, alignment, position, start, n = r.unpack("IIIIIII")
    data = r.take(n)
    ide.check((bid, size, start, n, data[0]) == (buf, 3000, 2048, 952, 77) and r.done(),
              "buffer of 3000, page 5: start 2048, 952 bytes", repr((bid, size, kind, alignment, position, start, n)))

    r = twdebug.Reader(client.request(twdebug.CMD_ARRAY_PAGES, struct.pack("<IQiQi", 2, array, 20, array, -1)))
    r.u32()
    handle, rows, first, n = r.unpack("QIII")
    page = [[r.value() for _ in range(r.u32())] for _ in range(n)]
    ide.check((handle, rows, first, n, page[0][1]) == (array, 25, 20, 5, (0, 20.0)), "array of 25 rows from 20: 5")
    ide.check(r.unpack("QIII") == (array, 25, 0, 0) and r.done(), "array from a negative row: none")


def check_images(ide, client):
    # Textures 0 to 3 (the ship's 8 x 8 page among them), the game's 4 x 4
    # red surface and a surface that does not exist (the room drawing's
    # application surface takes the next id).
    surface = int(client.watch_global("surf")[1])
    items = [(0, 1), (1, 1), (2, 1), (3, 1), (surface, 0), (surface + 1000, 0)]
    body = client.request(twdebug.CMD_IMAGES, struct.pack("<i", len(items)) +
                          b"".join(struct.pack("<II", i, source) for i, source in items))
    r = twdebug.Reader(body)
    images = []
    for _ in range(r.u32()):
        texture = r.s32()
        if texture == -1:
            images.append(None)
            continue
        surface_id, width, height, size = r.s32(), r.u32(), r.u32(), r.u32()
        images.append((texture, surface_id, width, height, r.take(size)))
    page = [i for i in images[:4] if i is not None and i[2:4] == (8, 8)]
    ide.check(len(images) == 6 and r.done() and len(page) == 1 and len(page[0][4]) == 256 and page[0][1] == -1
              and any(page[0][4][3::4]), "images: the image's texture page, 8x8 RGBA", repr(images)[:200])
    red = images[4]
    ide.check(red is not None and red[1:4] == (surface, 4, 4) and red[4] == b"\xff\x00\x00\xff" * 16,
              "images: the red surface, 4x4", repr(red)[:200])
    ide.check(images[5] is None, "images: no such surface")


def check_change(ide, runner, client, handles):
    body = struct.pack("<IIIIId", twdebug.DS_LIST, int(handles["list"]), 5, 0, 0, 99.0)
    r = twdebug.Reader(client.request(twdebug.CMD_CHANGE_ENTRY, body))
    ide.check(r.u32() == 1, "list entry changed")
    ide.check(runner.wait_line("list entry changed"), "the game sees the changed entry")


def check_breakpoint(ide, client, step_handle, script_handle):
    client.send(twdebug.CMD_BREAKPOINTS, struct.pack("<IQIQI", 2, step_handle, 1, step_handle, 1))
    ide.check(wait_until(client.paused), "a breakpoint on the step event stops the game")
    r = client.vm_state(0)
    paused, _memory, _zero, handle, position = r.unpack("IIQQI")
    ide.check((paused, handle, position) == (1, step_handle, 0), "VM state: paused at the step event's address")
    r = client.vm_state(1 << 2)
    r.unpack("IIQQIII")
    locals_count, self_record, call_stack, globals_count = r.unpack("IIII")
    r.string()
    r.unpack("6I")
    rooms, drawing, textures, app, surfaces = r.unpack("IIiiI")
    ids = [r.s32() for _ in range(surfaces)]
    error = r.string()
    ide.check((locals_count, self_record, call_stack, globals_count, rooms, drawing) == (0, 0, MISSING, 0, 0, 0)
              and textures >= 3 and sorted(ids) == sorted([int(client.watch_global("surf")[1]), app])
              and error == "" and r.done(),
              "VM state: the surfaces", repr((textures, app, ids)))
    before = client.watch_global("steps")
    time.sleep(0.2)
    ide.check(client.watch_global("steps") == before, "the game stays stopped", repr(before))
    ide.check(endless_watch(client) == UNABLE and client.paused(),
              "a watch that never ends in the stopped code: Unable to evaluate, still stopped")

    # A batch of {1, 7, 10} answers all three; an item naming 3 adds only its word.
    body = struct.pack("<i", 4) + struct.pack("<iIi", 1, 9, 0) + struct.pack("<iI", 7, 0) + struct.pack(
        "<ii", 10, 0) + struct.pack("<i", 3)
    r = twdebug.Reader(client.request(twdebug.CMD_BATCH, body))
    count, first = r.u32(), r.u32()
    state = r.unpack("IIiIQ")
    r.string()
    r.s32()
    seven = r.unpack("II")
    ten, paused_again = r.u32(), r.u32()
    last = struct.unpack("<I", r.data[-4:])[0]
    ide.check((count, first, state[0], state[1], seven, ten, paused_again, last) == (4, 1, 1, 9, (7, 0), 10, 1, 3),
              "a batch of state, instances and VM state")

    # A step into stops at the next line, inside the script the event calls.
    client.send(twdebug.CMD_STEP, struct.pack("<I", 0))
    ide.check(wait_until(client.paused), "a step stops again")
    r = client.vm_state(0)
    paused, _memory, _zero, handle, position = r.unpack("IIQQI")
    ide.check(paused == 1 and handle == script_handle, "the step stopped in the script", repr((handle, position)))

    client.send(twdebug.CMD_BREAKPOINTS, struct.pack("<IQI", 1, step_handle, 0))
    client.send(twdebug.CMD_RUN)
    ide.check(wait_until(lambda: not client.paused()), "removing the breakpoint and \"run\" resumes the game")
    later = client.watch_global("steps")
    ide.check(wait_until(lambda: client.watch_global("steps")[1] > later[1]), "the game runs on")


def check_capture(ide, client):
    def state(flags):
        r = twdebug.Reader(client.request(twdebug.CMD_STATE, struct.pack("<Ii", 3, flags)))
        r.unpack("IIiIQ")
        r.string()
        return r

    r = state(1)
    frames = r.s32()
    ide.check(frames == 0 and r.done(), "state before measuring: no capture")
    # A few whole frames to measure.
    start = client.watch_global("steps")[1]
    wait_until(lambda: client.watch_global("steps")[1] >= start + 3)
    r = state(1)
    frames = r.s32()
    r.unpack("fff")
    nodes = [r.unpack("IIIii") for _ in range(r.s32())]
    capture = r.u32()
    records = []
    for _ in range(frames):
        frame_time, step_time, count = r.unpack("III")
        records.append([r.unpack("III") for _ in range(count)])
    ide.check(frames > 0 and capture == 1 and r.done(), "a capture of %s frames" % ("some" if frames else "no"))
    keys = {n[0] for n in nodes}
    ide.check(600021 in keys and all(any(k == 600021 for k, _, _ in rec) for rec in records),
              "the capture lists the step zone, key 600021")
    state(0)


def check_refusals(ide, runner, client, port, step_handle):
    # Watches whose code cannot be trusted.
    bad = [
        twdebug.watch(1, twdebug.push_global(), variables=[("answer", [2])]),          # off a word
        twdebug.watch(2, twdebug.push_global(), variables=[("answer", [4])]),          # past the end
        twdebug.watch(3, [0xB700FFF0] + twdebug.push_global(), variables=[("answer", [4])]),  # branch out
        twdebug.watch(4, [0xC0000000]),                                                # operand cut off
        twdebug.watch(5, twdebug.push_debug_string(0), strings=["x"], string_pushes=[0]),  # push before the code
        twdebug.watch(6, [0xDA020000, 0], functions=[("no_such_function", [0])]),      # error when run
    ]
    answers = client.watches(*bad)
    ide.check(answers == [(i, (1, "Unable to evaluate")) for i in range(1, 7)], "bad watches: Unable to evaluate",
              repr(answers))
    r = twdebug.Reader(client.request(twdebug.CMD_ARRAY_PAGES, struct.pack("<IQi", 1, 0x1234567, 0)))
    ide.check(r.unpack("IQIII") == (1, 0x1234567, 0, 0, 0), "an unknown array handle: 0 rows")
    r = twdebug.Reader(client.request(twdebug.CMD_DS_PAGES, struct.pack("<IIIi", 1, twdebug.DS_LIST, 9999, 0)))
    ide.check(r.unpack("IIIII") == (1, 0, 9999, 0, twdebug.MISSING), "an unknown list: no page")
    client.send(twdebug.CMD_BREAKPOINTS, struct.pack("<IQIQIQI", 3, step_handle + 2, 1, 0x7777 << 32, 1,
                                                     step_handle + 0x100000, 1))
    ide.check(runner.wait_line("Debugger: breakpoint %#x ignored: it lies outside its code" % (step_handle + 2)),
              "a breakpoint off a word is ignored")
    ide.check(runner.wait_line("Debugger: breakpoint %#x ignored: it names no live code" % (0x7777 << 32)),
              "a breakpoint in no code is ignored")
    time.sleep(0.3)
    ide.check(not client.paused(), "the game runs on after the refused breakpoints")

    client.sock.sendall(twdebug.request_bytes(twdebug.CMD_INSTANCES, struct.pack("<I", 1000)))
    client.sock.sendall(twdebug.request_bytes(twdebug.CMD_WATCHES, struct.pack("<I", 1) + struct.pack("<I", 1)))
    client.sock.sendall(twdebug.request_bytes(5))
    client.sock.sendall(b"not a request")
    # Unframed bytes run on to the end of their burst: the ping goes once
    # the runner has dropped them.
    dropped = runner.wait_line("Debugger: dropped 13 bytes that are not a request")
    ide.check(client.ping() == b"\xff\xff\xff\xff", "truncated requests get no reply")
    ide.check(runner.has("Debugger: ignored a malformed request (command 7)")
              and runner.has("Debugger: ignored a malformed request (command 9)"), "truncated requests are logged")
    ide.check(runner.has("ProcessDebugPacket called with unknown command 5"), "an unknown command is logged")
    ide.check(dropped, "bytes that are no request are dropped")

    client.sock.sendall(struct.pack("<IIII", twdebug.MAGIC, 44, 8, 1))
    ide.check(twdebug.closed_by_peer(client.sock), "a request declaring 8 bytes closes the connection")
    client.close()
    ide.check(runner.wait_line("Debugger disconnected"), "\"Debugger disconnected\" logged")
    again = twdebug.Client(port)
    ide.check(again.answer == twdebug.ANSWER and again.ping() == b"\xff\xff\xff\xff", "a new IDE is served again")
    again.send(twdebug.CMD_INSTANCES, struct.pack("<I", 0x7FFFFFFF))
    ide.check(again.ping() == b"\xff\xff\xff\xff", "the runner keeps running")
    return again


def scenario_link(game, command):
    port = twdebug.free_port()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    twdebug.stamp_arrivals(udp)
    udp.bind(("127.0.0.1", 0))
    set_header_port(game, port)
    with open(os.path.join(os.path.dirname(game), "options.ini"), "w") as f:
        f.write("[iOS]\nNewDebugger=1\ndebugIP=127.0.0.1:%d\n" % udp.getsockname()[1])

    ide = IDE()
    runner = Runner(command, os.path.dirname(game))
    client = None
    try:
        # The start-up alone takes a while on a loaded machine.
        waiting = runner.wait_line("...Waiting for debugger to connect...", RUN_TIMEOUT)
        if ide.check(waiting, "the runner waits for the IDE"):
            client = check_connection(ide, runner, port, udp)
            check_start(ide, runner, client)
            structure, step_handle, script_handle = check_structure(ide, client)
            check_instance(ide, client, structure)
            handles, array = check_watches(ide, client)
            check_endless_watch(ide, client)
            check_pages(ide, client, handles, array)
            check_images(ide, client)
            check_change(ide, runner, client, handles)
            check_breakpoint(ide, client, step_handle, script_handle)
            check_capture(ide, client)
            client = check_refusals(ide, runner, client, port, step_handle)
            pings(udp, 0.2)
            ide.check(not pings(udp, 0.8), "no ping after a disconnect")
    except Exception as e:  # a broken reply fails the test
        ide.check(False, "the IDE's session", repr(e))
    finally:
        if client is not None:
            client.close()
        status = runner.stop()
    return finish(ide, runner, status)


def finish(ide, runner, status):
    for line in runner.lines:
        print(line)
    for line in runner.err:
        sys.stderr.write(line + "\n")
    for line in ide.lines:
        print(line)
    for f in ide.failures:
        print("IDE FAILED: " + f)
    if ide.failures:
        return 1
    return status


# ---- The profile dump --------------------------------------------------------------------

def scenario_profiledump(dump, command):
    ide = IDE()
    run = subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    lines = open(dump).read().splitlines() if os.path.isfile(dump) else []
    ide.check(len(lines) > 8, "the dump was written", dump)
    if len(lines) > 8:
        ide.check(lines[0].endswith("game.ios (iOS)"), "dump: the game and the platform", lines[0])
        labels = ["Frame Count:", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):"]
        ide.check(all(lines[i + 1].split("  ")[0] == labels[i] for i in range(4)), "dump: the totals", repr(lines[1:5]))
        ide.check(lines[5] == "" and lines[6].split() == ["CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"],
                  "dump: the table's header")
        rows = [l.split() for l in lines[7:]]
        abs_rows = [r for r in rows if r[0] == "abs"]
        ide.check(len(abs_rows) == 1 and abs(float(abs_rows[0][3]) - 2.0) < 1e-9,
                  "dump: abs from two scripts is one row of 2 calls a frame", repr(abs_rows))
        ide.check(any(r[0] == "[DoAStep]" for r in rows) and any(r[0] == "Script.scr_first" for r in rows),
                  "dump: the step and the scripts by name")
    for line in ide.lines:
        print(line)
    for f in ide.failures:
        print("IDE FAILED: " + f)
    return 1 if ide.failures else run.returncode


def main():
    args = sys.argv[1:]
    if "--" not in args or len(args) < 4:
        sys.stderr.write(__doc__)
        return 2
    split = args.index("--")
    scenario, target, command = args[0], args[1], args[split + 1:]
    if scenario == "link":
        return scenario_link(target, command)
    if scenario == "profiledump":
        return scenario_profiledump(target, command)
    sys.stderr.write("unknown scenario %s\n" % scenario)
    return 2


if __name__ == "__main__":
    sys.exit(main())
