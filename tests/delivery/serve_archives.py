#!/usr/bin/env python3
"""Serves one Hamlib release archive to the provisioning tool's tests on
127.0.0.1, like the release host: the file SERVED/current.zip at the
release's path, "404 Not Found" when that file is missing or for any other
path. When SERVED/current.size holds a number instead, a body of that many
zero bytes is sent, made on the way, for archives too large to keep. Each
request is appended to LOG. It stops by itself after LIMIT seconds.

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
            size_file = os.path.join(served, "current.size")
            if self.path != PATH or not (os.path.exists(archive) or os.path.exists(size_file)):
                self.send_error(404, "Not Found")
                return
            if os.path.exists(archive):
                with open(archive, "rb") as f:
                    data = f.read()
                size = len(data)
            else:
                with open(size_file) as f:
                    size = int(f.read())
                data = None
            self.send_response(200, "OK")
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            if data is not None:
                self.wfile.write(data)
                return
            chunk = bytes(1 << 20)
            try:
                while size > 0:
                    self.wfile.write(chunk[:min(size, len(chunk))])
                    size -= min(size, len(chunk))
            except (BrokenPipeError, ConnectionResetError):
                pass  # the tool stopped reading once it had enough

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Timer(limit, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
