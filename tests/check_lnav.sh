#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lnav format daycat ships reads daycat --short: the real lnav, with
# the format installed into a home of its own, counts the records of a
# damaged file and shows their times and the damage as errors.
#   check_lnav.sh LNAV DAYCAT FORMAT_JSON FIXTURE
set -euo pipefail
lnav=$1 daycat=$2 format=$3 fixture=$4
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home "$lnav" -i "$format" >/dev/null
"$daycat" --short "$fixture" >"$home/short.log"
got=$(HOME=$home "$lnav" -n -c ';SELECT count(*), min(log_time), max(log_time), sum(log_level = "error") FROM daycat_short' "$home/short.log")
# 6 lines have a time lnav reads (lines with no time, or a year before
# 0000, continue the entry above them); 3 of them are damage.
want="6 2026-12-22 00:00:00.000 2026-12-22 02:00:00.000 3"
line=$(echo "$got" | tail -n 1 | tr -s ' ' | sed 's/^ //; s/ $//')
if [[ $line != "$want" ]]; then
  printf 'lnav read:\n%s\nwanted the last line to be:\n%s\n' "$got" "$want" >&2
  exit 1
fi
