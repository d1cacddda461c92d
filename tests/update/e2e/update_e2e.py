# SPDX-License-Identifier: GPL-3.0-or-later
"""A copy of the real program, built with a local update site, finds a signed newer version there, asks,
and on yes replaces its own file and starts the new version in its place."""

import base64
import functools
import http.server
import os
import platform
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

import harness

BINARY, KEY, PORT = sys.argv[1], sys.argv[2], int(sys.argv.pop(3))
del sys.argv[1:3]

# The new version: a script that records how it was started.
NEW_VERSION = b'#!/bin/sh\nprintf "%s\\n" "$0" > "$ZRV_UPDATE_MARKER"\n'


def sign(path):
    subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", KEY, "-in", path, "-out", path + ".sig"],
                   check=True)
    with open(path + ".sig", "rb") as signature:
        return signature.read()


def publish(site):
    """The update site's files: the new version, the appcast and its signature."""
    folder = os.path.join(site, "zrv_shutdown")
    os.makedirs(folder)
    new_file = os.path.join(folder, "zrv_shutdown-1.53")
    with open(new_file, "wb") as new:
        new.write(NEW_VERSION)
    file_signature = base64.b64encode(sign(new_file)).decode()
    appcast = f"""<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Zorvat定时关机</title>
    <item>
      <title>1.53</title>
      <sparkle:version>1.53</sparkle:version>
      <description>1.53 关机更准时。</description>
      <enclosure url="http://127.0.0.1:{PORT}/zrv_shutdown/zrv_shutdown-1.53" length="{len(NEW_VERSION)}"
                 type="application/octet-stream" sparkle:os="linux-{platform.machine()}"
                 sparkle:edSignature="{file_signature}"/>
    </item>
  </channel>
</rss>
"""
    with open(os.path.join(folder, "update.php"), "w", encoding="utf-8") as feed:
        feed.write(appcast)
    sign(os.path.join(folder, "update.php"))


def as_ordinary_user(program, folder, work):
    """The updater replaces only its user's own program and never runs as root: where this test runs as root
    (as in CI), the program and its folder go to nobody, and the program runs as nobody through a wrapper
    that execs it (so that the running executable is still the program itself)."""
    if os.geteuid() != 0:
        return program
    os.chmod(work, 0o755)
    for path in (folder, program):
        os.chown(path, 65534, 65534)
    wrapper = os.path.join(work, "as-nobody")
    with open(wrapper, "w") as script:
        script.write(f'#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups "{program}" "$@"\n')
    os.chmod(wrapper, 0o755)
    return wrapper


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requested = []

    def log_message(self, format, *args):
        QuietHandler.requested.append(self.path)


class UpdateItself(unittest.TestCase):
    def test_the_real_program_updates_itself(self):
        work = tempfile.TemporaryDirectory(prefix="zrv-update-")
        self.addCleanup(work.cleanup)
        site = os.path.join(work.name, "site")
        publish(site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT),
                                                 functools.partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)

        installed = os.path.join(work.name, "bin")
        os.makedirs(installed)
        program = os.path.join(installed, "zrv_shutdown")
        shutil.copyfile(BINARY, program)
        os.chmod(program, 0o755)
        marker = os.path.join(work.name, "started", "new-version-started")
        os.makedirs(os.path.dirname(marker))
        run = as_ordinary_user(program, installed, work.name)
        if run != program:
            os.chown(os.path.dirname(marker), 65534, 65534)

        session = harness.Session(run)
        self.addCleanup(session.close)
        session.env["ZRV_UPDATE_MARKER"] = marker
        session.start_app()
        question = harness.wait_for(lambda: session.find_windows("^Zorvat定时关机$"), 20, "the update question")[0]
        self.assertTrue(os.path.exists(program))
        session.xdotool("mousemove", "--window", question, "60", "30", "click", "1")
        session.xdotool("key", "Return")  # "立即更新", the default button

        harness.wait_for(lambda: session.app.poll() is not None, 20, "the old program to end")
        self.assertEqual(session.app.returncode, 0)
        harness.wait_for(lambda: os.path.exists(marker), 10, "the new version to start")
        with open(marker) as started:
            self.assertEqual(started.read().strip(), program)
        with open(program, "rb") as replaced:
            self.assertEqual(replaced.read(), NEW_VERSION)
        self.assertEqual(stat.S_IMODE(os.stat(program).st_mode), 0o755)
        self.assertEqual(os.listdir(installed), ["zrv_shutdown"], "something was left next to the program")
        self.assertEqual(QuietHandler.requested[:2], ["/zrv_shutdown/update.php", "/zrv_shutdown/update.php.sig"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
