# SPDX-License-Identifier: MIT
"""daycat.exe serve under Wine: it answers HTTP on 127.0.0.1, refuses a
foreign Host, and pushes a record appended as an event.

    serve_check.py EMULATOR DAYCAT_EXE FIXTURE SCRATCH
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import time

emulator, daycat, fixture, scratch = sys.argv[1:5]
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(os.path.join(scratch, "h1"))
day_file = os.path.join(scratch, "h1", "261222.txt")
shutil.copy(fixture, day_file)
server = subprocess.Popen([emulator, daycat, "serve", "--listen", "127.0.0.1:0",
                           os.path.join(scratch, "h1")], stdout=subprocess.PIPE)


def fail(what):
    print(what, file=sys.stderr)
    server.kill()
    sys.exit(1)


def get(port, host):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(f"GET /api/info HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n"
                  .encode())
        got = b""
        while chunk := s.recv(65536):
            got += chunk
    return got


def read_until(s, wanted, seconds=30):
    got = b""
    deadline = time.monotonic() + seconds
    while wanted not in got:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([s], [], [], left)[0]:
            fail(f"{wanted!r} never came: {got!r}")
        chunk = s.recv(65536)
        if not chunk:
            fail(f"closed before {wanted!r}: {got!r}")
        got += chunk
    return got


try:
    if not select.select([server.stdout], [], [], 60)[0]:
        fail("no URL printed")
    url = server.stdout.readline().decode().strip()
    port = int(url.rsplit(":", 1)[1].strip("/"))
    answer = get(port, f"127.0.0.1:{port}")
    if not answer.startswith(b"HTTP/1.1 200 ") or b'"hosts":["h1"]' not in answer:
        fail(answer)
    if not get(port, f"evil.example:{port}").startswith(b"HTTP/1.1 421 "):
        fail("a foreign Host was answered")
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        read_until(s, b"retry: 1000\n\n")
        with open(day_file, "ab") as f:
            f.write(b"BON\x07\x00\x00\x00" + (1797897600000).to_bytes(8, "little")
                    + b"A" + bytes(16) + b"EON")
        read_until(s, b"event: change\ndata: {\"last_record_ms\":1797897600000")
finally:
    server.terminate()
    try:
        server.wait(timeout=20)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
