#!/usr/bin/env python3
"""Compares the demo's files as two builds write them.

    compare_examples.py <bin A> <bin B> [--keep DIR]

Each build's kelvane-examples writes the examples and its KelvaneFennic -batch solves them, as
./build.sh demo does, into a scratch folder. Build A runs twice, a few seconds apart: the bytes
that differ between those two runs, widened by a few bytes, are the files' write times (and
anything else that varies from run to run). Every file of B must then equal A's byte for byte
outside those bytes. Prints
one line per file that differs and a summary; the status is 1 when a file differs, is missing
on one side, or a run fails.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def write_and_solve(bin_dir: Path, folder: Path, state: Path) -> None:
    folder.mkdir(parents=True)
    env = dict(os.environ, XDG_STATE_HOME=str(state))
    env.pop("DISPLAY", None)
    subprocess.run([str(bin_dir / "kelvane-examples"), str(folder)], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    # The batch program expands the pattern itself, as the demo passes it.
    subprocess.run([str(bin_dir / "KelvaneFennic"), "-batch", str(folder / "*.pbm")], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def files_of(folder: Path) -> dict:
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def varying(a: bytes, b: bytes) -> set:
    if len(a) != len(b):
        return None
    return {i for i in range(len(a)) if a[i] != b[i]}


# A time's digits (or bytes) that two runs happen to share are part of it too: each run of
# varying bytes is widened by this many bytes on either side.
WIDEN = 8


def widened(offsets: set, size: int) -> set:
    return {j for i in offsets for j in range(max(0, i - WIDEN), min(size, i + WIDEN + 1))}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin_a", type=Path)
    parser.add_argument("bin_b", type=Path)
    parser.add_argument("--keep", type=Path, help="write the runs here and keep them (default: a scratch folder)")
    args = parser.parse_args()
    root = args.keep or Path(tempfile.mkdtemp(prefix="kv-compare-examples-"))
    state = root / "state"
    runs = {}
    for name, bin_dir in (("a1", args.bin_a), ("a2", args.bin_a), ("b", args.bin_b)):
        try:
            write_and_solve(bin_dir, root / name, state)
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"{name}: {error}", file=sys.stderr)
            return 1
        runs[name] = files_of(root / name)
        time.sleep(2)  # the next run writes other seconds
    status = 0
    same = timed = 0
    for path in sorted(set(runs["a1"]) | set(runs["b"])):
        a1, a2, b = runs["a1"].get(path), runs["a2"].get(path), runs["b"].get(path)
        if a1 is None or b is None:
            print(f"{path}: only in {'B' if a1 is None else 'A'}")
            status = 1
            continue
        if a1 == b:
            same += 1
            continue
        allowed = varying(a1, a2) if a2 is not None else None
        if allowed is not None:
            allowed = widened(allowed, len(a1))
        differs = varying(a1, b)
        if allowed is None or differs is None:
            print(f"{path}: sizes {len(a1)} and {len(b)}")
            status = 1
        elif differs <= allowed:
            timed += 1
        else:
            extra = sorted(differs - allowed)
            print(f"{path}: {len(extra)} byte(s) differ outside the write time, first at offset {extra[0]}")
            status = 1
    print(f"{same} file(s) identical, {timed} identical apart from their write time, "
          f"{'no' if status == 0 else 'some'} other differences ({root})")
    if args.keep is None and status == 0:
        subprocess.run(["rm", "-rf", str(root)], check=False)
    return status


if __name__ == "__main__":
    sys.exit(main())
