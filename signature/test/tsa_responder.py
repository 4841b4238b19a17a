#!/usr/bin/env python3
"""A throw-away RFC 3161 time-stamp authority on loopback, for tests only.

    tsa_responder.py <work folder> [seconds]

Makes a throw-away root (ca.crt) and a time-stamping certificate issued by it (tsa.crt, tsa.key)
in <work folder>, then answers HTTP POSTs of application/timestamp-query on 127.0.0.1 with
`openssl ts -reply`. Its first line on standard output is the URL to use. It stops by itself after [seconds] (default 120), or as
soon as its standard input reaches its end, so a test that dies never leaves it running.
"""
import http.server
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

# The signing certificate is named by its SHA-1 (ESS SigningCertificate, not V2): the reference
# tool could not check a time stamp that names it by SHA-256.
CONFIG = """\
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {work}/serial
crypto_device = builtin
signer_cert = {work}/tsa.crt
signer_key = {work}/tsa.key
signer_digest = sha256
certs = {work}/ca.crt
default_policy = 1.3.6.1.4.1.55555.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha1
"""


def make_authority(work: Path) -> None:
    def openssl(*args: str) -> None:
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=work)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", "ca.key",
            "-out", "ca.crt", "-subj", "/CN=Pelmora Test Time Stamp Root",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr",
            "-subj", "/CN=Pelmora Test Time Stamps")
    (work / "tsa.ext").write_text("basicConstraints=critical,CA:FALSE\n"
                                  "keyUsage=critical,digitalSignature\n"
                                  "extendedKeyUsage=critical,timeStamping\n")
    openssl("x509", "-req", "-in", "tsa.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "tsa.ext", "-out", "tsa.crt")
    (work / "serial").write_text("01\n")
    (work / "tsa.cnf").write_text(CONFIG.format(work=work))


class Handler(http.server.BaseHTTPRequestHandler):
    work: Path
    lock = threading.Lock()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if self.headers.get("Content-Type") != "application/timestamp-query" or length > 65536:
            self.send_error(400)
            return
        query = self.rfile.read(length)
        with self.lock:  # one serial file
            (self.work / "query.tsq").write_bytes(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", str(self.work / "tsa.cnf"),
                 "-queryfile", str(self.work / "query.tsq"), "-out", str(self.work / "reply.tsr")],
                capture_output=True)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            reply = (self.work / "reply.tsr").read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        pass


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    work = Path(sys.argv[1]).resolve()
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 120.0
    work.mkdir(parents=True, exist_ok=True)
    make_authority(work)
    Handler.work = work
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.timeout = 0.2
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)

    closed = threading.Event()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            closed.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not closed.is_set():
        server.handle_request()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
