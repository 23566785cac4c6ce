#!/usr/bin/python3
"""The Windows programs under Wine, driven from Linux.

Runs the cross-built unit tests, the player with a stand-in "msedge.exe"
and the test harness against a fake station directory, and checks that the
shipped programs import only DLLs that come with Windows. The checks come
in groups (--group NAME, repeatable; all when none is given; --list-groups
names them, one a line, for ctest's windows_wine_<group> entries). Each
group uses a Wine prefix of its own inside the Windows build folder, a copy
of one prefix booted once (--prepare-prefix boots only that one).

Exit status 0: all passed; 1: a check failed; 77: skipped (no Windows build
or no Wine, outside CI).
"""
import argparse
import base64
import contextlib
import fcntl
import hashlib
import http.server
import io
import json
import struct
import zlib
import os
import shutil
import signal
import subprocess
import sys
import tarfile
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
# Windows 10 and 11's KnownDLLs (HKLM\\SYSTEM\\CurrentControlSet\\Control\\
# Session Manager\\KnownDLLs; a Wine prefix has no such key): the DLLs that
# are always taken from System32, never from a program's own folder. ntdll.dll
# is in every process before any import is looked up.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "wow64.dll", "wow64win.dll", "ws2_32.dll", "ntdll.dll",
}
# Used only through delay-import libraries (MinGW's, which the PE header does
# not list), loaded from System32 at first use; the planting group checks it.
DELAY_LOADED = {"bcrypt.dll", "crypt32.dll"}

failures = []


def check(name, ok, detail=""):
    # Details are often a program's output, which may come as bytes.
    if isinstance(detail, bytes):
        detail = detail.decode("utf-8", "replace")
    print(("PASS " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)),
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


# What the groups run from the Windows build.
USED = (("src", "player", PLAYER), ("src", "setup", SETUP),
        ("tests", "windows", "unit_tests.exe"), ("tests", "windows", "fake_tool.exe"),
        ("tests", "windows", "stamp_icon.exe"), ("tests", "windows", "setup_harness.exe"),
        ("tests", "windows", "tidewhistle-harness.exe"), ("tests", "windows", "planted.dll"),
        ("tests", "windows", "end_session.exe"))


def out_of_date(build):
    """Why the Windows build is older than its sources, or "" when it is not.

    ctest runs this script from the Linux build, which does not rebuild the
    Windows programs. A Windows build configured before one of its CMake
    files changed lacks what was added since (a test program) and fails for
    no fault of the code. (ninja -n cannot tell: with globbed sources it
    always plans to run CMake again.)"""
    manifest = os.path.join(build, "build.ninja")
    if not os.path.exists(manifest):
        return "no build.ninja"
    made = os.path.getmtime(manifest)
    # The files CMake read: the inputs of the edge that regenerates build.ninja.
    with open(manifest, encoding="utf-8") as f:
        lines = f.read().replace("$\n", " ").splitlines()
    edge = next((l for l in lines if l.startswith("build build.ninja:")), "")
    inputs = edge.replace("$ ", "\0").split("|")[1].split() if "|" in edge else []
    for name in inputs:
        path = os.path.join(build, name.replace("\0", " ").replace("$:", ":"))
        if os.path.abspath(path).startswith(os.path.abspath(build) + os.sep):
            continue  # written by the configure itself (or by every build)
        if os.path.exists(path) and os.path.getmtime(path) > made:
            return path + " changed after the configure"
    missing = [os.path.join(*rel) for rel in USED if not os.path.exists(os.path.join(build, *rel))]
    return "missing " + ", ".join(missing) if missing else ""


def win_path(path):
    """The Windows name of a Linux path under Wine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, build, group):
        self.build = build
        self.prefix = os.path.join(build, "wineprefix-" + group)
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                    "display", "wayland_display")}
        env.update({
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer prompts in a fresh prefix.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.base_env = env
        self.env = dict(env, WINEPREFIX=self.prefix)

    def boot(self):
        """A prefix of this group's own: a copy of one booted template, which
        is booted once (under a lock, so that groups started together wait for
        one boot instead of each doing its own)."""
        marker = os.path.join(self.prefix, ".tw-ready")
        if os.path.exists(marker):
            return
        template = prepare_template(self.build, self.base_env)
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", "--reflink=auto", template, self.prefix], check=True)
        os.remove(os.path.join(self.prefix, ".tw-ready"))
        open(marker, "w").close()

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def run(self, args, extra_env=None, timeout=300):
        """Runs a program to its end; its status and output. The output goes
        through files, not pipes: a wineserver that this run starts keeps
        the descriptors open until its idle exit, and a pipe would make
        every run wait for that."""
        env = dict(self.env, **(extra_env or {}))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run([WINE] + args, env=env, stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(r.args, r.returncode, out.read(), err.read())

    def start(self, args, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.Popen([WINE] + args, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def stop(self):
        for flag in ("-k", "-w"):
            subprocess.run([WINESERVER, flag], env=self.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prepare_template(build, env):
    """Boots build/wineprefix-template once; its path."""
    template = os.path.join(build, "wineprefix-template")
    with open(os.path.join(build, "wineprefix-template.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        marker = os.path.join(template, ".tw-ready")
        if not os.path.exists(marker):
            shutil.rmtree(template, ignore_errors=True)
            env = dict(env, WINEPREFIX=template)
            subprocess.run([WINE, "wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300, check=True)
            subprocess.run([WINESERVER, "-w"], env=env, timeout=120)
            open(marker, "w").close()
    return template


def fetch(method, url, body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        # Only a failure bound: a loaded machine under Wine can take long over one answer.
        with opener.open(req, timeout=BOUND) as r:
            return r.status, r.read(), dict(r.headers)
    except urllib.error.HTTPError as e:
        return e.code, e.read(), dict(e.headers)


# How long a wait for a state may take before it counts as failed: only a
# bound, since every wait ends as soon as the state is there. A first window
# in a fresh prefix can take a minute on a busy two-core machine.
BOUND = 180


def wait_for(pred, timeout=BOUND):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.05)
    return pred()


def runs(path):
    """What fake_tool.exe recorded, one (arguments, environment) pair per run."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    out, args, env, part = [], None, None, None
    for line in lines:
        if args is None:
            if line:
                args, env, part = [], {}, "args"  # the raw command line comes first
            continue
        if line == "--end--":
            out.append((args, env))
            args = None
        elif line == "--env--":
            part = "env"
        elif part == "args":
            args.append(line)
        else:
            name, _, value = line.partition("=")
            env[name] = value
    return out


def records(path):
    """The argument lists that fake_tool.exe recorded, one per run."""
    return [a for a, _ in runs(path)]


# ---------------------------------------------------------------- checks

def check_imports(build):
    for rel in (("src", "player", PLAYER), ("src", "setup", SETUP)):
        exe = os.path.join(build, *rel)
        dump = subprocess.run([MINGW_OBJDUMP, "-p", exe], capture_output=True, text=True,
                              check=True).stdout
        dlls = {l.split(":", 1)[1].strip().lower() for l in dump.splitlines()
                if "DLL Name:" in l}
        extra = sorted(dlls - KNOWN_DLLS)
        check(rel[-1] + " imports only KnownDLLs", not extra and "kernel32.dll" in dlls,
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
        got = wait_for(lambda: records(record))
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


def check_player_without_browser(wine, build, tmp):
    """No Edge or Chrome: one log entry, PowerShell's message box, status 0."""
    data = os.path.join(tmp, "no browser data")
    fakebin = os.path.join(tmp, "fake bin for the player")
    os.makedirs(fakebin)
    shutil.copy(os.path.join(build, "tests", "windows", "fake_tool.exe"),
                os.path.join(fakebin, "powershell.exe"))
    record = os.path.join(tmp, "player-powershell.txt")
    r = wine.run([os.path.join(build, "src", "player", PLAYER)],
                 {"TIDEWHISTLE_DATA": win_path(data), "WINEPATH": win_path(fakebin),
                  "TW_FAKE_RECORD": win_path(record)}, timeout=120)
    got = records(record)
    check("without a browser: PowerShell's message box, status 0", r.returncode == 0 and
          got == [["-NoProfile", "-Command",
                   "Add-Type -AssemblyName System.Windows.Forms; "
                   "[System.Windows.Forms.MessageBox]::Show('Microsoft Edge or Google Chrome is "
                   "required.','TideWhistle Radio')"]], "%d %r" % (r.returncode, got))
    log = os.path.join(data, "radio.log")
    text = open(log, encoding="utf-8").read() if os.path.exists(log) else ""
    check("without a browser: one log entry",
          text.endswith(" Microsoft Edge or Google Chrome is required\n") and
          text.count("\n") == 1, repr(text))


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
        if not check("harness starts", wait_for(lambda: os.path.exists(page_file))):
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


def png(width, height, rgba):
    """A small PNG image of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(images):
    """An ICO file holding the given (width, height, png bytes) images."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for w, h, img in images:
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
        data += img
    return head + entries + data


def resource_table(path):
    """{(type, id, language): bytes} of every resource in a PE file."""
    import pefile
    pe = pefile.PE(path)
    table = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in (root.entries if root else []):
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                table[(t.id if t.id is not None else str(t.name),
                       n.id if n.id is not None else str(n.name), lang.id)] = \
                    pe.get_data(d.OffsetToData, d.Size)
    pe.close()
    return table


def check_icon_stamping(wine, build, linux_stamp, tmp):
    images = [(16, 16, png(16, 16, (200, 30, 30, 255))), (32, 32, png(32, 32, (30, 30, 200, 255))),
              (256, 256, png(256, 256, (20, 160, 90, 255)))]
    icon = os.path.join(tmp, "brand.ico")
    with open(icon, "wb") as f:
        f.write(ico(images))
    base = os.path.join(build, "tests", "windows", "fake_tool.exe")
    by_wine, by_linux = os.path.join(tmp, "by-wine.exe"), os.path.join(tmp, "by-linux.exe")
    shutil.copy(base, by_wine)
    shutil.copy(base, by_linux)
    stamp = os.path.join(build, "tests", "windows", "stamp_icon.exe")
    # Twice: the second stamping replaces the first in place.
    for _ in range(2):
        r = wine.run([stamp, win_path(by_wine), win_path(icon)])
        if not check("UpdateResourceW stamps the icon", r.returncode == 0, r.stderr[-300:]):
            return
        r = subprocess.run([linux_stamp, by_linux, icon], capture_output=True)
        if not check("the PE writer stamps the icon", r.returncode == 0, r.stderr[-300:]):
            return
    wine_table, linux_table = resource_table(by_wine), resource_table(by_linux)
    group = struct.pack("<HHH", 0, 1, 3) + b"".join(
        struct.pack("<BBBBHHIH", w % 256, h % 256, 0, 0, 1, 32, len(img), i + 1)
        for i, (w, h, img) in enumerate(images))
    want = {(3, i + 1, 0): img for i, (_, _, img) in enumerate(images)}
    want[(14, 1, 0)] = group
    check("Windows' own calls write the icon resources", wine_table == want,
          repr(sorted(wine_table)))
    check("the PE writer and UpdateResourceW give the same resource tables",
          linux_table == wine_table, "%r vs %r" % (sorted(linux_table), sorted(wine_table)))
    # The stamped program still runs.
    r = wine.run([by_linux], {"TW_FAKE_EXIT": "3"})
    check("the program stamped on Linux still runs under Wine", r.returncode == 3)


UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TideWhistleRadio"
DOWNLOAD_FAILED = ("Could not download the audio component. Check your internet connection and "
                   "try again.\n")


class FakeServices(http.server.BaseHTTPRequestHandler):
    """The npm registry (hls.js 1.7.3) and the maker's plain-http site, whose
    icon is its /favicon.png (links in its page would have to be https)."""
    hls = b"/* hls.js stand-in */" + b"x" * 120000
    licence = b"Apache License 2.0 stand-in\n"
    icon = None
    tarball = None
    # When set, the metadata waits for this event (a worker held in its
    # download); asked tells that the request came.
    hold = None
    asked = threading.Event()

    @classmethod
    def prepare(cls):
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w:gz") as tar:
            for name, data in (("package/LICENSE", cls.licence),
                               ("package/dist/hls.min.js", cls.hls)):
                info = tarfile.TarInfo(name)
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
        cls.tarball = buf.getvalue()
        cls.icon = png(48, 48, (250, 120, 0, 255))

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a worker that was ended while it waited

    def do_GET(self):
        integrity = "sha512-" + base64.b64encode(hashlib.sha512(self.tarball).digest()).decode()
        if self.path == "/hls.js/1.7.3":
            FakeServices.asked.set()
            if FakeServices.hold is not None:
                FakeServices.hold.wait(BOUND)
            self.answer(json.dumps({"name": "hls.js", "version": "1.7.3",
                                    "dist": {"integrity": integrity}}).encode(),
                        "application/json")
        elif self.path == "/hls.js/-/hls.js-1.7.3.tgz":
            self.answer(self.tarball, "application/octet-stream")
        elif self.path == "/":
            self.answer(b"<html><head><title>TideWhistle</title></head></html>", "text/html")
        elif self.path == "/favicon.png":
            self.answer(self.icon, "image/png")
        else:
            self.send_error(404)

    def log_message(self, *a):
        pass


def wine_local_app_data(wine):
    """The Linux folder behind the prefix's LOCALAPPDATA."""
    r = wine.run(["cmd", "/c", "echo %LOCALAPPDATA%"])
    value = r.stdout.decode().strip().splitlines()[-1].strip()
    assert value[1:3] == ":\\", value
    return os.path.join(wine.prefix, "drive_" + value[0].lower(), *value[3:].split("\\"))


def reg_query(wine):
    r = wine.run(["reg", "query", UNINSTALL_KEY])
    values = {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1] == "REG_SZ":
            values[parts[0]] = parts[2]
        elif len(parts) == 2 and parts[1] == "REG_SZ":
            values[parts[0]] = ""
    return r.returncode, values


class SetupRun:
    """The setup harness against FakeServices, with a recording
    powershell.exe on its PATH and no installation yet."""

    def __init__(self, wine, build, tmp):
        self.harness = os.path.join(build, "tests", "windows", "setup_harness.exe")
        self.ready = check("setup harness built", os.path.exists(self.harness))
        FakeServices.prepare()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeServices)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        fakebin = os.path.join(tmp, "fake bin")
        os.makedirs(fakebin, exist_ok=True)
        shutil.copy(os.path.join(build, "tests", "windows", "fake_tool.exe"),
                    os.path.join(fakebin, "powershell.exe"))
        self.record = os.path.join(tmp, "powershell.txt")
        self.env = {"TW_TEST_REGISTRY": self.base, "TW_TEST_MAKER_HOME": self.base + "/",
                    "WINEPATH": win_path(fakebin), "TW_FAKE_RECORD": win_path(self.record)}
        local = wine_local_app_data(wine)
        self.install_dir = os.path.join(local, "Programs", "TideWhistleRadio")
        shutil.rmtree(self.install_dir, ignore_errors=True)
        wine.run(["reg", "delete", UNINSTALL_KEY, "/f"])
        self.err = os.path.join(tmp, "error.txt")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()

    def install(self, wine):
        """Runs the worker once; whether it installed without an error file."""
        r = wine.run([self.harness, "--install", "1", win_path(self.err)], self.env)
        detail = open(self.err, encoding="utf-8").read() if os.path.exists(self.err) else ""
        return check("worker installs: exit 0, no error file",
                     r.returncode == 0 and not os.path.exists(self.err),
                     "%d %r" % (r.returncode, detail))


def check_setup(wine, build, tmp):
    """The wizard start, the worker's install and reinstall."""
    with SetupRun(wine, build, tmp) as s:
        if s.ready:
            check_setup_install(wine, build, s)


def check_setup_uninstall(wine, build, tmp):
    """An installation, then the uninstaller."""
    with SetupRun(wine, build, tmp) as s:
        if s.ready and s.install(wine):
            check_uninstall(wine, build, s.harness, s.install_dir, s.env, s.record, tmp)


def check_setup_install(wine, build, s):
    harness, env, record, install_dir, err, base = \
        s.harness, s.env, s.record, s.install_dir, s.err, s.base
    check_wizard_start(wine, harness, env, record, install_dir)
    # Wrong argument counts do nothing.
    for args in (["--install", "1"], ["--install", "1", win_path(err), "x"]):
        r = wine.run([harness] + args, env)
        check("--install with %d arguments ends with 2" % (len(args) - 1),
              r.returncode == 2 and not os.path.exists(err), str(r.returncode))

    # A registry that does not answer: the two-line message, nothing installed.
    r = wine.run([harness, "--install", "1", win_path(err)],
                 dict(env, TW_TEST_REGISTRY="http://127.0.0.1:9"))
    text = open(err, encoding="utf-8").read() if os.path.exists(err) else ""
    check("failed download: exit 1 and the error file",
          r.returncode == 1 and text.startswith(DOWNLOAD_FAILED) and
          len(text) > len(DOWNLOAD_FAILED), "%d %r" % (r.returncode, text))
    check("failed download leaves no install directory", not os.path.exists(install_dir))
    os.remove(err) if os.path.exists(err) else None

    if not s.install(wine):
        return
    files = sorted(os.listdir(install_dir))
    check("install layout",
          files == sorted(["TideWhistle Radio.exe", "hls.min.js", "HLS-LICENSE.txt",
                           "Uninstall.exe", "brand.ico", "brand-source.txt"]), repr(files))
    read = lambda name: open(os.path.join(install_dir, name), "rb").read()
    check("hls.min.js and its licence from the package",
          read("hls.min.js") == FakeServices.hls and
          read("HLS-LICENSE.txt") == FakeServices.licence)
    check("Uninstall.exe is the running setup program", read("Uninstall.exe") ==
          open(harness, "rb").read())
    check("brand-source.txt names the icon", read("brand-source.txt").decode().strip() ==
          base + "/favicon.png", repr(read("brand-source.txt")))
    check("no .new file remains", not any(f.endswith(".new") for f in files))

    # The brand icon, stamped through UpdateResourceW, read back by pefile.
    table = resource_table(os.path.join(install_dir, "TideWhistle Radio.exe"))
    brand_ico = read("brand.ico")
    n = struct.unpack_from("<H", brand_ico, 4)[0]
    want = {}
    group = brand_ico[:6]
    for i in range(n):
        entry = brand_ico[6 + 16 * i:22 + 16 * i]
        size, offset = struct.unpack_from("<II", entry, 8)
        want[(3, i + 1, 0)] = brand_ico[offset:offset + size]
        group += entry[:12] + struct.pack("<H", i + 1)
    want[(14, 1, 0)] = group
    check("installed player carries the brand icon", n >= 1 and
          {k: v for k, v in table.items() if k[0] in (3, 14)} == want, repr(sorted(table)))
    stamped = subprocess.run(["wrestool", "-l", os.path.join(install_dir,
                                                              "TideWhistle Radio.exe")],
                             capture_output=True, text=True)
    check("wrestool sees the icon group", "--type=14 --name=1" in stamped.stdout,
          stamped.stdout + stamped.stderr)

    # The shortcuts through PowerShell, hidden, with its four arguments.
    runs = records(record)
    ps = runs[-1] if runs else []
    check("shortcuts through powershell.exe", len(ps) == 4 and
          ps[:3] == ["-NoProfile", "-NonInteractive", "-Command"] and
          ps[3].startswith("$ErrorActionPreference='Stop';$w=New-Object -ComObject "
                           "WScript.Shell;") and
          ps[3].count("$s.Save();") == 2 and "GetFolderPath('Desktop')" in ps[3],
          repr(ps))

    # Wine's own reg.exe holds the uninstall entry.
    rc, values = reg_query(wine)
    win_dir = values.get("InstallLocation", "")
    check("uninstall entry in the registry", rc == 0 and values.get("DisplayName") ==
          "TideWhistle Radio" and values.get("DisplayVersion") == "0.3.0" and
          values.get("Publisher") == "TideWhistle" and
          values.get("DisplayIcon") == win_dir + "\\brand.ico" and
          values.get("UninstallString") == '"' + win_dir + '\\Uninstall.exe" --uninstall'
          and values.get("URLInfoAbout") == base + "/" and
          win_dir.lower().endswith("\\programs\\tidewhistleradio"), repr(values))

    # A second run replaces the files and keeps the valid brand icon.
    r = wine.run([harness, "--install", "0", win_path(err)], env)
    runs = records(record)
    check("reinstall without desktop shortcut", r.returncode == 0 and runs and
          runs[-1][3].count("$s.Save();") == 1 and read("brand.ico") == brand_ico)
    check_install_over_running_player(wine, build, harness, install_dir, env, err)


def check_install_over_running_player(wine, build, harness, install_dir, env, err):
    """Windows keeps a running program's file: the copy step stops at once."""
    browser_record = os.path.join(os.path.dirname(err), "msedge-installed.txt")
    fake_root = install_fake_browser(wine, build)
    player = wine.start([os.path.join(install_dir, PLAYER)],
                        {"TIDEWHISTLE_DATA": win_path(os.path.join(os.path.dirname(err), "d2")),
                         "TW_FAKE_RECORD": win_path(browser_record)})
    try:
        if not check("installed player runs", bool(wait_for(lambda: records(browser_record)))):
            return
        before = open(os.path.join(install_dir, "hls.min.js"), "rb").read()
        r = wine.run([harness, "--install", "0", win_path(err)], env)
        text = open(err, encoding="utf-8").read() if os.path.exists(err) else ""
        check("install over a running player asks to close it", r.returncode == 1 and
              text.startswith("Close TideWhistle Radio and try again. ") and
              not os.path.exists(os.path.join(install_dir, PLAYER + ".new")) and
              open(os.path.join(install_dir, "hls.min.js"), "rb").read() == before,
              "%d %r" % (r.returncode, text))
    finally:
        player.kill()
        player.wait()
        shutil.rmtree(fake_root, ignore_errors=True)
        if os.path.exists(err):
            os.remove(err)


def check_wizard_start(wine, harness, env, record, install_dir):
    """Wizard mode: the embedded script in a hidden powershell.exe from PATH."""
    script = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                               "setup", "wizard", "wizard.ps1"), "rb").read()
    shown = dict(env, TW_FAKE_SHOW_ENV="TW_SETUP_EXE;TW_SETUP_DIR", tw_setup_dir="inherited")
    r = wine.run([harness], shown)
    got = runs(record)
    args, child_env = got[-1] if got else ([], {})
    encoded = args[6] if len(args) == 7 else ""
    check("wizard: powershell.exe with the seven arguments", r.returncode == 0 and
          args[:6] == ["-NoProfile", "-NonInteractive", "-STA", "-WindowStyle", "Hidden",
                       "-EncodedCommand"], repr(args[:6]))
    check("wizard: the script as UTF-16LE in Base64",
          encoded and base64.b64decode(encoded).decode("utf-16-le").encode() == script)
    check("wizard: TW_SETUP_EXE and TW_SETUP_DIR replace inherited values",
          child_env.get("TW_SETUP_EXE") == win_path(harness) and
          child_env.get("TW_SETUP_DIR", "").lower().endswith("\\programs\\tidewhistleradio") and
          not os.path.exists(install_dir), repr(child_env))
    r = wine.run([harness], dict(env, TW_FAKE_EXIT="1"))
    check("wizard: a failing script still ends with 0", r.returncode == 0, str(r.returncode))


def answer_dialogs(proc, x_env, answered):
    """Presses Enter in every "TideWhistle Radio Uninstall" window while proc
    runs (Yes to the question, OK to the notice)."""
    while proc.poll() is None:
        found = subprocess.run(["xdotool", "search", "--name", "TideWhistle Radio Uninstall"],
                               env=x_env, capture_output=True, text=True)
        for wid in found.stdout.split():
            subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "Return"],
                           env=x_env, capture_output=True, timeout=10)
            answered.append(wid)
            time.sleep(0.5)
        time.sleep(0.2)


def run_uninstaller(wine, uninstaller, env, x_env):
    """Runs an uninstaller to its end, answering its dialogs; its status."""
    proc = wine.start([uninstaller, "--uninstall"], env)
    answered = []
    t = threading.Thread(target=answer_dialogs, args=(proc, x_env, answered), daemon=True)
    t.start()
    try:
        return proc.wait(timeout=120), answered
    except subprocess.TimeoutExpired:
        proc.kill()
        return None, answered


def check_install_while_uninstaller_asks(wine, harness, install_dir, env, x_env, err):
    """The uninstaller's question is open, so its program runs: an install
    names it and replaces nothing."""
    uninstaller = os.path.join(install_dir, "Uninstall.exe")
    names = [PLAYER, "hls.min.js", "HLS-LICENSE.txt", "Uninstall.exe"]
    before = {n: open(os.path.join(install_dir, n), "rb").read() for n in names}
    proc = wine.start([uninstaller, "--uninstall"], env)
    try:
        asked = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--name", "TideWhistle Radio Uninstall"], env=x_env,
            capture_output=True, text=True).stdout.split())
        if not check("the uninstaller asks", bool(asked)):
            return
        r = wine.run([harness, "--install", "0", win_path(err)], env)
        text = open(err, encoding="utf-8").read() if os.path.exists(err) else ""
        after = {n: open(os.path.join(install_dir, n), "rb").read() for n in names}
        left = [f for f in os.listdir(install_dir) if f.endswith(".new")]
        check("install while the uninstaller asks names it and replaces nothing",
              r.returncode == 1 and
              text.startswith("Close TideWhistle Radio Uninstall and try again. ") and
              after == before and not left, "%d %r %r" % (r.returncode, text, left))
    finally:
        # No: the uninstaller ends and leaves everything.
        for wid in subprocess.run(["xdotool", "search", "--name", "TideWhistle Radio Uninstall"],
                                  env=x_env, capture_output=True, text=True).stdout.split():
            subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "n"], env=x_env,
                           capture_output=True, timeout=10)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        if os.path.exists(err):
            os.remove(err)


def start_xvfb():
    """A private Xvfb; it picks a free display itself and names it on the pipe."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        return xvfb, ":" + f.readline().strip()


def xvfb_ready(x_env):
    return wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=x_env,
                                           capture_output=True).returncode == 0)


@contextlib.contextmanager
def private_display(wine):
    """The uninstaller answers its confirmation through a real MessageBoxW,
    so it needs a display: a private Xvfb, with xdotool pressing Enter (Yes,
    then OK). Yields (display, env for xdotool), or None when there is none.
    Wine's desktop process must start with the display too: the prefix's
    processes are ended so that the uninstaller starts a fresh one."""
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        check("Xvfb and xdotool for the uninstall dialogs", False)
        yield None
        return
    xvfb, display = start_xvfb()
    try:
        x_env = dict(os.environ, DISPLAY=display)
        if not check("Xvfb is up", xvfb_ready(x_env)):
            yield None
            return
        wine.stop()
        yield display, x_env
    finally:
        xvfb.terminate()
        xvfb.wait()


def check_uninstall(wine, build, harness, install_dir, env, record, tmp):
    with private_display(wine) as shown_on:
        if not shown_on:
            return
        display, x_env = shown_on
        shown = dict(env, DISPLAY=display)
        check_install_while_uninstaller_asks(wine, harness, install_dir, shown, x_env,
                                             os.path.join(tmp, "error-busy.txt"))
        check_uninstaller_copy(wine, install_dir, shown, x_env, tmp)
        rc, answered = run_uninstaller(wine, os.path.join(install_dir, "Uninstall.exe"), shown,
                                       x_env)
        left = sorted(os.listdir(install_dir)) if os.path.isdir(install_dir) else []
        check("--uninstall removes the installation", rc == 0 and
              left in ([], ["Uninstall.exe"]), "%r %r after %d answers" % (rc, left,
                                                                       len(answered)))
        rc, values = reg_query(wine)
        check("--uninstall removes the uninstall entry", not values, repr(values))
        runs = records(record)
        check("clean-up through a detached powershell.exe",
              wait_for(lambda: any(len(a) == 4 and a[3].startswith("Start-Sleep -Seconds 0;")
                                   for a in records(record))), repr(runs[-2:]))


def check_setup_profile(wine, build, tmp):
    """The whole round (install, player, uninstall) in a profile of its own."""
    with SetupRun(wine, build, tmp) as s:
        if not s.ready:
            return
        with private_display(wine) as shown_on:
            if shown_on:
                display, x_env = shown_on
                check_unicode_profile(wine, build, s.harness, dict(s.env, DISPLAY=display),
                                      x_env, tmp)


def check_uninstaller_copy(wine, install_dir, env, x_env, tmp):
    """A copy of Uninstall.exe elsewhere: the entry names another folder, so
    it says so and removes nothing, neither there nor beside itself."""
    downloads = os.path.join(tmp, "Downloads copy")
    os.makedirs(downloads)
    shutil.copy(os.path.join(install_dir, "Uninstall.exe"), downloads)
    for name in ("hls.min.js", "brand.ico"):
        with open(os.path.join(downloads, name), "w") as f:
            f.write("user's")
    before = sorted(os.listdir(install_dir))
    _, entry_before = reg_query(wine)
    rc, answered = run_uninstaller(wine, os.path.join(downloads, "Uninstall.exe"), env, x_env)
    _, entry_after = reg_query(wine)
    check("a copy of the uninstaller elsewhere removes nothing",
          rc == 1 and answered and sorted(os.listdir(install_dir)) == before and
          entry_after == entry_before and entry_before and
          sorted(os.listdir(downloads)) == ["Uninstall.exe", "brand.ico", "hls.min.js"],
          "%r %d %r" % (rc, len(answered), entry_after))


def check_unicode_profile(wine, build, harness, env, x_env, tmp):
    """A profile folder whose name holds a character beyond the Basic
    Multilingual Plane: the setup installs there, the player runs from it and
    the uninstaller removes it."""
    profile = os.path.join(tmp, "Profile \U0001F3B5")
    local, temp = os.path.join(profile, "Local"), os.path.join(profile, "Temp")
    os.makedirs(local)
    os.makedirs(temp)
    err = os.path.join(profile, "error \U0001F3B5.txt")
    env = dict(env, TW_TEST_LOCALAPPDATA=win_path(local), TW_TEST_TEMP=win_path(temp))
    install_dir = os.path.join(local, "Programs", "TideWhistleRadio")

    r = wine.run([harness, "--install", "0", win_path(err)],
                 dict(env, TW_TEST_REGISTRY="http://127.0.0.1:9"))
    text = open(err, encoding="utf-8").read() if os.path.exists(err) else ""
    check("profile with \U0001F3B5: a failed worker writes its error file there",
          r.returncode == 1 and text.startswith(DOWNLOAD_FAILED), "%d %r" % (r.returncode, text))
    if os.path.exists(err):
        os.remove(err)

    r = wine.run([harness, "--install", "0", win_path(err)], env)
    files = sorted(os.listdir(install_dir)) if os.path.isdir(install_dir) else []
    check("profile with \U0001F3B5: installs", r.returncode == 0 and not os.path.exists(err) and
          all(n in files for n in (PLAYER, "hls.min.js", "HLS-LICENSE.txt", "Uninstall.exe")) and
          not os.listdir(temp), "%d %r %r" % (r.returncode, files, os.listdir(temp)))
    if r.returncode != 0:
        return

    browser_record = os.path.join(tmp, "msedge-unicode.txt")
    fake_root = install_fake_browser(wine, build)
    data = os.path.join(profile, "Data \U0001F3B6")
    player = wine.start([os.path.join(install_dir, PLAYER)],
                        dict(env, TW_FAKE_RECORD=win_path(browser_record),
                             TIDEWHISTLE_DATA=win_path(data)))
    try:
        got = wait_for(lambda: records(browser_record))
        check("profile with \U0001F3B5: the player runs with its data there",
              bool(got) and got[0][1:2] == ["--user-data-dir=" + win_path(data) +
                                            "\\BrowserProfile"] and
              os.path.isfile(os.path.join(data, "radio.log")), repr(got))
    finally:
        player.kill()
        player.wait()
        shutil.rmtree(fake_root, ignore_errors=True)

    rc, answered = run_uninstaller(wine, os.path.join(install_dir, "Uninstall.exe"), env, x_env)
    left = sorted(os.listdir(install_dir)) if os.path.isdir(install_dir) else []
    check("profile with \U0001F3B5: uninstalls", rc == 0 and left in ([], ["Uninstall.exe"]),
          "%r %r after %d answers" % (rc, left, len(answered)))


def planted_folder(build, tmp, programs):
    """A "Downloads" folder with copies of the programs and the planted
    bcrypt.dll and crypt32.dll beside them."""
    folder = os.path.join(tmp, "Downloads")
    os.makedirs(folder, exist_ok=True)
    for src in programs:
        shutil.copy(src, folder)
    for name in DELAY_LOADED:
        shutil.copy(os.path.join(build, "tests", "windows", "planted.dll"),
                    os.path.join(folder, name))
    return folder


def planted_env(record):
    # Windows' own search order: a native DLL where the search finds one first.
    return {"WINEDLLOVERRIDES": "mscoree,mshtml=;bcrypt,crypt32=n,b",
            "TW_PLANTED_RECORD": win_path(record)}


def planted_runs(record):
    return open(record, encoding="utf-8").read().split() if os.path.exists(record) else []


def check_planting(wine, build, tmp):
    """Planted DLLs beside the downloaded programs never load: not at start,
    not when the program first uses bcrypt and crypt32."""
    if not check("planted DLL built",
                 os.path.exists(os.path.join(build, "tests", "windows", "planted.dll"))):
        return
    setup = os.path.join(build, "src", "setup", SETUP)
    player = os.path.join(build, "src", "player", PLAYER)
    harness = os.path.join(build, "tests", "windows", "setup_harness.exe")
    folder = planted_folder(build, tmp, [setup, player, harness])
    record = os.path.join(tmp, "planted.txt")
    env = planted_env(record)

    # The setup program as downloaded; wrong arguments end it before any work.
    r = wine.run([os.path.join(folder, SETUP), "--install", "1"], env)
    check("setup program beside planted DLLs: starts without them",
          r.returncode == 2 and not planted_runs(record),
          "%d %r" % (r.returncode, planted_runs(record)))

    # The player makes its token (bcrypt) and serves its page.
    browser = os.path.join(tmp, "msedge-planted.txt")
    fake_root = install_fake_browser(wine, build)
    proc = wine.start([os.path.join(folder, PLAYER)],
                      dict(env, TIDEWHISTLE_DATA=win_path(os.path.join(tmp, "planted data")),
                           TW_FAKE_RECORD=win_path(browser)))
    try:
        got = wait_for(lambda: records(browser))
        page = got[0][0][len("--app="):] if got and got[0] else ""
        status = fetch("GET", page)[0] if page.startswith("http://127.0.0.1:") else None
        check("player beside planted DLLs: serves its page without them",
              status == 200 and not planted_runs(record),
              "%r %r" % (status, planted_runs(record)))
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(fake_root, ignore_errors=True)

    # The worker verifies the download's SHA-512 and draws random names.
    with SetupRun(wine, build, tmp) as s:
        err = os.path.join(tmp, "planted-error.txt")
        r = wine.run([os.path.join(folder, "setup_harness.exe"), "--install", "0",
                      win_path(err)], dict(s.env, **env))
        check("worker beside planted DLLs: installs without them",
              r.returncode == 0 and not os.path.exists(err) and
              os.path.isfile(os.path.join(s.install_dir, "hls.min.js")) and
              not planted_runs(record), "%d %r" % (r.returncode, planted_runs(record)))


def wine_processes(wine, image):
    r = wine.run(["tasklist"])
    return [l for l in r.stdout.decode("utf-8", "replace").splitlines()
            if l.lower().startswith(image.lower())]


def check_unwritable_lock(wine, build, tmp):
    """A lock file that cannot be opened for writing is no installation that
    runs: the worker says so at once instead of waiting for it. (Windows
    answers an unwritable folder with ERROR_ACCESS_DENIED; as root under Wine
    no folder is unwritable, but a folder at the lock file's name gets the
    same answer.)"""
    with SetupRun(wine, build, tmp) as s:
        if not s.ready:
            return
        lock = s.install_dir + ".lock"
        os.makedirs(lock)
        err = os.path.join(tmp, "error-lock.txt")
        try:
            r = wine.run([s.harness, "--install", "0", win_path(err)],
                         dict(s.env, TW_TEST_LOCK_WAIT_MS="20000"))
            text = open(err, encoding="utf-8").read() if os.path.exists(err) else ""
            check("lock file that cannot be written: its own message, not another installation",
                  r.returncode == 1 and text.startswith("Could not write in ") and
                  "TideWhistleRadio.lock" in text, "%d %r" % (r.returncode, text))
        finally:
            shutil.rmtree(lock, ignore_errors=True)


def check_endings(wine, build, tmp):
    """A worker told to end by Windows (log-off, shut-down, taskkill) removes
    its staging folder first. Windows reach a program only with a display:
    a private Xvfb."""
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        check("Xvfb and xdotool for the worker's window", False)
        return
    xvfb, display = start_xvfb()
    try:
        if not check("Xvfb is up", xvfb_ready(dict(os.environ, DISPLAY=display))):
            return
        tool = os.path.join(build, "tests", "windows", "end_session.exe")
        endings = [
            # The messages of a log-off, sent to the worker's own windows.
            ("log-off", lambda env: tell_end_session(wine, tool, env)),
            # Wine's own end of session, and taskkill without /f (WM_CLOSE).
            ("end of session", lambda env: wine.run(["wineboot", "--end-session"], env)),
            ("taskkill", lambda env: wine.run(["taskkill", "/im", "setup_harness.exe"], env)),
        ]
        for name, end in endings:
            check_ending(wine, build, tmp, name, end, display)
    finally:
        xvfb.terminate()
        xvfb.wait()


def tell_end_session(wine, tool, env):
    """end_session.exe until it finds the worker's window. The worker makes
    it before its download, but under load Wine can list it only a moment
    later; a tool run that finds none changes nothing."""
    last = []

    def told():
        last[:] = [wine.run([tool, "setup_harness.exe"], env)]
        return last[0].returncode == 0
    wait_for(told)
    return last[0]


def check_ending(wine, build, tmp, name, end, display):
    with SetupRun(wine, build, tmp) as s:
        if not s.ready:
            return
        env = dict(s.env, DISPLAY=display)
        # SetupRun ran Wine without the display: its desktop process must
        # start again with it, or no window can be made.
        wine.stop()
        temp = os.path.join(tmp, "temp " + name)
        os.makedirs(temp)
        held = threading.Event()
        FakeServices.hold = held
        err = os.path.join(tmp, "error %s.txt" % name)
        proc = wine.start([s.harness, "--install", "0", win_path(err)],
                          dict(env, TW_TEST_TEMP=win_path(temp)))
        try:
            staged = wait_for(lambda: FakeServices.asked.is_set() and os.listdir(temp))
            if not check(name + ": the worker is in its download", bool(staged),
                         repr(os.listdir(temp))):
                return
            r = end(env)
            if name == "log-off" and not check(name + ": the worker has a top-level window",
                                               r.returncode == 0, r.stdout.decode()):
                return
            try:
                rc = proc.wait(timeout=BOUND)
            except subprocess.TimeoutExpired:
                rc = None
            check(name + ": the worker ends and takes its staging folder along",
                  rc is not None and os.listdir(temp) == [],
                  "%r %r %r" % (rc, os.listdir(temp), r.stdout[-300:]))
        finally:
            held.set()
            FakeServices.hold = None
            FakeServices.asked.clear()
            if proc.poll() is None:
                proc.kill()
                proc.wait()


# The checks in groups that ctest runs side by side (windows_wine_<group>).
# Each group has a Wine prefix of its own: a group ends its prefix's
# processes, and one wineserver per prefix keeps them apart.
GROUPS = {
    "imports": lambda wine, build, opts, tmp: check_imports(build),
    "unit": lambda wine, build, opts, tmp: check_unit_tests(wine, build),
    "player": lambda wine, build, opts, tmp: (check_player(wine, build, tmp),
                                              check_player_without_browser(wine, build, tmp),
                                              check_harness(wine, build, tmp)),
    "icons": lambda wine, build, opts, tmp: check_icon_stamping(
        wine, build, os.path.abspath(opts.linux_stamp_icon), tmp),
    "setup": lambda wine, build, opts, tmp: check_setup(wine, build, tmp),
    "uninstall": lambda wine, build, opts, tmp: check_setup_uninstall(wine, build, tmp),
    "profile": lambda wine, build, opts, tmp: check_setup_profile(wine, build, tmp),
    "planting": lambda wine, build, opts, tmp: check_planting(wine, build, tmp),
    "endings": lambda wine, build, opts, tmp: (check_unwritable_lock(wine, build, tmp),
                                               check_endings(wine, build, tmp)),
}
NO_WINE = {"imports"}


def main():
    if sys.argv[1:] == ["--list-groups"]:
        print("\n".join(GROUPS))
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("--windows-build", required=True)
    ap.add_argument("--linux-stamp-icon", required=True)
    ap.add_argument("--group", action="append", choices=sorted(GROUPS),
                    help="run only this group (repeatable; default: all)")
    ap.add_argument("--prepare-prefix", action="store_true",
                    help="only boot the prefix that every group copies")
    opts = ap.parse_args()
    groups = opts.group or list(GROUPS)
    build = os.path.abspath(opts.windows_build)
    for rel in (("src", "player", PLAYER), ("tests", "windows", "unit_tests.exe")):
        if not os.path.exists(os.path.join(build, *rel)):
            skip_or_fail("no Windows build in %s (scripts/windows/build makes it)" % build)
    stale = out_of_date(build)
    if stale:
        print("FAIL the Windows build in %s is older than its sources (%s); "
              "run scripts/windows/build" % (build, stale))
        return 1
    if not os.access(WINE, os.X_OK) or not os.access(WINESERVER, os.X_OK):
        skip_or_fail("Wine is not installed (" + WINE + ")")
    if opts.prepare_prefix:
        prepare_template(build, Wine(build, "template").base_env)
        print("Wine prefix ready")
        return 0

    for group in groups:
        wine = Wine(build, group)
        if group not in NO_WINE:
            wine.boot()
        tmp = tempfile.mkdtemp(prefix="tw-wine-%s-" % group)
        try:
            GROUPS[group](wine, build, opts, tmp)
        finally:
            if group not in NO_WINE:
                wine.stop()
            shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d Windows check(s) failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    print("Windows checks passed: " + ", ".join(groups))
    return 0


if __name__ == "__main__":
    sys.exit(main())
