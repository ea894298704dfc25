#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# daycat's bash completion driven as bash drives it: COMP_WORDS and
# COMP_CWORD set, the function called, COMPREPLY compared.
#   check_completion.sh COMPLETION_FILE
set -u
source "$1"
failed=0
expect() {  # expect "WANTED REPLY" WORD...
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _daycat
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then
    echo "completing '$*': got '$got', wanted '$want'" >&2
    failed=1
  fi
}
expect "--record" daycat --re
expect "mark closing unrecognised incomplete" daycat --record ""
expect "mark,closing" daycat --record mark,cl
expect "mark,closing mark,unrecognised mark,incomplete" daycat --record mark,
expect "closing,incomplete" daycat --record closing,in
expect "" daycat --record mark,closing,unrecognised,incomplete,
expect "A B M T X" daycat --kind ""
expect "--csv" daycat --cs
expect "local" daycat --clock lo
expect "utc" daycat --clock u
if [[ -f /usr/share/zoneinfo/Asia/Tokyo ]]; then
  expect "Asia/Tokyo" daycat --clock Asia/Tok
  expect "Asia/" daycat --clock Asi
fi
exit $failed
