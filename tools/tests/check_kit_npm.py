#!/usr/bin/env python3
"""The kit's check of the npm registry, asked before the long steps: it passes without the
network when the kit's cache holds the tarballs, or when the registry answers; otherwise it
fails at once, before any builder runs, naming what is missing and the ways round it (a proxy,
npm_config_registry, the cache and PORLA8_KIT_CACHE). The packages that the builders fetch
are the ones the check knows of.

Usage: check_kit_npm.py SOURCE_ROOT   (exit 0 when all holds, 1 otherwise)
"""

import http.server
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

SOURCE = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import kit_npm  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


class Registry(http.server.BaseHTTPRequestHandler):
    """A registry that describes every package (status 200) or none (404)."""
    status = 200

    def do_GET(self):
        body = json.dumps({"dist": {"tarball": "http://x/-/x.tgz", "integrity": "sha512-x"}})
        self.send_response(self.status)
        self.end_headers()
        if self.status == 200:
            self.wfile.write(body.encode())

    def log_message(self, *args):
        pass


def serve(status):
    handler = type("Handler", (Registry,), {"status": status})
    server = http.server.HTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_port


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d" % s.getsockname()[1]


def run(args, env):
    full = dict(os.environ)
    for name in ("PORLA8_KIT_CACHE", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
        full.pop(name, None)
    full.update(env)
    return subprocess.run([os.path.join(SOURCE, "tools", "build-data-kit")] + args, env=full,
                          capture_output=True, text=True, timeout=120)


answering, answering_url = serve(200)
missing, missing_url = serve(404)
refused_url = closed_port()
tarballs = ["%s-%s.tgz" % p for p in kit_npm.NEEDED]

with tempfile.TemporaryDirectory() as scratch:
    tree = os.path.join(scratch, "share", "porla8")
    beside = os.path.join(scratch, "share", "kit-cache")
    elsewhere = os.path.join(scratch, "elsewhere")
    CASES = [
        # registry, tarballs in the cache beside the tree, in PORLA8_KIT_CACHE, exit, texts
        (refused_url, tarballs, None, 0, []),
        (refused_url, [], tarballs, 0, []),
        (answering_url, [], None, 0, []),
        (refused_url, [], None, 1, ["d3-celestial 0.7.35 and astronomia 4.3.0", "refused",
                                    "https_proxy", "npm_config_registry", "PORLA8_KIT_CACHE",
                                    beside]),
        (missing_url, tarballs[:1], None, 1, ["astronomia 4.3.0 from", "HTTP 404"]),
        (refused_url, [], [], 1, [elsewhere]),
    ]
    for registry, here, there, code, texts in CASES:
        for folder in (beside, elsewhere):
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    os.remove(os.path.join(folder, name))
        env = {"npm_config_registry": registry}
        for folder, names in ((beside, here), (elsewhere, there)):
            os.makedirs(folder, exist_ok=True)
            for name in names or []:
                open(os.path.join(folder, name), "wb").close()
        if there is not None:
            env["PORLA8_KIT_CACHE"] = elsewhere
        r = run(["--check", tree], env)
        what = "%s with %s / %s" % (registry, here, there)
        check(r.returncode == code, "%s: exit %d, not %d (%s)" % (what, r.returncode, code, r.stderr))
        for text in texts:
            check(text in r.stderr, "%s: the message does not name %r:\n%s" % (what, text, r.stderr))
    # The kit itself asks first: no builder runs, nothing is written.
    r = run([tree], {"npm_config_registry": refused_url})
    check(r.returncode != 0 and "npm_config_registry" in r.stderr and not os.path.exists(tree),
          "build-data-kit went on without the registry (exit %d): %s" % (r.returncode, r.stderr))

answering.shutdown()
missing.shutdown()

# Every package a builder fetches is one the check asks for.
for name in sorted(os.listdir(os.path.join(SOURCE, "tools"))):
    if not (name.startswith("kit-") and name.endswith(".py")):
        continue
    text = open(os.path.join(SOURCE, "tools", name), encoding="utf-8").read()
    for package, constant in re.findall(r'fetch_package\(\s*\w+,\s*"([^"]+)",\s*(\w+)\)', text):
        version = re.search(r'^%s\s*=\s*"([^"]+)"' % constant, text, re.M)
        check(version and (package, version.group(1)) in kit_npm.NEEDED,
              "%s fetches %s %s, which the registry check does not know of"
              % (name, package, version.group(1) if version else constant))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
