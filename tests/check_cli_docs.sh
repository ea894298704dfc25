#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# daycat's options are described in three places besides --help: the man
# page (the reference), the bash completion and docs/daycat.md.
# Every option --help lists must be in each of them, so they cannot drift.
#   check_cli_docs.sh DAYCAT MAN_PAGE COMPLETION DOC
set -euo pipefail
daycat=$1 man=$2 completion=$3 doc=$4
missing=0
options=$("$daycat" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' |
  sed 's/^[ ,]//' | sort -u)
for option in $options; do
  case $option in -h | --help | --version) continue ;; esac
  # The man page writes each dash as \-.
  if ! grep -qF -- "${option//-/\\-}" "$man"; then
    echo "the man page does not describe $option" >&2
    missing=1
  fi
  if ! grep -qE -- "(^|[\" ])$option([\" |]|$)" "$completion"; then
    echo "the completion does not offer $option" >&2
    missing=1
  fi
  if ! grep -qF -- "$option" "$doc"; then
    echo "$doc does not name $option" >&2
    missing=1
  fi
done
[[ -n $options ]] || { echo "no options read from --help" >&2; exit 1; }
exit $missing
