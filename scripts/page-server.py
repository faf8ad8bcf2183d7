#!/usr/bin/env python3
"""The measurements' page server: serves FOLDER on 127.0.0.1 (a port of its own, printed
as "port N") and writes one line for each request, "<seconds since 1970> <method> <path>",
to LOG as it arrives, so that a page's beacons (/beacon?...) carry their arrival time.

    page-server.py FOLDER LOG
"""
import functools
import http.server
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def note(self):
        with open(self.server.log, "a") as out:
            out.write("%.3f %s %s\n" % (time.time(), self.command, self.path))

    def do_GET(self):
        self.note()
        if self.path.startswith("/beacon"):
            return self.empty()
        super().do_GET()

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.empty()

    def empty(self):
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def end_headers(self):
        # Every load reads the page afresh.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    folder, log = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    server.log = log
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
