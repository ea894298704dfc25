# SPDX-License-Identifier: MIT
"""daycat serve's page in a real browser (headless Chromium): it loads with
no error under the server's Content-Security-Policy, draws the sources'
counts, follows an appended record, changes with the range and the hosts,
shows damage, and puts names from the files into the page as text."""
import calendar
import os
import select
import shutil
import subprocess
import time

import pytest

from conftest import closing_bytes, mark_bytes

selenium = pytest.importorskip(
    "selenium", reason="the page's tests need python3-selenium")
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
DAYCAT = os.environ.get("DAYCAT", "")
if not (CHROMIUM and CHROMEDRIVER):
    pytest.skip("the page's tests need Chromium and its driver "
                "(chromium, chromium-driver)", allow_module_level=True)
if not DAYCAT:
    pytest.skip("the page's tests need daycat", allow_module_level=True)
if "serve" not in subprocess.run([DAYCAT, "--help"], capture_output=True,
                                 text=True).stdout:
    pytest.skip("this daycat has no serve", allow_module_level=True)

DAY_MS = 86400000
# A host named as markup: the page must show it as these characters.
ODD_HOST = 'h2<img src=x onerror="document.title=1">'
KINDS = "ABMTX"


def _stored_now_ms():
    """Now on the stored clock daycat serve reads by default (local)."""
    return calendar.timegm(time.localtime()) * 1000


def _day_name(ms):
    return time.strftime("%y%m%d.txt", time.gmtime(ms / 1000))


def _poll(what, check, seconds=10.0):
    """check() until it is true, at most `seconds`; says what never came."""
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            pytest.fail("never came: " + what)
        time.sleep(0.05)


@pytest.fixture(scope="module")
def sources(tmp_path_factory):
    """host1: yesterday's and today's day files; ODD_HOST: today's, with a
    damaged run between two marks. Today's records lie in the last minute."""
    root = tmp_path_factory.mktemp("sources")
    now = _stored_now_ms()
    today = now // DAY_MS * DAY_MS
    recent = max(today, now - 30000)
    yesterday = today - DAY_MS
    host1, host2 = root / "host1", root / ODD_HOST
    host1.mkdir()
    host2.mkdir()
    (host1 / _day_name(yesterday)).write_bytes(b"".join(
        mark_bytes(i, yesterday + 3600000 + i, "X") for i in range(7)))
    (host1 / _day_name(today)).write_bytes(b"".join(
        [mark_bytes(i, recent + i, k, (i, 0, 0, 0))
         for i, k in enumerate("AAAB")]
        + [closing_bytes((1, 2, 3, 4, 5), recent + 10)]))
    (host2 / _day_name(today)).write_bytes(
        mark_bytes(1, recent + 1, "M") + b"not a record"
        + mark_bytes(2, recent + 2, "T"))
    return {"root": root, "today": today, "yesterday": yesterday,
            "host1_today": host1 / _day_name(today), "recent": recent}


def _serve(sources, *options):
    """daycat serve on any free port of 127.0.0.1; its printed URL."""
    process = subprocess.Popen(
        [DAYCAT, "serve", "--listen", "127.0.0.1:0", *options,
         str(sources["root"] / "host1"), str(sources["root"] / ODD_HOST)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        url, seen = None, b""
        deadline = time.monotonic() + 20
        while url is None and time.monotonic() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
                for word in seen.decode(errors="replace").split():
                    if word.startswith("http://127.0.0.1:") and seen.endswith(b"\n"):
                        url = word
        if url is None:
            process.kill()
            _, err = process.communicate(timeout=10)
            pytest.fail("daycat serve printed no URL: %r %r" % (seen, err))
        yield url
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)


@pytest.fixture(scope="module")
def server(sources):
    yield from _serve(sources)


@pytest.fixture
def guarded_server(sources):
    yield from _serve(sources, "--token", "s3cret")


def _browser(width, height):
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    if width < 500:
        # A window is at least 500 px wide: a phone's screen is emulated.
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": width, "height": height, "pixelRatio": 1}})
    options.binary_location = CHROMIUM
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser is none of ours: a sanitizer's run-time preloaded into
    # the tests (sanitizer builds) must not reach it.
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "TSAN_OPTIONS")}
    return webdriver.Chrome(service=Service(CHROMEDRIVER, env=env),
                            options=options)


@pytest.fixture(scope="module")
def browser():
    driver = _browser(1280, 800)
    try:
        yield driver
    finally:
        driver.quit()


def _open(browser, url):
    browser.get(url)
    _poll("the chart and the entries",
          lambda: browser.execute_script(
              "return typeof state === 'object' && state.charts.counts !== null"
              " && document.querySelectorAll('#entries tbody tr').length > 0"))


def _chart_counts(browser):
    """The counts each kind has in the chart's data, summed over buckets."""
    return browser.execute_script("""
        const g = state.charts.counts, sums = {};
        for (let c = 1; c < g.numColumns(); c++) {
          let s = 0;
          for (let r = 0; r < g.numRows(); r++) s += g.getValue(r, c) || 0;
          sums[g.getLabels()[c]] = s;
        }
        return sums;""")


def _kinds(**counts):
    return {k: counts.get(k, 0) for k in KINDS}


def _text(browser, css):
    """The text of the first element `css` finds, read in one step (the page
    rebuilds its tables as it refetches)."""
    return browser.execute_script(
        "const e = document.querySelector(arguments[0]);"
        "return e === null ? null : e.textContent", css)


def _problems(browser):
    return [entry for entry in browser.get_log("browser")
            if entry["level"] == "SEVERE"
            or "Content Security Policy" in entry["message"]]


def test_loads_clean_and_draws_the_counts(browser, server):
    _open(browser, server)
    assert _problems(browser) == []
    # Today by default, every host: host1's A A A B, the other's M T.
    assert _chart_counts(browser) == _kinds(A=3, B=1, M=1, T=1)
    assert _text(browser, "#total-marks") == "6"
    assert _text(browser, "#total-closings") == "1"
    kinds = browser.execute_script(
        "return Array.from(document.querySelectorAll('#by-kind tbody tr'),"
        " (r) => Array.from(r.cells, (c) => c.textContent))")
    assert kinds == [["A", "3"], ["B", "1"], ["M", "1"], ["T", "1"], ["X", "0"]]
    # The table's columns are daycat's CSV header.
    header = subprocess.run([DAYCAT, "--csv", os.devnull], capture_output=True,
                            check=True).stdout.decode().strip().split(",")
    assert [th.text for th in browser.find_elements(
        By.CSS_SELECTOR, "#entries thead th")] == header


def test_a_token_in_the_url_is_sent_with_every_request(browser, guarded_server):
    assert guarded_server.endswith("?token=s3cret")
    browser.get_log("browser")  # what came before
    _open(browser, guarded_server)
    assert _chart_counts(browser) == _kinds(A=3, B=1, M=1, T=1)
    assert "token=s3cret" in browser.find_element(By.ID, "csv").get_attribute("href")
    assert _problems(browser) == []


def test_a_phone_width_needs_no_sideways_scrolling(server):
    phone = _browser(390, 844)
    try:
        _open(phone, server)
        width, page, chart = phone.execute_script(
            "return [innerWidth, document.documentElement.scrollWidth,"
            " document.querySelector('#counts canvas').getBoundingClientRect().right]")
        assert width == 390 and page <= width and chart <= width
        assert _chart_counts(phone) == _kinds(A=3, B=1, M=1, T=1)
    finally:
        phone.quit()


def test_damage_cannot_be_missed(browser, server):
    _open(browser, server)
    alert = browser.find_element(By.ID, "damage-alert")
    assert alert.is_displayed() and "1 damage run" in alert.text
    assert "bad" in browser.find_element(By.ID, "damage-card").get_attribute("class")
    marks = browser.find_elements(By.CSS_SELECTOR, "#strip .damage")
    assert len(marks) == 1 and marks[0].is_displayed()
    label = marks[0].get_attribute("aria-label")
    # The run lies after the first mark of the odd host's file: 35 bytes on.
    assert "offset 35, length 12 bytes" in label, label


def test_names_from_files_are_text(browser, server):
    _open(browser, server)
    labels = [label.text.strip() for label in
              browser.find_elements(By.CSS_SELECTOR, "#host-list label")]
    assert labels == sorted(["host1", ODD_HOST])
    assert browser.find_elements(By.CSS_SELECTOR, "img") == []
    assert browser.title == "daycat serve"


@pytest.mark.parametrize("choose, counts", [
    ("yesterday", _kinds(X=7)),
    ("yesterday's first hour and a bit, typed", _kinds(X=7)),
    ("today", _kinds(A=3, B=1, M=1, T=1)),
    ("host1 only", _kinds(A=3, B=1)),
    ("last 10 minutes", _kinds(A=3, B=1, M=1, T=1)),
])
def test_range_and_hosts_change_the_chart(browser, server, sources, choose, counts):
    _open(browser, server)
    if choose == "yesterday":
        day = time.strftime("%Y-%m-%d", time.gmtime(sources["yesterday"] / 1000))
        browser.execute_script(
            "const s = document.getElementById('day'); s.value = arguments[0];"
            "s.dispatchEvent(new Event('change'));", day)
    elif choose.endswith("typed"):
        since = time.strftime("%Y-%m-%d %H:%M:%S",
                              time.gmtime(sources["yesterday"] / 1000))
        until = time.strftime("%Y-%m-%d 01:00:01",
                              time.gmtime(sources["yesterday"] / 1000))
        for field, text in (("from", since), ("to", until)):
            box = browser.find_element(By.ID, field)
            box.clear()
            box.send_keys(text)
        browser.find_element(By.ID, "custom").click()
    elif choose == "today":
        browser.find_element(By.CSS_SELECTOR, "button[data-range=today]").click()
    elif choose == "last 10 minutes":
        browser.find_element(By.CSS_SELECTOR, "button[data-range='10m']").click()
    else:
        for box in browser.find_elements(By.CSS_SELECTOR, "#host-list input"):
            if box.get_attribute("value") != "host1":
                box.click()
    _poll("the chart of " + choose, lambda: _chart_counts(browser) == counts)


def test_dragging_zooms_and_a_double_click_goes_back(browser, server):
    _open(browser, server)
    bounds = "const b = rangeBounds(); return [state.range.mode, b.since, b.until];"
    _, since, until = browser.execute_script(bounds)
    canvas = browser.find_elements(By.CSS_SELECTOR, "#counts canvas")[-1]
    ActionChains(browser).move_to_element_with_offset(canvas, -200, 0) \
        .click_and_hold().move_by_offset(200, 0).move_by_offset(100, 0) \
        .release().perform()
    mode, low, high = _poll("the zoomed range", lambda: (
        lambda r: r if r[0] == "zoom" else None)(browser.execute_script(bounds)))
    assert since < low < high < until
    _poll("the stats of the zoomed range", lambda: browser.execute_script(
        "return state.stats.since === arguments[0]", low))
    ActionChains(browser).double_click(canvas).perform()
    _poll("today again", lambda: browser.execute_script(
        "return state.range.mode === 'today' && state.stats.since === arguments[0]",
        since))


def test_an_appended_record_shows_up(browser, server, sources):
    _open(browser, server)
    before = _chart_counts(browser)
    time_ms = max(sources["recent"], _stored_now_ms() - 1000)
    with open(sources["host1_today"], "ab") as day_file:
        day_file.write(mark_bytes(99, time_ms, "X", (7, 0, 0, 0)))
    want = dict(before, X=before["X"] + 1)
    _poll("the appended X mark", lambda: _chart_counts(browser) == want)
    # The newest entry heads the table.
    _poll("the appended mark at the top of the table", lambda: _text(
        browser, "#entries tbody tr:first-child td:nth-child(5)") == "99")


def test_a_new_day_file_joins_without_a_reload(browser, server, sources):
    _open(browser, server)
    tomorrow = sources["today"] + DAY_MS
    (sources["root"] / "host1" / _day_name(tomorrow)).write_bytes(
        mark_bytes(1, tomorrow, "A"))
    day = time.strftime("%Y-%m-%d", time.gmtime(tomorrow / 1000))
    _poll("the new day among the days to choose", lambda: day in browser.execute_script(
        "return Array.from(document.querySelectorAll('#day option'), (o) => o.value)"))
