# SPDX-License-Identifier: MIT
"""daycat serve against the real server on 127.0.0.1: every endpoint, the
checks each request passes, the limits, and records pushed as they are
written."""
import datetime
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import time
import urllib.parse

import pytest

from conftest import closing_bytes, mark_bytes

DAYCAT = os.environ.get("DAYCAT")
pytestmark = pytest.mark.skipif(not DAYCAT, reason="daycat is not built")
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")

DAY_23 = 1797984000000  # 2026-12-23T00:00 on the stored clock
HEADERS = {
    "content-security-policy": "default-src 'none'; script-src 'self'; "
    "style-src 'self'; connect-src 'self'; img-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'",
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
    "cache-control": "no-store",
}


class Server:
    """daycat serve ARGS, its URL read from what it prints, ended by its
    PID."""

    def __init__(self, args, cwd=None):
        self.process = subprocess.Popen(
            [DAYCAT, "serve", "--listen", "127.0.0.1:0"] + args, cwd=cwd,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        self.url = self.process.stdout.readline().decode().strip() if ready else ""
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/(\?token=[\w.~%-]+)?",
                             self.url)
        if not match:
            self.process.kill()
            self.process.wait()
            pytest.fail(f"daycat serve printed no URL: {self.url!r}")
        self.port = int(match.group(1))
        self.host = f"127.0.0.1:{self.port}"

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        assert self.process.wait(timeout=20) == 0
        self.process.stdout.close()
        self.process.stderr.close()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=20)

    def raw(self, data):
        """The status, headers and body of the answer to `data`."""
        with self.connect() as s:
            s.sendall(data)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return int(lines[0].split()[1]), headers, body

    def get(self, target, method="GET", host=None, extra=()):
        lines = [f"{method} {target} HTTP/1.1",
                 f"Host: {self.host if host is None else host}", "Connection: close"]
        lines += list(extra)
        return self.raw(("\r\n".join(lines) + "\r\n\r\n").encode())

    def json(self, target):
        status, headers, body = self.get(target)
        assert status == 200, body
        assert headers["content-type"] == "application/json"
        return json.loads(body)


def query(path, **params):
    return path + "?" + urllib.parse.urlencode(params)


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    """Two hosts: h1 with the damaged fixture and a day of its own, h2 with
    the same day; a file that is no day file beside them."""
    root = tmp_path_factory.mktemp("serve")
    for host in ("h1", "h2"):
        (root / host).mkdir()
    # As a day file written long ago: its incomplete end is no record in flight.
    shutil.copy2(os.path.join(FIXTURES, "damaged.txt"), root / "h1" / "261222.txt")
    day = b"".join(mark_bytes(n, DAY_23 + n * 1000, "ABMTX"[n % 5], (n, -n, 2 * n, 7))
                   for n in range(1, 40))
    day += closing_bytes((1, 2, 3, 4, 5), DAY_23 + 50000)
    (root / "h1" / "261223.txt").write_bytes(day)
    (root / "h2" / "261223.txt").write_bytes(
        mark_bytes(1, DAY_23 + 500, "A", (3, 4, 5, 6)) + b"junk"
        + mark_bytes(2, DAY_23 + 90000, "B"))
    (root / "h1" / "notes.txt").write_bytes(b"SECRET")
    (root / "secret.txt").write_bytes(b"SECRET")
    return root


@pytest.fixture(scope="module")
def server(tree):
    running = Server([str(tree / "h*")])
    yield running
    running.end()


def daycat_csv(*args):
    return subprocess.run([DAYCAT, "--csv"] + list(args), capture_output=True,
                          check=False).stdout


def test_info_names_hosts_days_and_the_last_record(server):
    info = server.json("/api/info")
    assert info["hosts"] == ["h1", "h2"]
    assert [d["day"] for d in info["days"]] == ["2026-12-22", "2026-12-23"]
    assert info["days"][1]["first_ms"] == DAY_23
    assert info["files"] == 3
    assert info["last_record_ms"] == DAY_23 + 90000
    assert info["clock"] and isinstance(info["now_ms"], int)


def test_stats_are_the_records_of_the_range(server, tree):
    since, until = DAY_23, DAY_23 + 60000
    stats = server.json(query("/api/stats", since=since, until=until, buckets=6))
    assert stats["every_ms"] == 10000
    rows = [line.split(",") for line in
            daycat_csv("--since", "2026-12-23", "--until", "2026-12-23T00:01",
                       str(tree / "h1"), str(tree / "h2")).decode().splitlines()[1:]]
    marks = [r for r in rows if r[2] == "mark"]
    assert stats["totals"]["marks"] == len(marks)
    assert stats["totals"]["closings"] == sum(r[2] == "closing" for r in rows)
    assert sum(m["count"] for m in stats["marks"]) == len(marks)
    # Each bucket holds the marks of its ten seconds, per host and kind.
    for m in stats["marks"]:
        inside = [r for r in marks if r[7] == m["kind"]
                  and m["bucket_ms"] <= int(r[5]) < m["bucket_ms"] + 10000
                  and f"/{m['host']}/" in r[0]]
        assert m["count"] == len(inside)
        assert m["max_value1"] == max(int(r[8]) for r in inside)
        assert m["mean_value3"] == pytest.approx(
            sum(int(r[10]) for r in inside) / len(inside))
    assert stats["totals"]["by_host"]["h2"]["marks"] == 1
    # The one computation of aggregates: what daycat --stats shows.
    shown = [line.split(",") for line in subprocess.run(
        [DAYCAT, "--stats", "--every", "10s", "--csv", "--since", "2026-12-23",
         "--until", "2026-12-23T00:01", "--record", "mark", str(tree / "h*")],
        capture_output=True, check=True).stdout.decode().splitlines()[1:]]
    assert sorted((m["host"], m["bucket_ms"], m["kind"], m["count"], m["min_value2"],
                   m["max_value4"], m["mean_value1"]) for m in stats["marks"]) == sorted(
        (r[0], int(r[1]), r[4], int(r[5]), int(r[12]), int(r[19]), int(r[6]) / int(r[5]))
        for r in shown if r[3] == "mark")
    assert stats["closings"] == [{"time_ms": DAY_23 + 50000, "host": "h1",
                                  "value1": 1, "value2": 2, "value3": 3,
                                  "value4": 4, "value5": 5}]
    # h1's last bytes follow a record of the year -1, with none after;
    # h2's junk lies between two records, one of them in the range.
    assert [(d["host"], d["file"], d["offset"], d["length"], d["time_before_ms"],
             d["time_after_ms"]) for d in stats["damage"]] == [
        ("h1", "261222.txt", 275, 20, -62167219200001, None),
        ("h2", "261223.txt", 35, 4, DAY_23 + 500, DAY_23 + 90000)]
    assert stats["last_record_ms"] == DAY_23 + 50000


def test_damage_is_kept_by_the_span_around_it(server):
    """A run counts where the span from the record before it to the record
    after it overlaps the range; the file's ends are unbounded, and a span
    whose times go back is the one between them."""
    day_22 = DAY_23 - 86400000
    cases = [  # (since, until, offsets of h1's damage kept)
        # 35 lies between 00:00.000 and 00:00.250, 111 between 00:00.250
        # and 02:00 (past a record with no time), 176 between 02:00 and a
        # time in the year -1, 275 after that, at the end.
        (day_22, day_22 + 1, [35, 176, 275]),
        (day_22 + 1000, day_22 + 7200000, [111, 176, 275]),
        (day_22 + 7200000, day_22 + 7200001, [111, 176, 275]),
        (-2 ** 52, -2 ** 52 + 1, []),
        (day_22 + 7200001, DAY_23, [275]),
    ]
    for since, until, offsets in cases:
        stats = server.json(query("/api/stats", since=since, until=until,
                                  buckets=10, hosts="h1"))
        assert [d["offset"] for d in stats["damage"]] == offsets, (since, until)
        assert stats["totals"]["damage_runs"] == len(offsets)
    last = stats["damage"][-1]
    assert last["incomplete"] and last["time_after_ms"] is None


def iso(time_ms):
    """A time as daycat reads it on the command line."""
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=time_ms)
            ).isoformat(timespec="milliseconds")


@pytest.mark.parametrize("since,until,hosts", [
    (0, 253402300799999, None),
    (DAY_23, DAY_23 + 20000, None),
    (DAY_23 - 86400000, DAY_23, "h1"),
    (DAY_23, DAY_23 + 86400000, "h2"),
    (1, 2, None),
])
def test_csv_is_what_daycat_csv_shows(server, tree, since, until, hosts):
    params = {"since": since, "until": until}
    if hosts:
        params["hosts"] = hosts
    status, headers, body = server.get(query("/api/csv", **params))
    assert status == 200
    assert headers["content-type"] == "text/csv; charset=utf-8"
    assert headers["content-disposition"] == (
        f'attachment; filename="daycat-{since}-{until}.csv"')
    files = [str(tree / h / "261222.txt") for h in ("h1",)] + [
        str(tree / h / "261223.txt") for h in ("h1", "h2")]
    files = [f for f in files if not hosts or f"/{hosts}/" in f]
    expected = daycat_csv("--since", iso(since), "--until", iso(until), *files)
    assert body == expected


def test_entries_are_the_last_of_the_range_as_csv_shows_them(server, tree):
    entries = server.json(query("/api/entries", since=DAY_23, until=DAY_23 + 86400000,
                                limit=5))
    lines = daycat_csv("--since", "2026-12-23", "--until", "2026-12-24",
                       str(tree / "h1"), str(tree / "h2")).decode().splitlines()
    assert entries["columns"] == lines[0].split(",")
    assert entries["rows"] == [line.split(",") for line in lines[-5:]]


def test_every_answer_carries_the_safety_headers(server):
    for target in ["/", "/app.js", "/api/info", "/nowhere",
                   query("/api/stats", since=0, until=1, buckets=1),
                   query("/api/entries", since=0, until=1, limit=1),
                   query("/api/csv", since=0, until=1),
                   "/api/stats?since=x"]:
        for method in ("GET", "HEAD", "POST"):
            status, headers, body = server.get(target, method=method)
            for name, value in HEADERS.items():
                assert headers.get(name) == value, (target, method, name)
            if method == "HEAD":
                assert body == b""
                _, _, got = server.get(target)
                # A download's length is known once it is written.
                if "content-length" in headers:
                    assert int(headers["content-length"]) == len(got)


@pytest.mark.parametrize("target,method,extra,status", [
    ("/api/info", "POST", (), 405),
    ("/api/info", "DELETE", (), 405),
    ("/api/info", "OPTIONS", (), 405),
    ("/api/info", "GET", ("Origin: http://evil.example",), 403),
    ("/api/info", "GET", ("Origin: null",), 403),
    ("/api/info", "GET", ("Origin: https://127.0.0.1:{port}",), 403),
    ("/api/info", "GET", ("Origin: http://127.0.0.1:{port}",), 200),
    ("/api/info", "GET", ("Origin: http://localhost:{port}",), 200),
    ("/api/info?x=1", "GET", (), 400),
    ("/api/stats?until=2&buckets=1", "GET", (), 400),
    ("/api/stats?since=2&until=2&buckets=1", "GET", (), 400),
    ("/api/stats?since=0&until=2&buckets=0", "GET", (), 400),
    ("/api/stats?since=0&until=2&buckets=2001", "GET", (), 400),
    ("/api/stats?since=0&until=2&buckets=2000", "GET", (), 200),
    ("/api/stats?since=0x1&until=2&buckets=1", "GET", (), 400),
    ("/api/stats?since=1e3&until=2e3&buckets=1", "GET", (), 400),
    ("/api/stats?since=0&since=1&until=2&buckets=1", "GET", (), 400),
    ("/api/stats?since=0&until=99999999999999999999&buckets=1", "GET", (), 400),
    ("/api/stats?since=0&until=2&buckets=1&hosts=", "GET", (), 400),
    ("/api/stats?since=0&until=2&buckets=1&hosts=h1,,h2", "GET", (), 400),
    ("/api/entries?since=0&until=2&limit=1001", "GET", (), 400),
    ("/api/csv?since=0&until=%zz", "GET", (), 400),
    ("/api/events?x=1", "GET", (), 400),
    ("/app.js?x=1", "GET", (), 400),
    ("/api/info?token=", "GET", (), 200),
])
def test_requests_refused(server, target, method, extra, status):
    extra = [h.format(port=server.port) for h in extra]
    got, headers, body = server.get(target, method=method, extra=extra)
    assert got == status, body
    if status != 200:
        assert "error" in json.loads(body)
    if status == 405:
        assert headers["allow"] == "GET, HEAD"


@pytest.mark.parametrize("host", [
    "evil.example:{port}", "127.0.0.1", "127.0.0.1:1", "localhost",
    "localhost.evil.example:{port}", "[::1]:{port}", "127.0.0.1:{port}.",
])
def test_a_host_that_is_not_this_server_is_misdirected(server, host):
    status, _, _ = server.get("/api/info", host=host.format(port=server.port))
    assert status == 421


def test_two_hosts_headers_are_refused(server):
    status, _, _ = server.get("/api/info", extra=["Host: evil.example"])
    assert status == 400
    status, _, _ = server.get("/api/info", host="")
    assert status in (400, 421)


@pytest.mark.parametrize("target", [
    "/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc%2fpasswd",
    "/..\\..\\secret.txt", "/secret.txt", "/h1/notes.txt", "/h1/261223.txt",
    "/C:/Windows/win.ini", "/C:secret.txt", "/app.js::$DATA", "/NUL", "/nul.txt",
    "/app.js.", "/app.js%00", "/api/../secret.txt", "//secret.txt",
    "/%5c..%5csecret.txt", "/api/info/../../secret.txt",
])
def test_no_path_opens_a_file(server, target):
    status, _, body = server.get(target)
    assert status in (400, 404), target
    assert b"SECRET" not in body and b"root:" not in body


@pytest.mark.parametrize("request_bytes", [
    b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\nHost: {host}\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: {host}\r\nX-Pad: " + b"a" * 9000 + b"\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: {host}\r\n" + b"X-Pad: a\r\n" * 1200 + b"\r\n",
])
def test_oversize_requests_are_refused(server, request_bytes):
    status, _, _ = server.raw(request_bytes.replace(b"{host}", server.host.encode()))
    assert status == 431


def test_a_request_with_a_body_is_refused(server):
    status, _, _ = server.raw(
        f"GET /api/info HTTP/1.1\r\nHost: {server.host}\r\nContent-Length: 5\r\n\r\nhello".encode())
    assert status == 413


def test_the_token_is_asked_of_every_request(tree):
    token = "s3cret-token"
    guarded = Server(["--token", token, str(tree / "h1")])
    try:
        assert guarded.url.endswith("/?token=" + token)
        for target, extra, status in [
            ("/api/info", (), 401),
            ("/", (), 401),
            ("/api/events", (), 401),
            ("/api/info?token=wrong", (), 401),
            ("/api/info?token=s3cret-toke", (), 401),
            ("/api/info?token=s3cret-token-", (), 401),
            ("/api/info", ("Authorization: Bearer wrong",), 401),
            ("/api/info", ("Authorization: Basic czNjcmV0LXRva2Vu",), 401),
            ("/api/info?token=" + token, (), 200),
            ("/?token=" + token, (), 200),
            ("/api/info", ("Authorization: Bearer " + token,), 200),
        ]:
            got, headers, _ = guarded.get(target, extra=extra)
            assert got == status, (target, extra)
            if got == 401:
                assert headers["www-authenticate"] == "Bearer"
        with guarded.connect() as s:
            s.sendall(f"GET /api/events?token={token} HTTP/1.1\r\nHost: "
                      f"{guarded.host}\r\n\r\n".encode())
            assert b"text/event-stream" in read_until(s, b"retry: 1000")
    finally:
        guarded.end()


@pytest.mark.parametrize("token", ["a+b&c=d", "50%25 off", "caf\u00e9#1"])
def test_the_url_printed_carries_any_token_given(tree, token):
    guarded = Server(["--token", token, str(tree / "h1")])
    try:
        query = guarded.url.partition("?")[2]
        assert urllib.parse.parse_qs(query) == {"token": [token]}
        assert guarded.get("/api/info?" + query)[0] == 200
    finally:
        guarded.end()


def read_until(s, wanted, seconds=10):
    """What `s` gives until `wanted` came, within `seconds`."""
    got = b""
    deadline = time.monotonic() + seconds
    while wanted not in got:
        left = deadline - time.monotonic()
        assert left > 0, f"{wanted!r} never came: {got[-300:]!r}"
        ready, _, _ = select.select([s], [], [], left)
        if ready:
            chunk = s.recv(65536)
            assert chunk, f"closed before {wanted!r}: {got[-300:]!r}"
            got += chunk
    return got


def open_stream(server):
    s = server.connect()
    s.sendall(f"GET /api/events HTTP/1.1\r\nHost: {server.host}\r\n\r\n".encode())
    return s


def test_appended_records_and_a_new_day_file_are_pushed(tmp_path):
    (tmp_path / "261223.txt").write_bytes(mark_bytes(1, DAY_23, "A"))
    live = Server([str(tmp_path)])
    try:
        with open_stream(live) as s:
            head = read_until(s, b"retry: 1000\n\n")
            assert head.startswith(b"HTTP/1.1 200 ")
            assert b"Content-Type: text/event-stream" in head
            with open(tmp_path / "261223.txt", "ab") as f:
                f.write(mark_bytes(2, DAY_23 + 5000, "B"))
            got = read_until(s, b"\n\n", 10)
            event = got.split(b"event: change\ndata: ")[1].split(b"\n")[0]
            assert json.loads(event) == {"last_record_ms": DAY_23 + 5000,
                                         "hosts": [tmp_path.name], "days": []}
            stats = live.json(query("/api/stats", since=DAY_23,
                                    until=DAY_23 + 86400000, buckets=24))
            assert stats["totals"]["marks"] == 2
            (tmp_path / "261224.txt").write_bytes(
                mark_bytes(3, DAY_23 + 86400000, "A"))
            got = read_until(s, b'"days":["2026-12-24"]', 10)
        info = live.json("/api/info")
        assert [d["day"] for d in info["days"]] == ["2026-12-23", "2026-12-24"]
    finally:
        live.end()


def test_appends_to_a_day_file_that_is_a_link_are_pushed(tmp_path):
    """A day file of the served folder that links into another folder is
    written there, without notice to the folder served."""
    (tmp_path / "E").mkdir()
    (tmp_path / "D").mkdir()
    (tmp_path / "E" / "261223.txt").write_bytes(mark_bytes(1, DAY_23, "A"))
    (tmp_path / "D" / "261223.txt").symlink_to("../E/261223.txt")
    live = Server([str(tmp_path / "D")])
    try:
        with open_stream(live) as s:
            read_until(s, b"retry: 1000\n\n")
            with open(tmp_path / "E" / "261223.txt", "ab") as f:
                f.write(mark_bytes(2, DAY_23 + 5000, "B"))
            got = read_until(s, b"\n\n", 10)
            event = got.split(b"event: change\ndata: ")[1].split(b"\n")[0]
            assert json.loads(event)["last_record_ms"] == DAY_23 + 5000
    finally:
        live.end()


def test_a_growing_file_is_read_on_and_its_stats_stay_whole(tmp_path):
    """The kept result of a file is read on from where it ended, a record
    cut in two by the read included."""
    path = tmp_path / "261223.txt"
    path.write_bytes(mark_bytes(1, DAY_23, "A", (1, 0, 0, 0)))
    live = Server([str(tmp_path)])
    try:
        target = query("/api/stats", since=DAY_23, until=DAY_23 + 60000, buckets=60)
        assert live.json(target)["totals"]["marks"] == 1
        record = mark_bytes(2, DAY_23 + 1000, "A", (5, 0, 0, 0))
        with open(path, "ab") as f:
            f.write(record[:10])
        live.json(target)
        with open(path, "ab") as f:
            f.write(record[10:] + b"xx" + mark_bytes(3, DAY_23 + 2000, "B"))
        stats = live.json(target)
        assert stats["totals"]["marks"] == 3
        assert [(m["bucket_ms"], m["kind"], m["count"], m["max_value1"])
                for m in stats["marks"]] == [
            (DAY_23, "A", 1, 1), (DAY_23 + 1000, "A", 1, 5), (DAY_23 + 2000, "B", 1, 0)]
        assert [(d["offset"], d["length"]) for d in stats["damage"]] == [(70, 2)]
    finally:
        live.end()


def test_a_file_rewritten_in_place_is_read_again(tmp_path):
    """A file written anew under the same inode, longer than before, gives
    what a fresh server gives, not the old bytes' closings and damage."""
    path = tmp_path / "261223.txt"
    path.write_bytes(mark_bytes(1, DAY_23, "A", (1, 0, 0, 0)) + b"old!"
                     + closing_bytes((1, 2, 3, 4, 5), DAY_23 + 1000))
    inode = path.stat().st_ino
    target = query("/api/stats", since=DAY_23, until=DAY_23 + 60000, buckets=60)
    live = Server([str(tmp_path)])
    try:
        assert live.json(target)["totals"]["closings"] == 1
        with open(path, "r+b") as f:
            f.write(closing_bytes((6, 7, 8, 9, 10), DAY_23 + 2000) + b"new"
                    + mark_bytes(2, DAY_23 + 3000, "B", (4, 0, 0, 0)))
        with open(path, "ab") as f:
            f.write(mark_bytes(3, DAY_23 + 4000, "T"))
        assert path.stat().st_ino == inode
        stats = live.json(target)
    finally:
        live.end()
    fresh = Server([str(tmp_path)])
    try:
        assert stats == fresh.json(target)
    finally:
        fresh.end()
    assert [c["time_ms"] for c in stats["closings"]] == [DAY_23 + 2000]


def test_streams_are_bounded(server):
    streams = []
    try:
        for _ in range(64):
            s = open_stream(server)
            streams.append(s)
            read_until(s, b"retry: 1000")
        with open_stream(server) as refused:
            assert read_until(refused, b"too many").startswith(b"HTTP/1.1 503 ")
        streams.pop().close()
        # The place is free again once the server saw the stream go.
        deadline = time.monotonic() + 10
        while True:
            with open_stream(server) as s:
                got = read_until(s, b"\r\n\r\n")
            if got.startswith(b"HTTP/1.1 200 "):
                break
            assert time.monotonic() < deadline, "the closed stream's place stayed taken"
            time.sleep(0.05)
        assert server.get("/api/info")[0] == 200
    finally:
        for s in streams:
            s.close()


def test_a_stalled_stream_reader_is_dropped(tmp_path):
    """A reader that takes nothing is dropped once what waits for it is
    past the bound, while a reader that keeps up is told every change."""
    path = tmp_path / "261223.txt"
    path.write_bytes(b"")
    live = Server([str(tmp_path)])
    stalled = socket.socket()
    try:
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", live.port))
        stalled.sendall(f"GET /api/events HTTP/1.1\r\nHost: {live.host}\r\n\r\n".encode())
        with open_stream(live) as healthy:
            read_until(healthy, b"retry: 1000")
            healthy.setblocking(False)
            told, n = 0, 0
            deadline = time.monotonic() + 15
            # Far more than the bound holds, unless the time runs out first
            # (a reader stalled that long is dropped too).
            while told < 2000 and time.monotonic() < deadline:
                n += 1
                with open(path, "ab") as f:
                    f.write(mark_bytes(n, DAY_23 + n, "A"))
                time.sleep(0.001)
                try:
                    told += healthy.recv(1 << 20).count(b"event: change")
                except BlockingIOError:
                    pass
            assert told > 0
        # What reached it before it was dropped, then the end.
        stalled.settimeout(10)
        while stalled.recv(1 << 20):
            pass
        assert live.get("/api/info")[0] == 200
    finally:
        stalled.close()
        live.end()


def test_names_from_the_files_cannot_forge_the_answers(tmp_path):
    """A host's folder name with quotes, markup, control characters and
    bytes that are not UTF-8 stays a string of the JSON it is in."""
    name = b'h"<script>\\\x01\xff,x'
    folder = os.path.join(bytes(tmp_path), name)
    os.mkdir(folder)
    with open(os.path.join(folder, b"261223.txt"), "wb") as f:
        f.write(mark_bytes(1, DAY_23, "A") + b"junk" + mark_bytes(2, DAY_23 + 1, "B"))
    live = Server([os.fsdecode(folder)])
    try:
        shown = name.decode("utf-8", "replace")
        for target in ["/api/info", query("/api/stats", since=DAY_23,
                                          until=DAY_23 + 1000, buckets=1)]:
            status, _, body = live.get(target)
            assert status == 200
            assert b"<" not in body and b"\x01" not in body and b"\xff" not in body
            answer = json.loads(body)
            hosts = answer["hosts"] if "hosts" in answer else sorted(
                answer["totals"]["by_host"])
            assert hosts == [shown]
        entries = live.json(query("/api/entries", since=DAY_23, until=DAY_23 + 1000,
                                  limit=10))
        assert {row[0] for row in entries["rows"]} == {
            os.fsdecode(os.path.join(folder, b"261223.txt")).encode(
                "utf-8", "surrogateescape").decode("utf-8", "replace")}
    finally:
        live.end()
