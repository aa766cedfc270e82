#!/usr/bin/env python3
"""Checks that every test source compiles on its own.

The test build compiles its sources a few together (a unity build) against a
precompiled header, so a file that leans on an include of another file of its
group, or of the header, still builds there. This compiles each
tests/<folder>/*_test.cpp alone, with the flags its test program is built
with (from the build's compile_commands.json) but without the precompiled
header, syntax only, and names every file that fails.

    tools/check-tests-alone.py [--build build/test] [--jobs 4] [FILE ...]
"""
import argparse
import concurrent.futures
import glob
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def program_flags(build):
    """The compile flags of each test program, by its folder name."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    flags = {}
    for entry in entries:
        args = shlex.split(entry["command"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        marker = "CMakeFiles/test_"
        if marker not in out:
            continue
        folder = out.split(marker, 1)[1].split(".dir/", 1)[0]
        if folder in flags:
            continue
        kept = []
        skip = 0
        for i, arg in enumerate(args[1:], start=1):
            if skip:
                skip -= 1
                continue
            if arg in ("-o", "-include"):
                skip = 1
                continue
            if arg == "-c" or arg == "-Winvalid-pch" or arg == entry["file"]:
                continue
            kept.append(arg)
        flags[folder] = (args[0], kept, entry.get("directory", build))
    return flags


def check(source, compiler, flags, directory):
    command = [compiler, *flags, "-fsyntax-only", source]
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return source, result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    flags = program_flags(args.build)
    sources = [os.path.abspath(f) for f in args.files] or sorted(
        glob.glob(os.path.join(ROOT, "tests", "*", "*_test.cpp")))
    jobs = []
    missing = []
    for source in sources:
        folder = os.path.basename(os.path.dirname(source))
        if folder not in flags:
            missing.append(source)
            continue
        compiler, program, directory = flags[folder]
        jobs.append((source, compiler, program, directory))
    for source in missing:
        print(f"no flags for {os.path.relpath(source, ROOT)}: is test_{os.path.basename(os.path.dirname(source))} configured?")

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for source, code, stderr in pool.map(lambda job: check(*job), jobs):
            if code != 0:
                failed.append(source)
                print(f"FAILS ALONE: {os.path.relpath(source, ROOT)}\n{stderr}", flush=True)
    print(f"{len(jobs) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
