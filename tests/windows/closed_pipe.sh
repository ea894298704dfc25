#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# daycat.exe writing into a reader that stops after two lines ends as daycat
# does on Linux: quietly, with status 0.
#   closed_pipe.sh EMULATOR DAYCAT SCRATCH_DIR
set -u
emulator=$1 daycat=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
# By a relative name: a Windows program may take a leading "/" for an option.
file=many.txt
# One mark record, doubled until its text is far more than a pipe holds.
printf 'BON\x01\x00\x00\x00\x00\xe4\x0b\x54\x02\x00\x00\x00A' >"$file"
printf '\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00\x05\x00\x00\x00EON' >>"$file"
for _ in $(seq 16); do cat "$file" "$file" >"$file.2" && mv "$file.2" "$file"; done
"$emulator" "$daycat" --csv "$file" 2>stderr | head -2 >/dev/null
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] || [ -s stderr ]; then
  echo "daycat ended with status $status into a closed pipe, saying:"
  cat stderr
  exit 1
fi
