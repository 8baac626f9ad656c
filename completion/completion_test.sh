#!/usr/bin/env bash
# Checks the bash completion of bbsdata against the program's own help, so the
# two cannot drift apart: for every command, the subcommands and the options
# it offers are exactly those the help lists (plus the global options after a
# subcommand), and an option whose help names its values as a|b offers those.
#   completion_test.sh BBSDATA COMPLETION_FILE
set -uo pipefail
bbsdata=$1
source "$2"
failures=0

# The completion's words for a command line whose last word is being typed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _bbsdata
  printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' '
}
# A section of a command's help ("Subcommands", "Options"): its entries' first words.
section() {
  local path=$1 name=$2
  # shellcheck disable=SC2086
  $bbsdata ${path#bbsdata} --help | sed -n "/^$name:/,/^\$/p" | sed -n 's/^  \([^ ]\)/\1/p' |
    awk '{print $1}' | tr ',' '\n' | grep -v '^-h$' | sort -u
}
expect() {
  local what=$1 got=$2 want=$3
  if [[ $got != "$want" ]]; then
    echo "FAIL: $what: completion offers [$got], the help says [$want]"
    failures=$((failures + 1))
  fi
}
words() { sort -u | tr '\n' ' '; }

# The global options, which every subcommand takes too.
globals=$(section bbsdata Options | grep '^--' | grep -v -e '^--help$' -e '^--version$')

paths=(bbsdata)
for ((p = 0; p < ${#paths[@]}; p++)); do
  path=${paths[p]}
  read -ra line <<<"$path"
  subs=$(section "$path" Subcommands)
  if [[ -n $subs ]]; then
    expect "$path subcommands" "$(complete_words "${line[@]}" "")" "$(words <<<"$subs")"
    for s in $subs; do paths+=("$path $s"); done
  fi
  options=$(section "$path" Options | grep '^--')
  if [[ $path != bbsdata ]]; then options+=$'\n'$globals; fi
  expect "$path options" "$(complete_words "${line[@]}" -)" "$(words <<<"$options")"
  # Options that name their values, as --color always|never|auto.
  while read -r option values; do
    [[ -n $option ]] || continue
    expect "$path $option values" "$(complete_words "${line[@]}" "$option" "")" \
      "$(tr '|' '\n' <<<"$values" | words)"
  done < <($bbsdata ${path#bbsdata} --help |
           sed -n 's/^  \(--[a-z-]*\) \([A-Za-z]*|[A-Za-z|]*\)\( .*\)\{0,1\}$/\1 \2/p')
  # Both of those are offered so, or the help no longer names them.
  if [[ $path == "bbsdata preview" ]]; then
    $bbsdata preview --help | grep -q -- '--color always|never|auto' ||
      { echo "FAIL: preview --help names no values of --color"; failures=$((failures + 1)); }
  fi
done
[[ " ${paths[*]} " == *" bbsdata headers find "* ]] || {
  echo "FAIL: the help's command tree was not read: ${paths[*]}"
  failures=$((failures + 1))
}

# The value of an option is not taken for a subcommand.
expect "bbsdata --system index" "$(complete_words bbsdata --system index "")" \
  "$(section bbsdata Subcommands | words)"
# copy and preview take file names.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/ONLINE.TXT"
expect "bbsdata preview FILE" "$(complete_words bbsdata preview "$dir/ON")" "$dir/ONLINE.TXT "

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "completion: ${#paths[@]} commands agree with the help"
