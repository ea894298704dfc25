#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes docs/serve.png and docs/serve-phone.png from a real run: the
sample host writes today's day files of two hosts (line1, line2) through
the libraries, every few minutes of the hours before now, and a record
cut short in line2's file; daycat serve serves them, headless Chromium
opens the page (1280x800, and 390 px wide as a phone is), the sample host
writes once more while the page is open, and the pictures are taken once
the page has shown that record.

    /usr/bin/python3 docs/make_serve_screenshot.py build [OUT_DIR]
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

ENV = dict(os.environ, TZ="UTC")


def sample(build, folder, at):
    subprocess.run([os.path.join(build, "examples", "daymark-sample"), "--at",
                    str(int(at)), folder], check=True, stdout=subprocess.DEVNULL,
                   env=ENV)


def write_day(build, scratch):
    now = time.time()
    start = max(now // 86400 * 86400 + 60, now - 5 * 3600)
    folders = [os.path.join(scratch, name) for name in ("line1", "line2")]
    step = 373
    for n, at in enumerate(range(int(start), int(now) - 60, step)):
        sample(build, folders[0], at)
        if n % 3 != 1:
            sample(build, folders[1], at + 41)
        if n == 17:
            with open(os.path.join(folders[1], time.strftime(
                    "%y%m%d.txt", time.gmtime(at))), "ab") as f:
                f.write(b"BON\x07\x00")  # a record a crash cut short
    return folders


def serve(daycat, folders):
    process = subprocess.Popen([daycat, "serve", "--listen", "127.0.0.1:0"]
                               + folders, stdout=subprocess.PIPE, env=ENV)
    seen = b""
    deadline = time.monotonic() + 20
    while b"\n" not in seen and time.monotonic() < deadline:
        if select.select([process.stdout], [], [], 0.2)[0]:
            seen += os.read(process.stdout.fileno(), 4096)
    urls = [w for w in seen.decode().split() if w.startswith("http://")]
    if not urls:
        process.terminate()
        raise SystemExit("daycat serve printed no URL: %r" % seen)
    return process, urls[0]


def browser(width, height):
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--hide-scrollbars", "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    if width < 500:
        # A window is at least 500 px wide: a phone's screen is emulated.
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": width, "height": height, "pixelRatio": 1}})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                            options=options)


def wait_for(driver, script, seconds=20):
    deadline = time.monotonic() + seconds
    while not driver.execute_script(script):
        if time.monotonic() > deadline:
            raise SystemExit("the page never showed: " + script)
        time.sleep(0.1)


def main():
    build = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                          os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as scratch:
        folders = write_day(build, scratch)
        process, url = serve(os.path.join(build, "daycat", "daycat"), folders)
        try:
            for name, width, height in (("serve.png", 1280, 800),
                                        ("serve-phone.png", 390, 844)):
                driver = browser(width, height)
                try:
                    driver.get(url)
                    wait_for(driver, "return typeof state === 'object' && "
                                     "state.charts.counts !== null")
                    driver.execute_script(
                        "const f = document.getElementById('field');"
                        "f.value = '1'; f.dispatchEvent(new Event('change'));")
                    marks = driver.execute_script("return state.stats.totals.marks")
                    sample(build, folders[0], time.time())
                    wait_for(driver, "return state.stats.totals.marks > %d" % marks)
                    time.sleep(0.5)  # the chart's last frame
                    driver.save_screenshot(os.path.join(out, name))
                finally:
                    driver.quit()
        finally:
            process.terminate()
            process.wait(timeout=10)


if __name__ == "__main__":
    main()
