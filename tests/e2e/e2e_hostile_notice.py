# SPDX-License-Identifier: GPL-3.0-or-later
"""The maker's web site, on 127.0.0.1 here, answers the notice page a few seconds late with the worst page
it could send (tables nested 30,000 deep, then more of everything up to the download cap); the countdown
was armed before the page came, and the power-off still goes out once, at its second, with the program
alive until then."""

import http.server
import sys
import threading
import time
import unittest

import harness

BINARY, PORT = sys.argv[1], int(sys.argv.pop(2))
del sys.argv[1]
PAGE_PATH = "/html/gg_zrv_shutdown.html"
DELAY = 3.0  # seconds the site waits before it answers the page
DOWNLOAD_CAP = 512 * 1024


def worst_page():
    page = (b"<html><body><p>\xe5\x85\xac\xe5\x91\x8a</p>"
            + b"<table cellspacing=2147483647 cellpadding=2147483647><tr><td colspan=65535 width=2147483647>" * 20
            + b"<table><tr><td>" * 30000)
    filler = b"<a href=http://a.example/>a</a><font size=7 color=red>x</font><br>"
    page += filler * ((DOWNLOAD_CAP - 1 - len(page)) // len(filler))
    assert len(page) < DOWNLOAD_CAP
    return page


class LateHostileSite(http.server.BaseHTTPRequestHandler):
    page = worst_page()
    served = []

    def do_GET(self):
        if self.path != PAGE_PATH:
            self.send_error(404)
            return
        time.sleep(DELAY)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(self.page)))
        self.end_headers()
        self.wfile.write(self.page)
        LateHostileSite.served.append(time.time())

    def log_message(self, format, *args):
        pass


class HostileNoticeWhileArmed(unittest.TestCase):
    def test_poweroff_on_time_despite_the_page(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), LateHostileSite)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        session = harness.Session(BINARY)
        self.addCleanup(session.close)

        session.start_app()
        # Armed at once, the target a few seconds after the page arrives.
        target, target_epoch = harness.next_whole_second_target(int(DELAY) + 4)
        session.start_countdown(target)
        self.assertEqual(LateHostileSite.served, [], "the page came before the countdown was armed")
        harness.wait_for(lambda: LateHostileSite.served, DELAY + 10, "the notice page to be sent")
        self.assertLess(LateHostileSite.served[0], target_epoch - 1, "the page came too late to matter")

        time.sleep(max(0.0, target_epoch - time.time() - 0.5))
        self.assertIsNone(session.app.poll(), "the program ended before the target")
        self.assertEqual(session.poweroff_calls(), [], "powered off before the target")
        harness.wait_for(lambda: session.poweroff_calls(), 5, "the PowerOff call")
        time.sleep(2)  # a second request would come within the next ticks
        self.assertEqual([interactive for _, interactive in session.poweroff_calls()], [False])
        (logged,) = session.poweroff_log_times()
        print(f"PowerOff {1000 * (logged - target_epoch):+.0f} ms from the target", file=sys.stderr)
        self.assertGreaterEqual(logged, target_epoch, "the request went out before the target second")
        self.assertLess(logged, target_epoch + harness.ON_TIME_SECONDS, "the request came late")
        self.assertIsNone(session.app.poll(), "the program died")


if __name__ == "__main__":
    unittest.main(verbosity=2)
