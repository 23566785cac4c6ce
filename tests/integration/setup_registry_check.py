#!/usr/bin/python3
"""The configure step's check of the package registry address: only a plain
https://host[:port][/path] passes, whether it is given or comes from npm's
own setting; otherwise the step stops with a message that says how to set it.

Runs src/setup/registry.cmake as a script with stand-in npm programs."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODULE = os.path.join(ROOT, "src", "setup", "registry.cmake")
HOW = "npm config set registry https://<registry>/"


def fake_npm(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


def configure(given, npm):
    args = [os.environ.get("CMAKE", "cmake"), "-DTW_NPM_COMMAND=" + npm]
    if given is not None:
        args.append("-DTW_NPM_REGISTRY=" + given)
    r = subprocess.run(args + ["-P", MODULE], capture_output=True, text=True, timeout=60)
    return r.returncode, r.stderr


def main():
    failures, cases = [], []
    with tempfile.TemporaryDirectory() as tmp:
        says = lambda text: fake_npm(tmp, "npm-" + str(abs(hash(text))), "echo '" + text + "'")
        broken = fake_npm(tmp, "npm-broken", "echo 'npm error' >&2; exit 1")
        unused = fake_npm(tmp, "npm-unused", "echo 'https://unused.example/'")
        cases = [
            # (what, given, npm, address it passes with, or None when it stops)
            ("given https", "https://packages.example/", unused, "https://packages.example"),
            ("npm's https", None, says("https://packages.example/npm/"),
             "https://packages.example/npm"),
            ("given plain http", "http://packages.example/", unused, None),
            ("npm's plain http", None, says("http://packages.example/"), None),
            ("npm fails", None, broken, None),
            ("npm gives nothing", None, says(""), None),
            ("https without a host", "https:///", unused, None),
            ("no scheme", "packages.example", unused, None),
            # https://host[:port][/path] only: the address is compiled into the program.
            ("with a port and a path", "https://packages.example:8443/npm/registry/", unused,
             "https://packages.example:8443/npm/registry"),
            ("IPv6 literal with a port", "https://[2001:db8::1]:443/", unused,
             "https://[2001:db8::1]:443"),
            ("a scoped path", None, says("https://packages.example/@team/npm/"),
             "https://packages.example/@team/npm"),
            ("user and password", "https://user:secret@packages.example/", unused, None),
            ("npm's user and password", None, says("https://user:secret@packages.example/"),
             None),
            ("user alone", "https://user@packages.example/", unused, None),
            ("space in the host", "https://packages .example/", unused, None),
            ("space in the path", "https://packages.example/n pm/", unused, None),
            ("query", "https://packages.example/?token=1", unused, None),
            ("fragment", "https://packages.example/#top", unused, None),
            ("query and fragment", "https://packages.example/npm?a=b#c", unused, None),
            ("colon without a port", "https://packages.example:/", unused, None),
            ("port 0", "https://packages.example:0/", unused, None),
            ("port past 65535", "https://packages.example:65536/", unused, None),
            ("backslash", "https://packages.example\\evil.example/", unused, None),
            ("list separator", "https://packages.example/a;b", unused, None),
        ]
        for what, given, npm, want in cases:
            status, err = configure(given, npm)
            if want is not None:
                ok = status == 0 and err.strip() == want
            else:
                ok = status != 0 and HOW in err and "https" in err
            print(("PASS " if ok else "FAIL ") + what + ("" if ok else ": %d %r" % (status, err)))
            if not ok:
                failures.append(what)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
