# SPDX-License-Identifier: GPL-3.0-or-later
"""A copy of the real program, built with a local update site, finds a signed newer version there, asks,
and on yes replaces its own file and starts the new version in its place; while a countdown is armed it
installs the new version but keeps running, and powers off at the target."""

import atexit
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
import time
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


def run_as_nobody_if_root():
    """The updater never replaces a program as root, nor a file that is not its user's: where this test runs as
    root (as in CI), it runs again as nobody, with private buses of its own. The signing key goes along in a
    copy that only nobody can read, removed when the test ends."""
    if os.geteuid() != 0:
        return
    folder = tempfile.mkdtemp(prefix="zrv-update-key-")
    key = os.path.join(folder, "release-key.pem")
    shutil.copyfile(KEY, key)
    for path in (folder, key):
        os.chown(path, 65534, 65534)
    buses = os.path.join(os.path.dirname(os.path.abspath(harness.__file__)), "..", "support",
                         "private-system-bus.sh")
    os.execvp("setpriv", ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "env", f"ZRV_UPDATE_KEY_COPY={folder}", f"HOME={folder}",
                          buses, "/usr/bin/python3", os.path.abspath(__file__), BINARY, key, str(PORT),
                          *sys.argv[1:]])


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requested = []

    def log_message(self, format, *args):
        QuietHandler.requested.append(self.path)


class UpdateItself(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="zrv-update-")
        self.addCleanup(work.cleanup)
        site = os.path.join(work.name, "site")
        publish(site)
        QuietHandler.requested = []
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT),
                                                 functools.partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

        self.installed = os.path.join(work.name, "bin")
        os.makedirs(self.installed)
        self.program = os.path.join(self.installed, "zrv_shutdown")
        shutil.copyfile(BINARY, self.program)
        os.chmod(self.program, 0o755)
        self.marker = os.path.join(work.name, "new-version-started")

        self.session = harness.Session(self.program)
        self.addCleanup(self.session.close)
        self.session.env["ZRV_UPDATE_MARKER"] = self.marker

    def accept_update(self, question):
        self.session.xdotool("mousemove", "--window", question, "60", "30", "click", "1")
        self.session.xdotool("key", "Return")  # "立即更新", the default button

    def assert_installed(self):
        with open(self.program, "rb") as replaced:
            self.assertEqual(replaced.read(), NEW_VERSION)
        self.assertEqual(stat.S_IMODE(os.stat(self.program).st_mode), 0o755)
        self.assertEqual(os.listdir(self.installed), ["zrv_shutdown"], "something was left next to the program")
        self.assertEqual(QuietHandler.requested[:2], ["/zrv_shutdown/update.php", "/zrv_shutdown/update.php.sig"])

    def test_the_real_program_updates_itself(self):
        session = self.session
        session.start_app()
        question = harness.wait_for(lambda: session.find_windows("^Zorvat定时关机$"), 20, "the update question")[0]
        self.assertTrue(os.path.exists(self.program))
        self.accept_update(question)

        harness.wait_for(lambda: session.app.poll() is not None, 20, "the old program to end")
        self.assertEqual(session.app.returncode, 0)
        harness.wait_for(lambda: os.path.exists(self.marker), 10, "the new version to start")
        with open(self.marker) as started:
            self.assertEqual(started.read().strip(), self.program)
        self.assert_installed()

    def test_accepted_while_armed_keeps_counting(self):
        """The question does not block the window: the user arms a countdown first, then says yes. The new
        version is installed, the program does not restart, and it powers off at the target."""
        session = self.session
        session.start_app()
        question = harness.wait_for(lambda: session.find_windows("^Zorvat定时关机$"), 20, "the update question")[0]
        session.xdotool("windowmove", question, "600", "500")  # off the main window's controls
        target, target_epoch = harness.next_whole_second_target(8)
        session.start_countdown(target)
        self.accept_update(question)

        def installed():
            with open(self.program, "rb") as current:
                return current.read() == NEW_VERSION
        harness.wait_for(installed, 20, "the new version to be installed")
        # The box that says the new version waits for the next start.
        harness.wait_for(lambda: session.find_windows("^Zorvat定时关机$"), 10, "the message")
        self.assertIsNone(session.app.poll(), "the program ended although a countdown was armed")
        self.assertEqual(session.poweroff_calls(), [], "powered off before the target")
        harness.wait_for(lambda: session.poweroff_calls(), target_epoch - time.time() + 5, "the PowerOff call")
        calls = session.poweroff_calls()
        self.assertEqual([interactive for _, interactive in calls], [False])
        self.assertGreaterEqual(calls[0][0], target_epoch - 0.001, "powered off before the target")
        self.assertIsNone(session.app.poll(), "the program ended before the power-off")
        self.assertFalse(os.path.exists(self.marker), "the new version was started while armed")
        self.assert_installed()


if __name__ == "__main__":
    copy = os.environ.get("ZRV_UPDATE_KEY_COPY")
    if copy:
        atexit.register(shutil.rmtree, copy, True)
    run_as_nobody_if_root()
    unittest.main(verbosity=2)
