#!/usr/bin/env python3
"""Runs a command with its standard input and output on files, for tests under wine (a Windows
process can neither read a Linux child's pipes nor wait for it).

    run_redirected.py STDIN STDOUT STATUS COMMAND [ARGUMENT ...]

Writes the command's exit status to STATUS when it has ended, whole, under its final name.
"""
import os
import subprocess
import sys


def main(argv):
    stdin_path, stdout_path, status_path = argv[:3]
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        status = subprocess.run(argv[3:], stdin=stdin, stdout=stdout, check=False).returncode
    with open(status_path + ".partial", "w", encoding="ascii") as f:
        f.write(str(status))
    os.replace(status_path + ".partial", status_path)


if __name__ == "__main__":
    main(sys.argv[1:])
