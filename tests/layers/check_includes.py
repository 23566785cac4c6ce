#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

The layers, bottom to top: core, platform, util, then http, net and web side
by side, then player and setup side by side. A file may include headers of
its own folder and of any layer below it, never of a layer above or beside.
Our own headers are included with quotes: <core/io.hpp> names one of our
folders in angle brackets and is refused (the compiler would find it on the
include path all the same, and the layer check would not see it). libcurl's
headers (<curl/...>) are included only in net/curl/, which wraps them.

Usage: check_includes.py SRC_DIR       check a tree (exit 1 on a violation)
       check_includes.py --self-test   show that a violation is caught
"""
import pathlib
import re
import sys
import tempfile

RANK = {"core": 0, "platform": 1, "util": 2, "http": 3, "net": 3, "web": 3, "player": 4, "setup": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
CURL_HOME = ("net", "curl")


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in RANK:
            yield f"{path}: folder {own!r} has no layer"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            angle = ANGLE.match(line)
            if angle:
                target = angle.group(1).split("/")[0]
                if "/" in angle.group(1) and target in RANK:
                    yield f"{path}:{number}: our own header <{angle.group(1)}> in angle brackets"
                elif target == "curl" and path.relative_to(src).parts[:2] != CURL_HOME:
                    yield f"{path}:{number}: <{angle.group(1)}> outside net/curl/"
                continue
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1).split("/")[0]
            if "/" not in m.group(1):
                yield f"{path}:{number}: include {m.group(1)!r} names no folder"
            elif target == own:
                continue
            elif target not in RANK:
                yield f"{path}:{number}: include {m.group(1)!r} from a folder with no layer"
            elif RANK[target] >= RANK[own]:
                yield f"{path}:{number}: {own} includes {m.group(1)!r} from a layer above or beside it"


def check(src: pathlib.Path) -> int:
    found = list(violations(src))
    for v in found:
        print(v)
    print(f"include layers: {len(found)} violation(s) in {src}")
    return 1 if found else 0


def self_test() -> int:
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for folder, text in {
            "core/result.hpp": "#include <string>\n",
            "util/log.cpp": '#include "core/result.hpp"\n#include "util/log.hpp"\n',
            "net/client.cpp": '#include "util/log.hpp"\n',
        }.items():
            (root / folder).parent.mkdir(parents=True, exist_ok=True)
            (root / folder).write_text(text)
        if check(root) != 0:
            print("self-test: a clean tree was refused")
            return 1
        (root / "net/client.cpp").write_text('#include "http/server.hpp"\n')
        (root / "core/io.hpp").write_text('#include "platform/random.hpp"\n')
        if len(list(violations(root))) != 2:
            print("self-test: upward and sideways includes were not both caught")
            return 1
        # Each of these lines alone in a file is one violation.
        cases = {
            "util/log.cpp": ['#include <core/result.hpp>', '#include <util/log.hpp>',
                             '#  include <player/app.hpp>', '#include <curl/curl.h>'],
            "net/get.cpp": ['#include <curl/curl.h>', '#include <curl/easy.h>'],
            "net/curlish/easy.hpp": ['#include <curl/curl.h>'],
        }
        for name, lines in cases.items():
            for line in lines:
                (root / "net/client.cpp").write_text("#include <string>\n")
                (root / "core/io.hpp").write_text("#include <vector>\n")
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(line + "\n")
                found = list(violations(root))
                (root / name).unlink()
                if len(found) != 1:
                    print(f"self-test: {line!r} in {name} gave {found}")
                    return 1
        # Where libcurl's headers belong, and headers from outside, pass.
        (root / "net/curl").mkdir(parents=True, exist_ok=True)
        (root / "net/curl/easy.hpp").write_text(
            "#include <curl/curl.h>\n#include <boost/asio.hpp>\n#include <string_view>\n")
        (root / "util/log.cpp").write_text('#include "core/result.hpp"\n#include <re2/re2.h>\n')
        if check(root) != 0:
            print("self-test: curl in net/curl or an outside header was refused")
            return 1
    print("self-test: violations are caught")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(pathlib.Path(sys.argv[1])))
