#!/usr/bin/env python3
"""Runs a command with its standard output a pipe, reads one line of it,
closes the pipe, and waits for the command to end.

    output_closed.py [--timeout SECONDS] -- COMMAND...

The line read is printed. The exit status is the command's (128 + N when
signal N ended it); 1 when no line came, or when the command has not ended
--timeout seconds (600: a guard against hangs only) after the pipe closed.
"""
import argparse
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=600.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command and args.command[0] == "--" else args.command

    proc = subprocess.Popen(command, stdout=subprocess.PIPE)
    line = proc.stdout.readline()
    proc.stdout.close()
    print(line.decode("utf-8", "replace").rstrip("\n"))
    try:
        status = proc.wait(timeout=args.timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        sys.stderr.write("output_closed: the command had not ended %gs after its output closed\n" % args.timeout)
        return 1
    if not line:
        sys.stderr.write("output_closed: the command wrote no line\n")
        return 1
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
