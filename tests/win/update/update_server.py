#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The maker's update site on 127.0.0.1 for the Windows update test. The file MODE_FILE names the folder under
# SITE whose update.php and update.php.sig are served at /zrv_shutdown/; files come from SITE/files/, except
# /files/endless (a body that never ends, with no length) and /files/stall (a length, a few bytes, then
# silence). While the mode ends in "-late", the update information is held back (20 s at most). Every request
# is logged.
# Usage: update_server.py PORT SITE MODE_FILE
import http.server
import os
import socketserver
import sys
import time

port, site, mode_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        print("request", self.path, flush=True)

    def send_body(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(mode_file) as f:
            mode = f.read().strip()
        try:
            if self.path in ("/zrv_shutdown/update.php", "/zrv_shutdown/update.php.sig"):
                # Held back while the mode stays "-late": the test arms the countdown first, then changes it.
                waited = 0
                while mode.endswith("-late") and waited < 200:
                    time.sleep(0.1)
                    waited += 1
                    with open(mode_file) as f:
                        # Read between the test's truncating and writing it, the file is empty.
                        mode = f.read().strip() or mode
                with open(os.path.join(site, mode.removesuffix("-late"), os.path.basename(self.path)), "rb") as f:
                    return self.send_body(f.read())
            if self.path == "/files/endless":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                chunk = b"x" * 65536
                while True:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            if self.path == "/files/stall":
                self.send_response(200)
                self.send_header("Content-Length", str(1 << 20))
                self.end_headers()
                self.wfile.write(b"MZ")
                self.wfile.flush()
                time.sleep(600)
                return
            if self.path.startswith("/files/"):
                with open(os.path.join(site, "files", os.path.basename(self.path)), "rb") as f:
                    return self.send_body(f.read())
        except (FileNotFoundError, IsADirectoryError):
            pass
        except (BrokenPipeError, ConnectionResetError):
            return
        self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", port), Handler) as server:
    print("serving", flush=True)
    server.serve_forever()
