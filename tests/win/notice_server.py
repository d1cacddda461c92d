# SPDX-License-Identifier: GPL-3.0-or-later
# The maker's web site for the Windows window test, on loopback: it answers the notice page as the file named
# on the command line says (the test writes it before each start of the program):
#   utf8     a page in UTF-8, charset in the header
#   gbk      the same page in GBK, charset only in a <meta> tag
#   stall    headers and the start of a page, then nothing, for as long as the client waits
#   drip     a page one byte a second
#   large    a Content-Length beyond the program's cap
# Usage: notice_server.py PORT MODE_FILE
import http.server
import socketserver
import sys
import time

PAGE = ('<html><head><title>公告</title></head><body>'
        '<p><b>Zorvat定时关机</b> 新版本 <font color="#ff0000">1.53</font> 已发布。</p>'
        '<p>详情请看 <a href="/html/news.html">更新说明</a>，或访问 <a href="https://www.zorvat.example/">主页</a>。</p>'
        '<script>alert("x")</script></body></html>')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        sys.stdout.write("%s %s\n" % (time.strftime("%H:%M:%S"), format % args))

    def do_GET(self):
        with open(sys.argv[2]) as f:
            mode = f.read().strip()
        if mode == "gbk":
            body = PAGE.replace("<head>", '<head><meta charset="gb2312">').encode("gb18030")
            self.reply(body, "text/html")
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<html><body><p>")
            self.wfile.flush()
            time.sleep(60)
        elif mode == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            for _ in range(60):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(1)
        elif mode == "large":
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(600 * 1024))
            self.end_headers()
            self.wfile.write(b"<html><body>" + b"x" * 1000)
            self.wfile.flush()
            time.sleep(5)
        else:
            self.reply(PAGE.encode("utf-8"), "text/html; charset=utf-8")

    def reply(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", int(sys.argv[1])), Handler)
print("serving", server.server_address[1])
server.serve_forever()
