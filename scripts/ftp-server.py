#!/usr/bin/python3
"""A loopback FTP server for tests, the demo and the benchmark: one account with full rights on one folder.

usage: ftp-server.py ROOT USER PASSWORD INFOFILE [PORT]
Binds 127.0.0.1 (PORT, or a free port when 0 or left out) and writes "port user password root" as four
lines to INFOFILE once it listens, so callers wait for that file instead of guessing when it is up.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password, info = sys.argv[1:5]
    port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    os.makedirs(root, exist_ok=True)
    authorizer = DummyAuthorizer()
    # Read, list, create, rename, delete, make dirs, store, append, set times (MFMT): what a mirror needs.
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", port), handler)
    server.max_cons = 64
    bound = server.socket.getsockname()[1]
    tmp = info + ".tmp"
    with open(tmp, "w") as f:
        f.write(f"{bound}\n{user}\n{password}\n{os.path.abspath(root)}\n")
    os.replace(tmp, info)
    server.serve_forever()


if __name__ == "__main__":
    main()
