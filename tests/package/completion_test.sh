#!/usr/bin/env bash
# tarnlink-cli's bash completion: its commands and options are the ones --help names, and it
# offers what each place on the command line takes (commands, options, port names with the
# serial devices present, speeds, files).
#   completion_test.sh COMPLETION-FILE TARNLINK-CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion"
complete -p tarnlink-cli >/dev/null 2>&1 || fail "sourcing $completion registers no completion for tarnlink-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two adapters present under their stable names.
mkdir -p "$work/by-id"
touch "$work/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0" "$work/by-id/usb-Prolific_PL2303-if00-port0"
_tarnlink_cli_serial_dirs=$work/by-id
mkdir -p "$work/cwd" && touch "$work/cwd/KV7LNKFW.123" "$work/cwd/KV7LNKFW.124" "$work/cwd/notes.txt"
cd "$work/cwd" || exit 1

# Completes the last word of a command line (a trailing space starts a new, empty word) and
# prints the candidates sorted, one per line.
complete_line() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _tarnlink_cli
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

expect() {
  local line=$1 want
  want=$(printf '%s\n' "${@:2}" | sed '/^$/d' | sort)
  local got
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || fail "'$line': expected [$(echo $want)], got [$(echo $got)]"
}

# Learnt from --help.
_tarnlink_cli_program=$cli
_tarnlink_cli_learn
help=$("$cli" --help)
help_commands=$(awk '/^Commands:/ {on = 1; next} on && /^$/ {exit} on && /^  [a-z]/ {print $1}' <<<"$help" | sort)
help_options=$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
[ "$(tr ' ' '\n' <<<"$_tarnlink_cli_commands" | sed '/^$/d' | sort)" = "$help_commands" ] ||
  fail "completion commands [$_tarnlink_cli_commands] differ from --help's [$(echo $help_commands)]"
[ "$(tr -s ' \n' '\n' <<<"$_tarnlink_cli_options" | sed '/^$/d' | sort -u)" = "$help_options" ] ||
  fail "completion options differ from --help's [$(echo $help_options)]"

com_names=()
for n in $(seq 19); do com_names+=("COM$n"); done

expect "tarnlink-cli " $help_commands
expect "tarnlink-cli up" update
expect "tarnlink-cli --po" --port
expect "tarnlink-cli --port " NETWORK "${com_names[@]}" \
  "$work/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0" "$work/by-id/usb-Prolific_PL2303-if00-port0"
expect "tarnlink-cli ports --map COM1" COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16 COM17 COM18 COM19
expect "tarnlink-cli ports --map COM3 $work/by-id/usb-P" "$work/by-id/usb-Prolific_PL2303-if00-port0"
expect "tarnlink-cli --js" --json
expect "tarnlink-cli --port COM1" COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16 COM17 COM18 COM19
expect "tarnlink-cli --port $work/by-id/usb-F" "$work/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"
expect "tarnlink-cli --speed 1" 19200 115200
expect "tarnlink-cli --port COM3 --speed 115200 i" identify info
expect "tarnlink-cli --address 127.1.2.3 " $help_commands
expect "tarnlink-cli --address "
expect "tarnlink-cli update KV" KV7LNKFW.123 KV7LNKFW.124
expect "tarnlink-cli backup KV" KV7LNKFW.123 KV7LNKFW.124
expect "tarnlink-cli update --backup no" notes.txt
expect "tarnlink-cli update --backup old.s19 KV" KV7LNKFW.123 KV7LNKFW.124
expect "tarnlink-cli --port NETWORK info no" notes.txt
expect "tarnlink-cli identify "
expect "tarnlink-cli erase --y" --yes

# No adapter present: the COM names alone.
_tarnlink_cli_serial_dirs=$work/missing
expect "tarnlink-cli --port " NETWORK "${com_names[@]}"

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "bash completion for tarnlink-cli follows --help"
