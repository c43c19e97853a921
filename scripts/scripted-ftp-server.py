#!/usr/bin/python3
"""A loopback FTP server that misbehaves on request, for the host's tests: a server that dies in the
middle of a transfer, trickles a listing or a reply, never ends a reply, refuses to rename over a file,
lists lines no client can read or names no Windows disk can hold.

usage: scripted-ftp-server.py ROOT INFOFILE
Binds 127.0.0.1 on a free port and writes "port root" as two lines to INFOFILE once it listens.

The user name picks the behaviour for that login: comma-separated words, any password is taken.
  ok              a plain server on ROOT (MLSD, EPSV, MFMT, RNFR/RNTO)
  list            no MLST feature: the client must use LIST
  die-stor=N      after N bytes of a STOR the server drops both connections, as if killed
  die-retr=N      after N bytes of a RETR the same
  stall-stor      stops reading a STOR's data after the first block
  stall-retr      sends 100 bytes of a RETR, then nothing
  trickle-list    a listing of one byte every half second, for ever
  trickle-reply   the reply to CWD comes one byte every half second and never ends its line
  endless-reply   the reply to CWD is a multi-line reply whose lines never stop
  no-final        after a transfer's data the final reply never comes
  no-overwrite    RNTO onto an existing name is refused (553)
  no-rename       RNFR is not implemented (502)
  no-rnto         RNTO is always refused (553), though DELE works
  bad-list        LIST (and MLSD) hold lines no parser can read, one of them showing the password
  any-name        RETR of any name sends "data"; the listing names files Windows cannot create
  echo-pass       the login is refused with a reply that repeats the password
  die-at=VERB     the server drops the connection, unanswered, when the client sends VERB
  slow-mdtm       LIST (no MLST) of twenty files, each MDTM answered after a second
  flood-reply     the reply to CWD is a multi-line reply whose lines come as fast as they can, for ever
  flood-list      a listing that never ends, as fast as it can
  short-retr      a RETR sends half the file, closes the data connection in order and reports success
  short-stor      a STOR keeps only half of what was sent and reports success
"""
import calendar
import os
import socket
import socketserver
import struct
import sys
import threading
import time

TRICKLE_SECONDS = 120  # a trickle ends on its own at last, so a broken client cannot keep the server busy


def drop(sock):
    """Closes with a reset, as a killed process's sockets are."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    except OSError:
        pass


class Killed(Exception):
    pass


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        super().setup()
        self.mode = {}
        self.password = ""
        self.cwd = "/"
        self.passive = None
        self.rename_from = None

    def reply(self, text):
        self.wfile.write((text + "\r\n").encode("utf-8", "surrogateescape"))
        self.wfile.flush()

    def real(self, path):
        virtual = os.path.normpath(os.path.join(self.cwd, path)).replace("\\", "/")
        if not virtual.startswith("/"):
            virtual = "/" + virtual
        return os.path.join(self.server.root, virtual.lstrip("/")), virtual

    def open_passive(self):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        self.passive.settimeout(10)
        return self.passive.getsockname()[1]

    def accept_data(self):
        if not self.passive:
            self.reply("425 use EPSV first")
            return None
        try:
            data, _ = self.passive.accept()
        except OSError:
            self.reply("425 no data connection")
            return None
        finally:
            self.passive.close()
            self.passive = None
        return data

    def trickle(self, sock, first=b""):
        sock.sendall(first)
        end = time.time() + TRICKLE_SECONDS
        while time.time() < end:
            time.sleep(0.5)
            sock.sendall(b"-")

    def flood(self, sock, block):
        end = time.time() + TRICKLE_SECONDS
        while time.time() < end:
            sock.sendall(block)

    def listing_lines(self, mlsd):
        if "bad-list" in self.mode:
            return [
                "-rw-r--r--   1 u  g  5 Jan  2  2020 good.txt",
                "-rw-r--r--   1 u  g  -5 Jan  2  2020 negative.txt",
                "-rw-r--r--   1 u  g  123456789012345678901234 Jan  2  2020 huge.txt",
                "-rw-r--r--   1 u  g  5 Foo  2  2020 month.txt",
                "-rw-r--r--   1 u  g  x Jan  2  2020 " + self.password + ".txt",
            ]
        if "slow-mdtm" in self.mode:
            return ["-rw-r--r--   1 u  g  5 Jan  2  2020 f%02d.txt" % i for i in range(20)]
        if "slow-mdtm" in self.mode:
            return ["-rw-r--r--   1 u  g  5 Jan  2  2020 f%02d.txt" % i for i in range(20)]
        if "any-name" in self.mode:
            names = ["CON", "aux.txt", "a*b?c", "n" * 300, "ok.txt"]
            return ["type=file;size=4;modify=20200102030405; " + n for n in names]
        real, _ = self.real(".")
        lines = []
        for name in sorted(os.listdir(real)):
            st = os.stat(os.path.join(real, name))
            is_dir = os.path.isdir(os.path.join(real, name))
            stamp = time.strftime("%Y%m%d%H%M%S", time.gmtime(st.st_mtime))
            if mlsd:
                lines.append("type=%s;size=%d;modify=%s; %s" % ("dir" if is_dir else "file", st.st_size, stamp, name))
            else:
                lines.append("%s   1 u  g  %d %s %s" % ("drwxr-xr-x" if is_dir else "-rw-r--r--", st.st_size,
                                                       time.strftime("%b %d  %Y", time.gmtime(st.st_mtime)), name))
        return lines

    def transfer_done(self):
        if "no-final" in self.mode:
            time.sleep(TRICKLE_SECONDS)
            raise Killed()
        self.reply("226 done")

    def handle(self):
        self.reply("220 scripted server")
        try:
            while True:
                raw = self.rfile.readline()
                if not raw:
                    return
                line = raw.decode("utf-8", "surrogateescape").rstrip("\r\n")
                verb, _, arg = line.partition(" ")
                self.command(verb.upper(), arg)
        except (Killed, OSError):
            drop(self.connection)
        finally:
            if self.passive:
                self.passive.close()

    def command(self, verb, arg):
        if self.mode.get("die-at") == verb:
            raise Killed()
        if verb == "USER":
            self.mode = {}
            for word in arg.split(","):
                key, _, value = word.partition("=")
                self.mode[key] = value
            self.reply("331 password please")
        elif verb == "PASS":
            self.password = arg
            if "echo-pass" in self.mode:
                self.reply("530 the password " + arg + " is wrong")
            else:
                self.reply("230 logged in")
        elif verb == "FEAT":
            features = [" MDTM", " MFMT", " SIZE", " UTF8"]
            if not {"list", "bad-list", "slow-mdtm"} & self.mode.keys():
                features.append(" MLST type*;size*;modify*;")
            self.reply("211-Features:\r\n" + "\r\n".join(features) + "\r\n211 End")
        elif verb in ("TYPE", "OPTS"):
            self.reply("200 ok")
        elif verb == "PWD":
            self.reply('257 "%s" is current' % self.cwd.replace('"', '""'))
        elif verb == "CWD":
            if "trickle-reply" in self.mode:
                self.trickle(self.connection, b"250 ")
                raise Killed()
            if "flood-reply" in self.mode:
                self.connection.sendall(b"250-here it comes\r\n")
                self.flood(self.connection, b" and more\r\n" * 4096)
                raise Killed()
            if "endless-reply" in self.mode:
                self.connection.sendall(b"250-here it comes\r\n")
                end = time.time() + TRICKLE_SECONDS
                while time.time() < end:
                    time.sleep(0.2)
                    self.connection.sendall(b" and more\r\n")
                raise Killed()
            real, virtual = self.real(arg)
            if os.path.isdir(real):
                self.cwd = virtual
                self.reply("250 ok")
            else:
                self.reply("550 no such directory")
        elif verb == "EPSV":
            self.reply("229 Entering Extended Passive Mode (|||%d|)" % self.open_passive())
        elif verb == "PASV":
            port = self.open_passive()
            self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif verb in ("LIST", "MLSD"):
            data = self.accept_data()
            if not data:
                return
            self.reply("150 listing")
            if "flood-list" in self.mode:
                try:
                    self.flood(data, b"x" * 65536)
                finally:
                    drop(data)
                raise Killed()
            if "trickle-list" in self.mode:
                try:
                    self.trickle(data, b"t")
                finally:
                    drop(data)
                raise Killed()
            data.sendall(("\r\n".join(self.listing_lines(verb == "MLSD")) + "\r\n").encode("utf-8", "surrogateescape"))
            data.close()
            self.transfer_done()
        elif verb == "RETR":
            real, _ = self.real(arg)
            if "any-name" in self.mode:
                content = b"data"
            elif os.path.isfile(real):
                with open(real, "rb") as f:
                    content = f.read()
            else:
                self.reply("550 no such file")
                return
            data = self.accept_data()
            if not data:
                return
            self.reply("150 sending")
            if "die-retr" in self.mode:
                data.sendall(content[: int(self.mode["die-retr"])])
                time.sleep(0.2)
                drop(data)
                raise Killed()
            if "short-retr" in self.mode:
                content = content[: len(content) // 2]
            if "stall-retr" in self.mode:
                data.sendall(content[:100])
                time.sleep(TRICKLE_SECONDS)
                drop(data)
                raise Killed()
            data.sendall(content)
            data.close()
            self.transfer_done()
        elif verb == "STOR":
            real, _ = self.real(arg)
            data = self.accept_data()
            if not data:
                return
            self.reply("150 receiving")
            received = 0
            limit = int(self.mode["die-stor"]) if "die-stor" in self.mode else None
            with open(real, "wb") as f:
                while True:
                    block = data.recv(65536)
                    if not block:
                        break
                    if limit is not None and received + len(block) >= limit:
                        f.write(block[: limit - received])
                        f.flush()
                        drop(data)
                        raise Killed()
                    f.write(block)
                    received += len(block)
                    if "stall-stor" in self.mode:
                        time.sleep(TRICKLE_SECONDS)
                        drop(data)
                        raise Killed()
            data.close()
            if "short-stor" in self.mode:
                os.truncate(real, received // 2)
            self.transfer_done()
        elif verb == "RNFR" and "no-rename" in self.mode:
            self.reply("502 not implemented")
        elif verb == "RNFR":
            real, _ = self.real(arg)
            if os.path.exists(real):
                self.rename_from = real
                self.reply("350 ready")
            else:
                self.reply("550 no such file")
        elif verb == "RNTO":
            real, _ = self.real(arg)
            source, self.rename_from = self.rename_from, None
            if not source:
                self.reply("503 RNFR first")
            elif "no-rnto" in self.mode or ("no-overwrite" in self.mode and os.path.exists(real)):
                self.reply("553 file exists")
            else:
                os.replace(source, real)
                self.reply("250 renamed")
        elif verb == "DELE":
            real, _ = self.real(arg)
            if os.path.isfile(real):
                os.remove(real)
                self.reply("250 deleted")
            else:
                self.reply("550 no such file")
        elif verb == "MKD":
            real, virtual = self.real(arg)
            try:
                os.mkdir(real)
                self.reply('257 "%s" created' % virtual)
            except OSError:
                self.reply("550 cannot create")
        elif verb == "SIZE":
            real, _ = self.real(arg)
            if os.path.isfile(real):
                self.reply("213 %d" % os.path.getsize(real))
            else:
                self.reply("550 no such file")
        elif verb == "MDTM" and "slow-mdtm" in self.mode:
            time.sleep(1)
            self.reply("213 20200102030405")
        elif verb == "MDTM":
            real, _ = self.real(arg)
            if os.path.isfile(real):
                self.reply("213 " + time.strftime("%Y%m%d%H%M%S", time.gmtime(os.stat(real).st_mtime)))
            else:
                self.reply("550 no such file")
        elif verb == "MFMT":
            stamp, _, path = arg.partition(" ")
            real, _ = self.real(path)
            try:
                t = calendar.timegm(time.strptime(stamp, "%Y%m%d%H%M%S"))
                os.utime(real, (t, t))
                self.reply("213 Modify=%s; %s" % (stamp, path))
            except (OSError, ValueError):
                self.reply("550 cannot set the time")
        elif verb == "QUIT":
            self.reply("221 bye")
            raise Killed()
        else:
            self.reply("502 not implemented")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    root, info = sys.argv[1:3]
    os.makedirs(root, exist_ok=True)
    server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.abspath(root)
    tmp = info + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n%s\n" % (server.server_address[1], server.root))
    os.replace(tmp, info)
    server.serve_forever()


if __name__ == "__main__":
    main()
