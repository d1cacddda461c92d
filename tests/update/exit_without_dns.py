# SPDX-License-Identifier: GPL-3.0-or-later
"""Run by exit_without_dns.sh inside its namespaces: a DNS server that never answers, the real program,
a click on 退出程序, and the time until the process has ended."""

import os
import socket
import sys
import threading
import time

import harness

EXIT_BUTTON = (464, 96)  # the middle of 退出程序
BOUND_SECONDS = 1.0


def silent_dns_server(log_path):
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 53))

    def serve():
        with open(log_path, "a") as log:
            while True:
                _, sender = server.recvfrom(4096)
                log.write(f"query from {sender}\n")
                log.flush()

    threading.Thread(target=serve, daemon=True).start()


def main():
    log_path = os.environ["ZRV_DNS_LOG"]
    silent_dns_server(log_path)
    session = harness.Session(sys.argv[1])
    try:
        session.start_app()
        # The notice page's host is being looked up, and the look-up hangs.
        harness.wait_for(lambda: os.path.exists(log_path) and os.path.getsize(log_path) > 0, 20,
                         "a DNS query from the program")
        time.sleep(0.5)
        assert session.app.poll() is None, "the program ended by itself"
        clicked = time.monotonic()
        session.click(*EXIT_BUTTON)
        try:
            session.app.wait(10)
        except Exception:
            raise AssertionError("the program still runs 10 s after 退出程序")
        took = time.monotonic() - clicked
        print(f"ended {took:.3f} s after 退出程序, with a DNS look-up hanging (exit status {session.app.returncode})")
        assert took < BOUND_SECONDS, f"the program took {took:.3f} s to end (bound: {BOUND_SECONDS} s)"
        assert session.app.returncode == 0, f"exit status {session.app.returncode}"
    finally:
        session.close()


if __name__ == "__main__":
    main()
