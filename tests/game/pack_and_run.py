#!/usr/bin/env python3
"""Packs a test game folder with tarnwick-pack and runs a command on it.

    pack_and_run.py --packer PATH --game FOLDER [--mode source|compiled]
                    [--overlay DIR] [--pack-arg ARG]... [--work DIR] [--expect-exit N]
                    [--expect-lines FILE] [--expect-line TEXT]...
                    [--reject-line TEXT]... [--expect-file PATH]...
                    [--check-arg ARG]... [--only] [--timeout SECONDS]
                    [--runner PATH] -- COMMAND...
    pack_and_run.py --packer PATH --game FOLDER [--mode ...] [--overlay DIR]
                    [--pack-arg ARG]... --work DIR --pack-only
    pack_and_run.py --packed DIR --game FOLDER [--work DIR] [...] -- COMMAND...

The game is packed into WORK/game.ios (FOLDER/options.ini is copied beside
it, and so is everything in FOLDER/bundle/, the game's bundled files); each --pack-arg is passed on to the packer (--no-check). With --overlay,
FOLDER is copied to WORK/src, DIR's files laid over it, and that copy
packed (its bundle/ included). In COMMAND,
{game} stands for that file and {dir} for WORK. The test passes when the
command exits with the expected status (default 0) and every expected line
appears in its standard output as a whole line, in the given order (other
lines may come between), and every --expect-file names a non-empty file once
it has run; {game} and {dir} are replaced there too. Expected lines come from
--expect-line arguments, then from --expect-lines FILE (one per line; blank
lines and lines starting with '#' are skipped; a leading backslash is
removed, so "\###" stands for "###"). With --only the output's non-blank
lines must be exactly the expected ones. No --reject-line may appear as a
whole line. The --check-arg tokens, when given, form a second command run
after the first (in WORK, with {game}, {dir} and {src}, the game folder,
replaced) that must exit with 0: it checks what the first left behind, such
as an --audio-out recording. On failure the output is printed.

With --runner, the runner's path wherever it appears in COMMAND and in the
--check-arg tokens (alone or inside a shell's text) stands for a script that
runs it with "--log all" ahead of the other options: the runs print every
console line, the engine's own too, unless the command names a --log level
itself (the last one given counts). The script lies beside WORK, not in it.

With --pack-only it packs into WORK and stops; --packed DIR then takes the
files of such a WORK (the packed game and what lies beside it) as its own
instead of packing again, so that cases playing one game pack it once.
The command's time limit is a guard against hangs, generous enough for a
busy machine: 600 seconds unless --timeout asks for more.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def log_all_runner(runner, work):
    """Writes the script that runs runner with "--log all" first; its path."""
    folder = os.path.normpath(work) + ".runner"
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    path = os.path.join(folder, os.path.basename(runner))
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nexec %s --log all \"$@\"\n" % shlex.quote(os.path.abspath(runner)))
    os.chmod(path, 0o755)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--packer")
    parser.add_argument("--pack-only", action="store_true")
    parser.add_argument("--packed")
    parser.add_argument("--game", required=True)
    parser.add_argument("--mode", choices=["source", "compiled"], default="source")
    parser.add_argument("--overlay")
    parser.add_argument("--pack-arg", action="append", default=[])
    parser.add_argument("--work")
    parser.add_argument("--expect-exit", type=int, default=0)
    parser.add_argument("--expect-lines")
    parser.add_argument("--expect-line", action="append", default=[])
    parser.add_argument("--reject-line", action="append", default=[])
    parser.add_argument("--expect-file", action="append", default=[])
    parser.add_argument("--only", action="store_true")
    parser.add_argument("--check-arg", action="append", default=[])
    parser.add_argument("--timeout", type=float, default=0.0)
    parser.add_argument("--runner")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command and not args.pack_only:
        parser.error("no command after --")
    if not args.packer and not args.packed:
        parser.error("--packer or --packed is required")
    if args.pack_only and not args.work:
        parser.error("--pack-only needs --work")
    timeout = max(args.timeout, 600.0)

    work = args.work or tempfile.mkdtemp(prefix="tw-game-")
    if os.path.isdir(work):
        shutil.rmtree(work)
    game = os.path.join(work, "game.ios")

    if args.packed:
        # The overlaid copy of the game folder stays behind.
        top = os.path.abspath(args.packed)
        shutil.copytree(top, work, ignore=lambda at, names: ["src"] if os.path.abspath(at) == top else [])
    else:
        os.makedirs(work)
        source = args.game
        if args.overlay:
            source = os.path.join(work, "src")
            shutil.copytree(args.game, source)
            shutil.copytree(args.overlay, source, dirs_exist_ok=True)
        pack = [args.packer, "--" + args.mode] + args.pack_arg + ["-o", game, source]
        packed = subprocess.run(pack, capture_output=True, text=True)
        if packed.returncode != 0:
            sys.stderr.write("packing failed (%d): %s\n%s" % (packed.returncode, " ".join(pack), packed.stderr))
            return 1

        bundled = os.path.join(source, "bundle")
        if os.path.isdir(bundled):
            shutil.copytree(bundled, work, dirs_exist_ok=True)
    if args.pack_only:
        print("packed: %s (%s)" % (os.path.basename(os.path.normpath(args.game)), args.mode))
        return 0

    expected = list(args.expect_line)
    if args.expect_lines:
        with open(args.expect_lines, encoding="utf-8") as f:
            expected += [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    expected = [l[1:] if l.startswith("\\") else l for l in expected]
    expected = [l.replace("{game}", game).replace("{dir}", work) for l in expected]

    command = [c.replace("{game}", game).replace("{dir}", work) for c in command]
    check_args = list(args.check_arg)
    if args.runner:
        logged = log_all_runner(args.runner, work)
        # The path as a whole word: not the start of tarnwick-pack's.
        path = re.compile(re.escape(args.runner) + r"(?![\w.-])")
        command = [path.sub(lambda m: logged, c) for c in command]
        check_args = [path.sub(lambda m: logged, c) for c in check_args]
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=timeout, cwd=work)
    except subprocess.TimeoutExpired as e:
        sys.stderr.write("timed out after %gs: %s\n%s" % (timeout, " ".join(command), e.stdout or ""))
        return 1

    problems = []
    if run.returncode != args.expect_exit:
        problems.append("exit status %d, expected %d" % (run.returncode, args.expect_exit))
    lines = run.stdout.splitlines()
    at = 0
    for want in expected:
        while at < len(lines) and lines[at] != want:
            at += 1
        if at == len(lines):
            problems.append("missing line (in order): %r" % want)
            break
        at += 1
    if args.only:
        shown = [l for l in lines if l.strip()]
        if shown != expected:
            extra = [l for l in shown if l not in expected]
            problems.append("the output is not exactly the expected lines%s" %
                            (": unexpected %r" % extra[0] if extra else ""))
    for reject in args.reject_line:
        reject = reject.replace("{game}", game).replace("{dir}", work)
        if reject in lines:
            problems.append("unexpected line: %r" % reject)
    for path in args.expect_file:
        path = path.replace("{game}", game).replace("{dir}", work)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            problems.append("missing or empty file: %s" % path)
    if check_args and not problems:
        checker = [c.replace("{game}", game).replace("{dir}", work).replace("{src}", os.path.abspath(args.game))
                   for c in check_args]
        check = subprocess.run(checker, capture_output=True, text=True, timeout=timeout, cwd=work)
        if check.returncode != 0:
            problems.append("check failed (%d): %s\n%s%s" % (check.returncode, " ".join(checker), check.stdout,
                                                              check.stderr))
    if problems:
        sys.stderr.write("command: %s\n" % " ".join(command))
        for p in problems:
            sys.stderr.write("FAILED: %s\n" % p)
        sys.stderr.write("--- stdout ---\n%s--- stderr ---\n%s" % (run.stdout, run.stderr))
        return 1
    print("ok: %s (%s)" % (os.path.basename(os.path.normpath(args.game)), args.mode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
