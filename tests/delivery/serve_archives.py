#!/usr/bin/env python3
"""Serves one Hamlib release archive to the provisioning tool's tests on
127.0.0.1, like the release host: the file SERVED/current.zip at the
release's path, "404 Not Found" when that file is missing or for any other
path. Each request is appended to LOG. It stops by itself after LIMIT
seconds.

    serve_archives.py PORT SERVED LOG LIMIT
"""
import http.server
import os
import sys
import threading

PATH = "/Hamlib/Hamlib/releases/download/4.7.2/hamlib-w64-4.7.2.zip"


def main():
    port, served, log, limit = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(log, "a") as f:
                f.write("GET %s\n" % self.path)
            archive = os.path.join(served, "current.zip")
            if self.path != PATH or not os.path.exists(archive):
                self.send_error(404, "Not Found")
                return
            with open(archive, "rb") as f:
                data = f.read()
            self.send_response(200, "OK")
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Timer(limit, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
