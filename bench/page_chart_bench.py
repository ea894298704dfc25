#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The two chart libraries Debian packages, side by side in headless
Chromium, drawing what daycat serve's page draws at its largest: a stacked
chart of the five kinds' counts over BUCKETS buckets. dygraphs
(libjs-dygraphs, a stacked step chart, as the page draws it) against
Chart.js (libjs-chart.js, a stacked bar chart on a linear axis, no
animation). Each draw is timed from the call that makes the chart to the
second animation frame after it, so both have painted; a warm-up draw
first, then RUNS draws each, alternating, in a fresh chart each time.
Prints the median and spread in milliseconds.

    bench/page_chart_bench.py [--buckets 10000] [--runs 15]
"""
import argparse
import json
import os
import shutil
import statistics
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

LIBRARIES = {
    "dygraphs": "/usr/share/javascript/dygraphs/dygraph.min.js",
    "chart.js": "/usr/share/javascript/chart.js/chart.min.js",
}

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8">
<script src="dygraphs.js"></script><script src="chart.js"></script>
</head><body><div id="box"></div></body></html>"""

# Run in the page: draws one chart of `buckets` buckets with one library and
# answers the milliseconds it took, painted.
DRAW = """
const [library, buckets, done] = arguments;
const colours = ['#4c72b0', '#55a868', '#ccb974', '#8172b2', '#937860'];
const box = document.getElementById('box');
box.replaceChildren();
const t0 = Date.parse('2026-12-22T00:00:00Z');
const counts = (i, k) => (i * 7 + k * 13) % 11;
const start = performance.now();
if (library === 'dygraphs') {
  const div = document.createElement('div');
  div.style.width = '1200px';
  div.style.height = '300px';
  box.appendChild(div);
  const rows = [];
  for (let i = 0; i < buckets; i++) {
    rows.push([new Date(t0 + i * 1000), counts(i, 0), counts(i, 1), counts(i, 2),
               counts(i, 3), counts(i, 4)]);
  }
  new Dygraph(div, rows, {labels: ['t', 'A', 'B', 'M', 'T', 'X'], colors: colours,
    stackedGraph: true, stepPlot: true, fillGraph: true, labelsUTC: true,
    legend: 'never'});
} else {
  const canvas = document.createElement('canvas');
  canvas.width = 1200;
  canvas.height = 300;
  box.appendChild(canvas);
  const xs = [];
  for (let i = 0; i < buckets; i++) xs.push(t0 + i * 1000);
  const datasets = ['A', 'B', 'M', 'T', 'X'].map((k, j) => ({
    label: k, backgroundColor: colours[j], borderWidth: 0,
    data: xs.map((x, i) => ({x, y: counts(i, j)}))}));
  new Chart(canvas, {type: 'bar', data: {datasets},
    options: {animation: false, responsive: false, parsing: false,
      normalized: true,
      scales: {x: {type: 'linear', stacked: true, ticks: {maxTicksLimit: 12}},
               y: {stacked: true}},
      plugins: {legend: {display: false}, tooltip: {enabled: false}}}});
}
requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--buckets", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="page_chart_bench")
    try:
        for name, path in LIBRARIES.items():
            shutil.copy(path, os.path.join(folder, name.replace(".js", "") + ".js"))
        with open(os.path.join(folder, "index.html"), "w") as page:
            page.write(PAGE)
        options = Options()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1280,800"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                  options=options)
        try:
            driver.set_script_timeout(120)
            driver.get("file://" + os.path.join(folder, "index.html"))
            times = {name: [] for name in LIBRARIES}
            for run in range(args.runs + 1):
                for name in LIBRARIES:
                    ms = driver.execute_async_script(DRAW, name, args.buckets)
                    if run > 0:
                        times[name].append(ms)
        finally:
            driver.quit()
    finally:
        shutil.rmtree(folder)
    result = {}
    for name, values in times.items():
        q = statistics.quantiles(values, n=4)
        result[name] = {"median_ms": round(statistics.median(values), 1),
                        "quartiles_ms": [round(q[0], 1), round(q[2], 1)]}
        print("%-9s %6d buckets: median %7.1f ms (quartiles %.1f to %.1f), %d draws"
              % (name, args.buckets, statistics.median(values), q[0], q[2], len(values)))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
