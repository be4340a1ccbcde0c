#!/usr/bin/python3
"""A file server on 127.0.0.1 that misbehaves on the files it is told to, for the page's fault cases.

Usage: faulty_server.py ROOT
Serves ROOT as http.server does, on a port the system picks, and prints "port N" first. A served folder's
faults.txt names files and what the server does when one is asked for, one "NAME FAULT" a line:
  stall    answers nothing and holds the connection open
  drip     sends the headers, then one byte of the file a second
  http500  answers HTTP 500
  reset    resets the connection (TCP RST) without an answer
Each fault ends within FAULT_SECONDS, so that no case can hold the server for ever.
"""
import http.server
import os
import socket
import struct
import sys
import time

FAULT_SECONDS = 30
ROOT = os.path.abspath(sys.argv[1])


def fault_of(path):
    """The fault faults.txt beside the file names for it, or None."""
    folder, name = os.path.split(path.split("?", 1)[0].lstrip("/"))
    try:
        with open(os.path.join(ROOT, folder, "faults.txt")) as listing:
            for line in listing:
                words = line.split()
                if len(words) == 2 and words[0] == name:
                    return words[1], os.path.join(ROOT, folder, name)
    except OSError:
        pass
    return None


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        found = fault_of(self.path)
        if not found:
            return super().do_GET()
        fault, path = found
        ends = time.monotonic() + FAULT_SECONDS
        if fault == "stall":
            self.connection.settimeout(1)
            while time.monotonic() < ends:
                try:
                    if self.connection.recv(1, socket.MSG_PEEK) == b"":
                        break  # the page gave up
                except socket.timeout:
                    continue
                except OSError:
                    break
        elif fault == "drip":
            with open(path, "rb") as source:
                data = source.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for byte in data:
                if time.monotonic() >= ends:
                    break
                try:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                except OSError:
                    break
                time.sleep(1)
        elif fault == "http500":
            self.send_error(500)
            return
        elif fault == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
