# SPDX-License-Identifier: MIT
"""Prints the medians of a writers_bench JSON report as a table.

Each variant is set against the floor (open, write, close written inline)
run the same way: the same thread count, and one shared day file or one per
thread.
"""
import json
import re
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    medians = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        name = run["run_name"]
        medians[name] = run

    def floor_for(name):
        variant = name.split("/", 1)[0]
        if variant in ("BM_Ofstream", "BM_Stdio"):
            return "BM_Floor/one_file/real_time"
        return "BM_Floor/" + name.split("/", 1)[1]

    def order(name):
        variant, _, rest = name.partition("/")
        threads = int(rest.rsplit("threads:", 1)[1]) if "threads:" in rest else 1
        kinds = ["BM_Floor", "BM_Daymark", "BM_Dayseal", "BM_Ofstream",
                 "BM_Stdio"]
        return ("file_per_thread" in rest, threads, kinds.index(variant))

    print(f"{'variant':<44} {'ns/call':>9} {'calls/s':>11} {'vs floor':>9} "
          f"{'allocs/call':>12}")
    for name in sorted(medians, key=order):
        run = medians[name]
        floor = medians.get(floor_for(name))
        # real time per call over all threads: the throughput's inverse
        ns = 1e9 / run["items_per_second"]
        ratio = (floor["items_per_second"] / run["items_per_second"]
                 if floor else float("nan"))
        label = re.sub(r"^BM_|/real_time", "", name)
        print(f"{label:<44} {ns:>9.0f} {run['items_per_second']:>11.0f} "
              f"{ratio:>9.3f} {run.get('allocs_per_call', 0):>12.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
