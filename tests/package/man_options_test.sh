#!/usr/bin/env bash
# The manual page of each program names exactly the long options its --help names, and
# tarnlink-cli's page describes exactly the commands its --help lists. A new option added to a
# program without its page (or a page keeping an option that is gone) fails here.
#   man_options_test.sh MAN-DIR PROGRAM...
set -uo pipefail
man_dir=$1
shift

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The page's text with roff's escaped minus signs and font changes taken out.
page_text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

long_options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

# Compares two sorted lists; prints what only one side names.
compare() {
  local what=$1 help_list=$2 page_list=$3
  local only_help only_page
  only_help=$(comm -23 <(echo "$help_list") <(echo "$page_list") | tr '\n' ' ')
  only_page=$(comm -13 <(echo "$help_list") <(echo "$page_list") | tr '\n' ' ')
  [ -z "${only_help// /}" ] || fail "$what: in --help but not in the manual page: $only_help"
  [ -z "${only_page// /}" ] || fail "$what: in the manual page but not in --help: $only_page"
}

[ $# -gt 0 ] || fail "no program given"
for program in "$@"; do
  name=$(basename "$program")
  page=$man_dir/$name.1
  if [ ! -f "$page" ]; then
    fail "$name has no manual page $page"
    continue
  fi
  if ! help=$("$program" --help); then
    fail "$name --help failed"
    continue
  fi
  help_options=$(long_options <<<"$help")
  [ -n "$help_options" ] || fail "$name --help names no option"
  compare "$name options" "$help_options" "$(page_text "$page" | long_options)"

  if [ "$name" = tarnlink-cli ]; then
    # Commands: the indented words of the help's Commands section; the page's .TP items under
    # .SH COMMANDS.
    help_commands=$(awk '/^Commands:/ {on = 1; next} on && /^$/ {exit} on && /^  [a-z]/ {print $1}' <<<"$help" |
      sort -u)
    page_commands=$(page_text "$page" |
      awk '/^\.SH/ {on = ($2 == "COMMANDS"); next} on && prev == ".TP" {print $2} {prev = $1}' | sort -u)
    [ -n "$help_commands" ] || fail "$name --help lists no command"
    compare "$name commands" "$help_commands" "$page_commands"
  fi
done

if ((failures)); then
  echo "$failures mismatch(es) between --help and the manual pages"
  exit 1
fi
echo "manual pages follow --help: $*"
