#!/usr/bin/env python3
"""The Windows programs under Wine, driven from Linux.

Runs the cross-built unit tests, the player with a stand-in "msedge.exe"
and the test harness against a fake station directory, and checks that the
shipped programs import only DLLs that come with Windows. Uses a private
Wine prefix inside the Windows build folder.

Exit status 0: all passed; 1: a check failed; 77: skipped (no Windows build
or no Wine, outside CI).
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
MINGW_OBJDUMP = "x86_64-w64-mingw32-objdump"
PLAYER = "TideWhistle Radio.exe"
SETUP = "TideWhistle Radio Setup.exe"
# DLLs that ship with every Windows 10 and later.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "crypt32.dll", "gdi32.dll", "iphlpapi.dll", "kernel32.dll",
    "msvcrt.dll", "mswsock.dll", "normaliz.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "rpcrt4.dll", "secur32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
    "wldap32.dll", "ws2_32.dll",
}

failures = []


def check(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail),
          flush=True)
    if not ok:
        failures.append(name)
    return ok


def skip_or_fail(reason):
    # In CI the Windows part must run; elsewhere a missing piece only skips.
    if os.environ.get("CI"):
        print("FAIL " + reason)
        sys.exit(1)
    print("SKIP " + reason)
    sys.exit(SKIP)


def win_path(path):
    """The Windows name of a Linux path under Wine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, build):
        self.prefix = os.path.join(build, "wineprefix")
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                    "display", "wayland_display")}
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer prompts in a fresh prefix.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env = env

    def boot(self):
        marker = os.path.join(self.prefix, ".tw-ready")
        if os.path.exists(marker):
            return
        subprocess.run([WINE, "wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=120)
        open(marker, "w").close()

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def run(self, args, extra_env=None, timeout=300):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.run([WINE] + args, env=env, capture_output=True, timeout=timeout)

    def start(self, args, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.Popen([WINE] + args, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def fetch(method, url, body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(req, timeout=20) as r:
            return r.status, r.read(), dict(r.headers)
    except urllib.error.HTTPError as e:
        return e.code, e.read(), dict(e.headers)


def wait_for(pred, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.05)
    return pred()


def records(path):
    """The argument lists that fake_tool.exe recorded, one per run."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    out, cur = [], None
    for line in lines:
        if cur is None:
            if line:
                cur = []  # the raw command line comes first
            continue
        if line == "--end--":
            out.append(cur)
            cur = None
        else:
            cur.append(line)
    return out


# ---------------------------------------------------------------- checks

def check_imports(build):
    for rel in (("src", "player", PLAYER), ("src", "setup", SETUP)):
        exe = os.path.join(build, *rel)
        dump = subprocess.run([MINGW_OBJDUMP, "-p", exe], capture_output=True, text=True,
                              check=True).stdout
        dlls = {l.split(":", 1)[1].strip().lower() for l in dump.splitlines()
                if "DLL Name:" in l}
        extra = sorted(dlls - SYSTEM_DLLS)
        check(rel[-1] + " imports only system DLLs", not extra and "kernel32.dll" in dlls,
              "also imports " + ", ".join(extra))
        check(rel[-1] + " is a GUI-subsystem program",
              any(l.split() == ["Subsystem", "00000002", "(Windows", "GUI)"]
                  for l in dump.splitlines()))


def check_unit_tests(wine, build):
    exe = os.path.join(build, "tests", "windows", "unit_tests.exe")
    r = wine.run([exe, "--gtest_brief=1"], timeout=600)
    out = r.stdout.decode("utf-8", "replace")
    tail = "\n".join(out.splitlines()[-25:])
    check("unit tests pass under Wine", r.returncode == 0, tail)


def install_fake_browser(wine, build):
    target = wine.drive_c("Program Files (x86)", "Microsoft", "Edge", "Application", "msedge.exe")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(os.path.join(build, "tests", "windows", "fake_tool.exe"), target)
    return os.path.join(wine.prefix, "drive_c", "Program Files (x86)", "Microsoft")


def check_player(wine, build, tmp):
    data = os.path.join(tmp, "player data")
    record = os.path.join(tmp, "msedge.txt")
    fake_root = install_fake_browser(wine, build)
    proc = wine.start([os.path.join(build, "src", "player", PLAYER)],
                      {"TIDEWHISTLE_DATA": win_path(data), "TW_FAKE_RECORD": win_path(record)})
    try:
        got = wait_for(lambda: records(record), 60)
        if not check("player starts msedge.exe", bool(got)):
            return
        args = got[0]
        page = args[0][len("--app="):] if args and args[0].startswith("--app=") else ""
        check("browser gets exactly the five arguments",
              len(args) == 5 and page.startswith("http://127.0.0.1:") and page.endswith("/") and
              args[1:] == ["--user-data-dir=" + win_path(data) + "\\BrowserProfile",
                           "--no-first-run", "--disable-background-mode",
                           "--window-size=1280,800"], repr(args))
        if not page:
            return
        status, body, headers = fetch("GET", page)
        check("page through the gate", status == 200 and b"<html" in body.lower() and
              headers.get("Content-Type", "").startswith("text/html"), str(status))
        origin = page.split("/")[0] + "//" + page.split("/")[2]
        status, _, _ = fetch("GET", origin + "/")
        check("a path without the token is refused", status == 404, str(status))
        status, _, _ = fetch("POST", page + "beat")
        check("/beat answers 204", status == 204, str(status))
        doc = json.dumps({"favorites": [], "volume": 0.5, "theme": "dark"}).encode()
        status, _, _ = fetch("POST", page + "state", doc, {"Content-Type": "application/json"})
        check("/state stores a document", status in (200, 204), str(status))
        status, body, _ = fetch("GET", page + "state")
        check("/state hands it back unchanged", status == 200 and body == doc, body[:80])
        check("data directory in use", os.path.isdir(os.path.join(data, "cache")) and
              os.path.isdir(os.path.join(data, "images")) and
              os.path.isfile(os.path.join(data, "radio.log")))
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(fake_root, ignore_errors=True)


class FakeDirectory(http.server.BaseHTTPRequestHandler):
    stations = [{"stationuuid": "wine-1", "name": "Wine FM", "url": "http://192.0.2.1/live",
                 "url_resolved": "http://192.0.2.1/live", "codec": "MP3"}]
    paths = []

    def do_GET(self):
        FakeDirectory.paths.append(self.path)
        body = json.dumps(self.stations).encode() if self.path.startswith("/json/stations/") \
            else b"{}"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *a):
        pass


def check_harness(wine, build, tmp):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeDirectory)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    mirror = "http://127.0.0.1:%d" % server.server_address[1]
    data = os.path.join(tmp, "harness data")
    page_file = os.path.join(tmp, "page.txt")
    step, limit = 100, 3000
    proc = wine.start([os.path.join(build, "tests", "windows", "tidewhistle-harness.exe"),
                       "--mirror", mirror, "--page-file", win_path(page_file),
                       "--idle-step-ms", str(step), "--idle-limit-ms", str(limit)],
                      {"TIDEWHISTLE_DATA": win_path(data)})
    try:
        if not check("harness starts", wait_for(lambda: os.path.exists(page_file), 60)):
            return
        page = open(page_file).read().strip()
        status, body, _ = fetch("GET", page + "stations?name=wine&offset=0")
        ok = status == 200
        try:
            ok = ok and json.loads(body)[0]["name"] == "Wine FM"
        except (ValueError, LookupError, TypeError):
            ok = False
        check("/stations answers from the fake directory", ok, "%d %r" % (status, body[:120]))
        check("the directory saw the search",
              any(p.startswith("/json/stations/search?") for p in FakeDirectory.paths),
              repr(FakeDirectory.paths))
        # Beats keep it alive past the limit...
        started = time.monotonic()
        while time.monotonic() - started < 2 * limit / 1000:
            status, _, _ = fetch("GET", page + "beat")
            quiet = time.monotonic()
            if status != 204:
                break
            time.sleep(limit / 4000)
        check("beats keep the player running", proc.poll() is None and status == 204)
        # ...and without them it ends by itself with status 0.
        try:
            rc = proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            rc = None
        waited = time.monotonic() - quiet
        check("ends by itself after the idle limit with status 0",
              rc == 0 and waited >= limit / 1000, "status %r after %.1f s" % (rc, waited))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        server.shutdown()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--windows-build", required=True)
    opts = ap.parse_args()
    build = os.path.abspath(opts.windows_build)
    for rel in (("src", "player", PLAYER), ("tests", "windows", "unit_tests.exe")):
        if not os.path.exists(os.path.join(build, *rel)):
            skip_or_fail("no Windows build in %s (scripts/windows/build makes it)" % build)
    if not os.access(WINE, os.X_OK) or not os.access(WINESERVER, os.X_OK):
        skip_or_fail("Wine is not installed (" + WINE + ")")

    check_imports(build)
    wine = Wine(build)
    wine.boot()
    tmp = tempfile.mkdtemp(prefix="tw-wine-")
    try:
        check_unit_tests(wine, build)
        check_player(wine, build, tmp)
        check_harness(wine, build, tmp)
    finally:
        wine.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d Windows check(s) failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    print("all Windows checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
