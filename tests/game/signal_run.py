#!/usr/bin/env python3
"""Runs a command, sends it a signal once its output says it is ready, and
ends as it ends.

    signal_run.py --marker TEXT --signal TERM|INT|KILL [--delay SECONDS] [--timeout SECONDS] -- COMMAND...

The command's output (standard error joined to it) is passed on line by
line; when a line holds TEXT the signal goes to the command, --delay
seconds later (0). The exit status
is the command's (128 + N when signal N ended it); 1 when no line held
TEXT, or when the command has not ended --timeout seconds (60: the exit,
leak check included, is slow on a loaded machine) after the signal.
"""
import argparse
import signal
import subprocess
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marker", required=True)
    parser.add_argument("--signal", choices=["TERM", "INT", "KILL"], required=True)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command and args.command[0] == "--" else args.command

    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    late = threading.Event()

    def watchdog():
        late.set()
        proc.kill()

    timer = None
    for line in proc.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        if timer is None and args.marker in line:
            time.sleep(args.delay)
            proc.send_signal(getattr(signal, "SIG" + args.signal))
            timer = threading.Timer(args.timeout, watchdog)
            timer.start()
    status = proc.wait()
    if timer is not None:
        timer.cancel()
    if timer is None:
        sys.stderr.write("signal_run: no line held %r\n" % args.marker)
        return 1
    if late.is_set():
        sys.stderr.write("signal_run: the command had not ended %gs after the signal\n" % args.timeout)
        return 1
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
