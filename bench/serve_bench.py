#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""daycat serve's answers timed: the first /api/stats of today over a large
day file (the file in the page cache, the server on CORES cores), the same
answer again (kept by the file's identity), a record pushed as an event
after it is appended (the median of 20), and the server's memory while 64
event streams are held and told of changes.

    bench/serve_bench.py [--daycat build/daycat/daycat] [--mib 1024]
                         [--cores 4] [--dir build/bench-serve]
"""
import argparse
import datetime
import os
import select
import signal
import socket
import statistics
import struct
import subprocess
import time

import numpy as np

MARK = np.dtype([("bon", "S3"), ("number", "<i4"), ("time", "<i8"), ("kind", "S1"),
                 ("values", "<i4", (4,)), ("eon", "S3")])
assert MARK.itemsize == 35


def write_day(path, records, start_ms):
    """`records` marks of every kind from start_ms on, 2 ms apart."""
    chunk = 1 << 20
    with open(path, "wb") as f:
        for first in range(0, records, chunk):
            n = min(chunk, records - first)
            rows = np.zeros(n, MARK)
            rows["bon"], rows["eon"] = b"BON", b"EON"
            index = np.arange(first, first + n)
            rows["number"] = index
            rows["time"] = start_ms + 2 * index
            rows["kind"] = np.array(list(b"ABMTX"), np.uint8)[index % 5].view("S1")
            rows["values"] = (index % 1000)[:, None] * np.array([1, -1, 2, 3])
            f.write(rows.tobytes())


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Server:
    def __init__(self, daycat, cores, folder):
        self.process = subprocess.Popen(
            ["taskset", "-c", f"0-{cores - 1}", daycat, "serve", "-j", str(cores),
             "--listen", "127.0.0.1:0", folder], stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 30)
        assert ready, "no URL"
        url = self.process.stdout.readline().decode().strip()
        self.port = int(url.rsplit(":", 1)[1].strip("/"))

    def get(self, target):
        with socket.create_connection(("127.0.0.1", self.port), timeout=120) as s:
            s.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                      "Connection: close\r\n\r\n".encode())
            got = b""
            while chunk := s.recv(1 << 20):
                got += chunk
        assert got.startswith(b"HTTP/1.1 200"), got[:200]
        return got

    def stream(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        s.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n"
                  .encode())
        read_until(s, b"retry: 1000\n\n")
        return s

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)


def read_until(s, wanted):
    got = b""
    while wanted not in got:
        chunk = s.recv(65536)
        assert chunk, "closed"
        got += chunk
    return got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--daycat", default="build/daycat/daycat")
    parser.add_argument("--mib", type=int, default=1024)
    parser.add_argument("--cores", type=int, default=4)
    parser.add_argument("--dir", default="build/bench-serve")
    args = parser.parse_args()

    folder = os.path.join(args.dir, "host")
    os.makedirs(folder, exist_ok=True)
    today = datetime.date.today()
    start_ms = int(datetime.datetime(today.year, today.month, today.day,
                                     tzinfo=datetime.timezone.utc).timestamp() * 1000)
    path = os.path.join(folder, today.strftime("%y%m%d.txt"))
    records = args.mib * (1 << 20) // 35
    if not os.path.exists(path) or os.path.getsize(path) != records * 35:
        write_day(path, records, start_ms)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    target = f"/api/stats?since={start_ms}&until={start_ms + 86400000}&buckets=1440"

    server = Server(args.daycat, args.cores, folder)
    try:
        began = time.monotonic()
        server.get(target)
        first = time.monotonic() - began
        began = time.monotonic()
        server.get(target)
        again = time.monotonic() - began
        print(f"{records} records, {os.path.getsize(path) / (1 << 20):.0f} MiB, "
              f"{args.cores} cores")
        print(f"first /api/stats of today: {first:.3f} s; again: {again * 1000:.1f} ms")

        pushes = []
        with server.stream() as s:
            for n in range(20):
                with open(path, "ab") as f:
                    began = time.monotonic()
                    f.write(struct.pack("<3siqc4i3s", b"BON", n, start_ms + 1, b"A",
                                        0, 0, 0, 0, b"EON"))
                    f.flush()
                read_until(s, b"event: change")
                pushes.append(time.monotonic() - began)
                time.sleep(0.05)
        print(f"push after an append: median {statistics.median(pushes) * 1000:.1f} ms, "
              f"most {max(pushes) * 1000:.1f} ms (20)")
        began = time.monotonic()
        server.get(target)
        print(f"/api/stats after the appends: {(time.monotonic() - began) * 1000:.1f} ms")

        before = rss_kib(server.process.pid)
        streams = [server.stream() for _ in range(64)]
        held = rss_kib(server.process.pid)
        for n in range(200):
            with open(path, "ab") as f:
                f.write(struct.pack("<3siqc4i3s", b"BON", n, start_ms + 2, b"B",
                                    0, 0, 0, 0, b"EON"))
            time.sleep(0.005)
        told = rss_kib(server.process.pid)
        for s in streams:
            s.close()
        print(f"RSS: {before / 1024:.1f} MiB before, {held / 1024:.1f} MiB with 64 "
              f"streams, {told / 1024:.1f} MiB after 200 changes told to them "
              "(their readers not reading)")
    finally:
        server.end()
        os.truncate(path, records * 35)


if __name__ == "__main__":
    main()
