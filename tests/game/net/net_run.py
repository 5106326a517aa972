#!/usr/bin/env python3
"""Runs a networking game test: starts loopback peers, runs the runner with
the ports as engine options, and checks what the peers saw.

    net_run.py SCENARIO -- RUNNER_COMMAND...

The runner's standard output is printed as it is, followed by the peers'
own lines ("peer: ...", sorted). The exit status is the runner's, or 1 when a peer's
check failed ("PEER FAILED: ..."). Every socket is on 127.0.0.1 and every
wait is bounded, generously: on a loaded machine the runner is slow to start
and to play, so peers wait for what comes before (a listening port, an
answer, a line of the runner's) rather than for a fixed time.
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

import netpeer

RUN_TIMEOUT = 300.0
PATIENCE = netpeer.PATIENCE


class Lines:
    """A runner's output lines as they come, with the time each was first
    read."""

    def __init__(self):
        self.lines = []
        self.times = {}
        self.ended = False
        self.changed = threading.Condition()

    def add(self, line):
        with self.changed:
            self.lines.append(line)
            self.times.setdefault(line, time.time())
            self.changed.notify_all()

    def end(self):
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def wait(self, text, timeout=PATIENCE):
        """True once the line text has come; False when the runner ended or
        the time ran out first."""
        end = time.time() + timeout
        with self.changed:
            while text not in self.times:
                left = end - time.time()
                if self.ended or left <= 0:
                    return False
                self.changed.wait(left)
            return True

    def seen_at(self, text):
        with self.changed:
            return self.times.get(text)


class Peers:
    """Peer threads and what they report."""

    def __init__(self):
        self.lines = []
        self.failures = []
        self.threads = []
        self.lock = threading.Lock()
        self.runner = Lines()

    def wait_line(self, text, timeout=PATIENCE):
        return self.runner.wait(text, timeout)

    def say(self, text):
        with self.lock:
            self.lines.append("peer: " + text)

    def fail(self, text):
        with self.lock:
            self.failures.append(text)

    def check(self, ok, text, detail=""):
        if ok:
            self.say(text)
        else:
            self.fail(text + (" (%s)" % detail if detail else ""))

    def start(self, fn, *args):
        def run():
            try:
                fn(self, *args)
            except Exception as e:  # a peer's error fails the test
                self.fail("%s: %r" % (fn.__name__, e))

        t = threading.Thread(target=run, daemon=True)
        t.start()
        self.threads.append(t)

    def join(self, timeout=10.0):
        end = time.time() + timeout
        for t in self.threads:
            t.join(max(0.0, end - time.time()))
            if t.is_alive():
                self.fail("a peer did not finish")


class Runner:
    """The runner as a subprocess; its standard output goes to lines as it
    comes."""

    def __init__(self, command, lines, env=None):
        environment = dict(os.environ)
        environment.update(env or {})
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=environment)
        self.lines = lines
        self.out = []
        self.err = []
        self.readers = [threading.Thread(target=self._read_out, daemon=True),
                        threading.Thread(target=lambda: self.err.append(self.proc.stderr.read()), daemon=True)]
        for t in self.readers:
            t.start()

    def _read_out(self):
        for line in self.proc.stdout:
            self.out.append(line)
            self.lines.add(line.rstrip("\n"))
        self.lines.end()

    def finish(self):
        """Waits for the end (killing a runner that outlives RUN_TIMEOUT)."""
        try:
            self.proc.wait(RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for t in self.readers:
            t.join()
        return subprocess.CompletedProcess(self.proc.args, self.proc.returncode, "".join(self.out),
                                           "".join(self.err))


def run_runner(peers, command, extra, env=None):
    """Runs the runner to its end; its lines reach peers.wait_line as they
    come."""
    return Runner(command + extra, peers.runner, env).finish()


def finish(peers, runs):
    for run in runs:
        sys.stdout.write(run.stdout)
        sys.stderr.write(run.stderr)
    for line in sorted(peers.lines):
        print(line)
    for f in peers.failures:
        print("PEER FAILED: " + f)
    if peers.failures:
        return 1
    for run in runs:
        if run.returncode != 0:
            return run.returncode
    return 0


# ---- Scenarios ---------------------------------------------------------------------------

def scenario_local(command):
    peers = Peers()
    run = run_runner(peers, command, ["-networkdebug", "-port", str(netpeer.free_port())])
    return finish(peers, [run])


def clients_of_servers(peers, port, raw_port):
    s, greeting, answer = netpeer.login(port)
    peers.check(greeting == netpeer.GREETING, "greeting of 18 bytes")
    peers.check(answer == netpeer.ANSWER, "answer to the login")

    second = netpeer.connect(port)
    got = netpeer.recv_exact(second, 64)
    peers.check(got == netpeer.REFUSAL and netpeer.closed_by_peer(second), "second client refused: %r" % got)
    second.close()

    # Two frames in one segment, one frame in three (split inside its header).
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(netpeer.frame(b"one") + netpeer.frame(b"two"))
    three = netpeer.frame(b"three")
    for piece in (three[:5], three[5:14], three[14:]):
        s.sendall(piece)
        time.sleep(0.1)
    echoes = [netpeer.recv_frame(s) for _ in range(3)]
    peers.check(echoes == [b"one", b"two", b"three"], "echoes %r" % echoes)

    # A raw server's client is connected at once: no greeting, no login.
    r = netpeer.connect(raw_port)
    r.sendall(b"raw bytes")
    echo = netpeer.recv_exact(r, 9)
    peers.check(echo == b"raw bytes", "raw echo %r" % echo)
    r.close()
    time.sleep(0.2)
    s.close()


def scenario_server(command):
    peers = Peers()
    port, raw_port = netpeer.free_port(), netpeer.free_port()
    peers.start(clients_of_servers, port, raw_port)
    run = run_runner(peers, command, ["-port", str(port), "-raw", str(raw_port)])
    peers.join()
    return finish(peers, [run])


def handshake_server(peers, server):
    # The blocking client: handshake, "ping" in, "pong" out.
    conn = netpeer.accept(server)
    peers.check(netpeer.serve_handshake(conn), "blocking client logged in")
    got = netpeer.recv_frame(conn)
    peers.check(got == b"ping", "blocking client sent %r" % got)
    conn.sendall(netpeer.frame(b"pong"))
    # The asynchronous client: handshake, then "ping" after its connect event.
    second = netpeer.accept(server)
    peers.check(netpeer.serve_handshake(second), "asynchronous client logged in")
    got = netpeer.recv_frame(second)
    peers.check(got == b"ping", "asynchronous client sent %r" % got)
    time.sleep(0.5)
    conn.close()
    second.close()


def refusing_server(peers, server):
    for _ in range(2):
        conn = netpeer.accept(server)
        conn.sendall(netpeer.REFUSAL)
        conn.close()
    peers.say("refused two clients")


def datagram_peer(peers, sock):
    sock.settimeout(PATIENCE)
    got = sorted(sock.recvfrom(65536)[0] for _ in range(2))
    peers.check(got == [b"ping", netpeer.frame(b"ping")], "datagrams %r" % got)


def scenario_client(command):
    peers = Peers()
    server, port = netpeer.listener()
    bye, bye_port = netpeer.listener()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((netpeer.HOST, 0))
    peers.start(handshake_server, server)
    peers.start(refusing_server, bye)
    peers.start(datagram_peer, udp)
    run = run_runner(peers, command, ["-port", str(port), "-bye", str(bye_port),
                                      "-closed", str(netpeer.free_port()), "-udp", str(udp.getsockname()[1])],
                     env={"TW_NET_BROADCAST_ADDRESS": netpeer.HOST})
    peers.join()
    return finish(peers, [run])


# The runner acknowledges within a second of an id's arrival and resends
# every 3 s, both checked once a frame, so a slow frame on a busy machine
# makes them late, never early (arrival times are the kernel's). The bounds
# leave room for that; they still catch no acknowledgement of its own, a
# resend every frame, none, or more than one.
ACK_BOUND = 5.0
RESEND_AFTER = (2.5, 20.0)
# Time left for a resend after the peer acknowledged: there is none when the
# acknowledgement was taken.
QUIET_AFTER_ACK = 5.0


def rely_peer(peers, peer, game_port):
    game = (netpeer.HOST, game_port)
    # The game's socket is bound by its create event: wait for its datagram.
    first = peer.recv(PATIENCE)
    if first is None or first[1] is None or first[1][0] != netpeer.RELY_DATA:
        peers.fail("no data datagram from the game: %r" % (first,))
        return
    data_id = first[1][1]
    peers.check(first[1][2] == b"r1", "the game's datagram %r" % first[1][2])

    def send_batch():
        peer.send_data(game, b"dup", ident=5)
        peer.send_data(game, b"dup", ident=5)
        damaged = bytearray(netpeer.rely_datagram(netpeer.RELY_DATA, 6, b"bad"))
        damaged[0] ^= 0xFF
        peer.send_raw(game, bytes(damaged))
        peer.send_raw(game, b"\x01\x02\x03")
        peer.send_raw(game, netpeer.rely_datagram(7, 8, b""))
        peer.next_id = 9

    arrivals = [first[0]]
    batch_sent = False
    acked_dup = None
    acked_data = None
    end = time.time() + PATIENCE
    while time.time() < end:
        # The batch goes once the game plays at its pace (its first frames,
        # slow on a loaded machine, would add to the acknowledgement's time);
        # the game's datagram is acknowledged meanwhile.
        if not batch_sent and peers.runner.seen_at("playing") is not None:
            send_batch()
            batch_sent = True
        got = peer.recv(min(0.1, end - time.time()))
        if got is None:
            continue
        at, parsed, _ = got
        if parsed is None:
            peers.fail("a damaged datagram from the game")
            continue
        kind, ident, body = parsed
        if kind == netpeer.RELY_ACK:
            peer.ack(game, [ident])  # acknowledgements are acknowledged
            if 5 in netpeer.ack_ids(body) and acked_dup is None:
                acked_dup = at
        elif kind == netpeer.RELY_DATA and ident == data_id:
            arrivals.append(at)
            if len(arrivals) == 2:
                peer.ack(game, [data_id])
                acked_data = at
        if acked_dup is not None and acked_data is not None and time.time() - acked_data > QUIET_AFTER_ACK:
            break
    # From the game's taking id 5 (its line "data dup", read here at that
    # time or later), not from the send.
    taken = peers.runner.seen_at("data dup")
    if acked_dup is not None and taken is not None:
        acked_dup -= taken
    peers.check(acked_dup is not None and taken is not None and acked_dup < ACK_BOUND,
                "id 5 acknowledged within %g s of the game taking it" % ACK_BOUND, acked_dup)
    gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
    peers.check(len(gaps) == 1 and RESEND_AFTER[0] < gaps[0] < RESEND_AFTER[1],
                "resent once after about 3 s, then acknowledged and never again", ["%.1f" % g for g in gaps])
    peer.send_data(game, b"bye")


def scenario_rely(command):
    peers = Peers()
    peer = netpeer.RelyPeer()
    game_port = netpeer.free_port(socket.SOCK_DGRAM)
    peers.start(rely_peer, peer, game_port)
    run = run_runner(peers, command, ["-port", str(game_port), "-peer", str(peer.port)])
    peers.join(20.0)
    lines = run.stdout.splitlines()
    at = "from 127.0.0.1:%d" % peer.port
    for line in ("Already received packet 5 " + at,
                 "RELY: crc on incoming packet " + at + " does not match, discarding!",
                 "RELY: malformed packet " + at + " (too short).  discarding!",
                 "RELY: malformed packet " + at + " (unknown type).  discarding!"):
        peers.check(line in lines, "the runner logged: " + line.replace(str(peer.port), "PORT"))
    peer.close()
    return finish(peers, [run])


def scenario_pair(command):
    peers = Peers()
    port = netpeer.free_port()
    host_udp, guest_udp = netpeer.free_port(socket.SOCK_DGRAM), netpeer.free_port(socket.SOCK_DGRAM)
    host = Runner(command + ["-role", "host", "-port", str(port), "-udp", str(host_udp)], Lines())
    try:
        # The guest starts once the host serves: started together, a guest
        # that a loaded machine starts far sooner would spend its time on
        # refused connects.
        host.lines.wait("Entering main loop.", RUN_TIMEOUT)
        guest = run_runner(peers, command, ["-role", "guest", "-port", str(port), "-udp", str(guest_udp),
                                            "-hostudp", str(host_udp)])
    finally:
        hosted = host.finish()
    return finish(peers, [hosted, guest])


def logged_in(port):
    s, greeting, answer = netpeer.login(port)
    if greeting != netpeer.GREETING or answer != netpeer.ANSWER:
        raise RuntimeError("login failed: %r %r" % (greeting, answer))
    return s


def runner_printed(peers, line):
    if not peers.wait_line(line):
        peers.fail("the runner did not print %r" % line)


def hostile_peer(peers, port, raw_port, udp_port, rely_port):
    # Logins: garbage, short then gone, gone at once: each closed, no event.
    s = netpeer.connect(port)
    netpeer.recv_exact(s, 18)
    s.sendall(b"\xff" * 16)
    peers.check(netpeer.closed_by_peer(s), "garbage login closed")
    s = netpeer.connect(port)
    s.sendall(netpeer.LOGIN[:5])
    s.close()
    netpeer.connect(port).close()

    # Frames announcing too much, or less than a header: the connection goes.
    for name, head in (("4 GiB", netpeer.header(0xFFFFFFFF)),
                       ("16 MiB + 1", netpeer.header((16 << 20) - 11)),
                       ("a debugger request of 3 bytes", struct.pack("<III", 0xBE11C0DE, 44, 3))):
        s = logged_in(port)
        s.sendall(head)
        peers.check(netpeer.closed_by_peer(s), "frame of %s closed" % name)
        time.sleep(0.1)

    # An empty frame gives nothing; a login with a frame in the same write,
    # and a login in three pieces, both work.
    s = logged_in(port)
    s.sendall(netpeer.frame(b"") + netpeer.frame(b"after empty"))
    s2 = netpeer.connect(port)
    netpeer.recv_exact(s2, 18)
    s2.sendall(netpeer.LOGIN + netpeer.frame(b"with login"))
    peers.check(netpeer.recv_exact(s2, 12) == netpeer.ANSWER, "login and frame in one write")
    time.sleep(0.2)
    s3 = netpeer.connect(port)
    netpeer.recv_exact(s3, 18)
    s3.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for piece in (netpeer.LOGIN[:5], netpeer.LOGIN[5:10], netpeer.LOGIN[10:]):
        s3.sendall(piece)
        time.sleep(0.05)
    peers.check(netpeer.recv_exact(s3, 12) == netpeer.ANSWER, "login in three pieces")
    time.sleep(0.2)

    # 8 MiB of unframed bytes to the raw server.
    r = netpeer.connect(raw_port)
    r.sendall(b"x" * (8 << 20))
    peers.check(netpeer.recv_exact(r, 2) == b"ok", "the flood arrived whole")

    # Datagrams to the UDP server: lying, empty, header only, then a good one.
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.sendto(netpeer.header(100) + b"abc", (netpeer.HOST, udp_port))
    u.sendto(b"", (netpeer.HOST, udp_port))
    u.sendto(netpeer.header(0), (netpeer.HOST, udp_port))
    u.sendto(netpeer.frame(b"udp ok"), (netpeer.HOST, udp_port))
    # The runner reads its sockets in its own order: the next datagrams go
    # once the game has this one, so its lines come in the order sent.
    runner_printed(peers, "data udp ok")

    # Reliable socket: every length below 12, odd acknowledgements, then good data.
    rely = netpeer.RelyPeer()
    game = (netpeer.HOST, rely_port)
    for n in range(12):
        rely.send_raw(game, bytes(range(n)))
        rely.send_raw(game, netpeer.rely_datagram(netpeer.RELY_DATA, 40 + n)[:n])
    rely.send_raw(game, netpeer.rely_datagram(netpeer.RELY_ACK, 60, b"\x01\x02\x03\x04\x05"))
    rely.send_data(game, b"rely ok")
    runner_printed(peers, "data rely ok")
    rely.close()

    # Still serving.
    s4 = logged_in(port)
    s4.sendall(netpeer.frame(b"final"))
    peers.check(netpeer.recv_frame(s4) == b"final", "still serving after all that")
    s4.sendall(netpeer.frame(b"quit"))
    time.sleep(0.5)
    for c in (s, s2, s3, s4, r, u):
        c.close()


def scenario_hostile(command):
    peers = Peers()
    ports = [netpeer.free_port(), netpeer.free_port(),
             netpeer.free_port(socket.SOCK_DGRAM), netpeer.free_port(socket.SOCK_DGRAM)]
    peers.start(hostile_peer, *ports)
    run = run_runner(peers, command, ["-port", str(ports[0]), "-raw", str(ports[1]), "-udp", str(ports[2]),
                                      "-rely", str(ports[3])])
    peers.join(30.0)
    return finish(peers, [run])


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items() if name.startswith("scenario_")}


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[1] != "--" or args[0] not in SCENARIOS:
        sys.stderr.write(__doc__)
        return 2
    return SCENARIOS[args[0]](args[2:])


if __name__ == "__main__":
    sys.exit(main())
