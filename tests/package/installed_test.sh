#!/usr/bin/env bash
# Checks the Debian package as installed: extracts it into a throwaway root and runs the programs
# from there, with the system's own libraries (no LD_LIBRARY_PATH).
#   installed_test.sh PACKAGE.deb [DIALOG-PROBE.so]
# It talks to the simulated probe on 127.0.0.0/8 only, and the dialog could turn to the loader's
# fallback address: run it where only loopback exists (scripts/package --check does).
# With DIALOG-PROBE.so (tests/package/dialog_probe.cpp) it also opens the installed dialog
# offscreen and reads its fields; without it the dialog is left out.
set -uo pipefail
deb=$(realpath "$1")
dialog_probe=${2:+$(realpath "$2")}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Says a group of checks passed when none of it failed.
section_failures=0
pass() {
  ((failures == section_failures)) && echo "ok: $*"
  section_failures=$failures
}

if ip -o link show 2>/dev/null | grep -qv ': lo:'; then
  echo "installed_test.sh: this network namespace has more than loopback; run it in a private one"
  exit 2
fi

root=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root/fs" || { echo "cannot extract $deb"; exit 1; }
fs=$root/fs
# A home of its own: nothing reads or writes the caller's settings, device map or firmware files.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config
unset XDG_DATA_HOME
mkdir -p "$XDG_CONFIG_HOME"

# --- Layout -----------------------------------------------------------------------------------
for path in usr/lib/tarnlink/tarnlink usr/lib/tarnlink/tarnlink-cli usr/bin/tarnix-sim usr/bin/tarnix-mkfw; do
  [ -f "$fs/$path" ] && [ -x "$fs/$path" ] || fail "/$path is not an executable file"
done
for name in tarnlink tarnlink-cli; do
  link=$(readlink "$fs/usr/bin/$name")
  [ "$link" = "../lib/tarnlink/$name" ] || fail "/usr/bin/$name links to '$link', not ../lib/tarnlink/$name"
done
for path in usr/share/applications/com.korvane.tarnlink.desktop usr/share/metainfo/com.korvane.tarnlink.metainfo.xml \
  usr/share/bash-completion/completions/tarnlink-cli usr/share/doc/tarnlink/copyright \
  usr/share/doc/tarnlink/changelog.gz; do
  [ -f "$fs/$path" ] || fail "/$path is missing"
done
for page in tarnlink tarnlink-cli tarnix-sim tarnix-mkfw; do
  gzip -t "$fs/usr/share/man/man1/$page.1.gz" 2>/dev/null || fail "manual page $page.1.gz missing or not gzip"
done
for size in 16 22 24 32 48 64; do
  icon=$fs/usr/share/icons/hicolor/${size}x${size}/apps/tarnlink.png
  [ "$(file -b "$icon" 2>/dev/null | grep -o "$size x $size")" = "$size x $size" ] ||
    fail "icon ${size}x${size} missing or of another size: $(file -b "$icon" 2>&1)"
done
desktop-file-validate "$fs/usr/share/applications/com.korvane.tarnlink.desktop" || fail "desktop entry does not validate"
appstreamcli validate-tree --no-net --pedantic "$fs" >/dev/null || fail "AppStream metainfo does not validate"
# The menu entry starts the installed dialog and shows the installed icon.
exec_program=$(sed -n "s/^Exec=\([^ ]*\).*/\1/p" "$fs/usr/share/applications/com.korvane.tarnlink.desktop")
[ "$exec_program" = tarnlink ] && [ -x "$fs/usr/bin/$exec_program" ] ||
  fail "the desktop entry starts '$exec_program', not the installed /usr/bin/tarnlink"
icon=$(sed -n "s/^Icon=//p" "$fs/usr/share/applications/com.korvane.tarnlink.desktop")
[ -f "$fs/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the desktop entry's icon '$icon' is not installed"
pass "layout"

# --- Control fields ---------------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks the Qt 6 Widgets runtime: $depends"
grep -q -- '-dev' <<<"$depends" && fail "Depends names a development package: $depends"
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$fs/usr/share/doc/tarnlink/changelog.gz" | sed -n '1s/^tarnlink (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "changelog's newest entry is $changelog_version, the package $version"
grep -q "<release version=\"$version\"" "$fs/usr/share/metainfo/com.korvane.tarnlink.metainfo.xml" ||
  fail "metainfo names no release $version"
for page in tarnlink tarnlink-cli tarnix-sim tarnix-mkfw; do
  zcat "$fs/usr/share/man/man1/$page.1.gz" 2>/dev/null | head -1 | grep -q "\"Tarnlink $version\"" ||
    fail "manual page $page.1 does not name Tarnlink $version"
done
pass "control fields (Version $version; Depends $depends)"

# --- tarnlink-cli --version ---------------------------------------------------------------------
cli=$fs/usr/bin/tarnlink-cli
got=$("$cli" --version)
[ "$got" = "tarnlink-cli $version" ] || fail "tarnlink-cli --version says '$got', the package is $version"
pass "tarnlink-cli --version: $got"

# --- The simulated probe, and the command-line tool against it ----------------------------------
# A firmware file beside the installed programs, reached through the links in /usr/bin.
"$fs/usr/bin/tarnix-mkfw" --version 123 --dir "$fs/usr/lib/tarnlink" >/dev/null || fail "tarnix-mkfw failed"
probe=127.0.0.61
"$fs/usr/bin/tarnix-sim" --udp "$probe" --serial 4B7C2D19 --verbose >"$root/sim.out" 2>"$root/sim.err" &
sim_pid=$!
for _ in $(seq 50); do
  grep -q '^udp ' "$root/sim.out" 2>/dev/null && break
  sleep 0.1
done
grep -q "^udp $probe:2001\$" "$root/sim.out" || fail "tarnix-sim does not serve $probe: $(cat "$root/sim.out" "$root/sim.err")"

# --- The dialog, offscreen, from its installed path -----------------------------------------------
if [ -n "$dialog_probe" ]; then
  # Stored settings point at the live probe: a dialog that connected on its own would show the
  # serial number, and the probe would log the requests.
  mkdir -p "$XDG_CONFIG_HOME/Korvane"
  printf '[Setup%%20Revuda-DUZ]\nTarnIP=%s\n' "$probe" >"$XDG_CONFIG_HOME/Korvane/Tarnlink.conf"
  QT_QPA_PLATFORM=offscreen LD_PRELOAD=$dialog_probe timeout 30 "$fs/usr/bin/tarnlink" >"$root/dialog.out" 2>"$root/dialog.err"
  status=$?
  [ "$status" = 0 ] || fail "the dialog ended with status $status: $(cat "$root/dialog.err")"
  grep -qx 'newest 1.23' "$root/dialog.out" ||
    fail "the dialog does not show KV7LNKFW.123 beside it as Newest Version: $(cat "$root/dialog.out")"
  grep -q "^serial .*4B7C2D19" "$root/dialog.out" && fail "the dialog identified the probe without Connect: $(cat "$root/dialog.out")"
  [ -s "$root/sim.err" ] && fail "the probe was asked something while the dialog only opened: $(cat "$root/sim.err")"
  pass "dialog from /usr/bin/tarnlink: $(tr '\n' ';' <"$root/dialog.out")"
fi

got=$("$cli" identify --port NETWORK --address "$probe" 2>"$root/cli.err")
status=$?
[ "$status" = 0 ] || fail "tarnlink-cli identify ended with status $status: $(cat "$root/cli.err")"
grep -qx 'SN: 4B7C2D19' <<<"$got" || fail "tarnlink-cli identify did not report the probe's serial number: $got"
grep -qx 'Newest Version: 1.23' <<<"$got" || fail "tarnlink-cli does not find KV7LNKFW.123 beside it: $got"
[ -s "$root/sim.err" ] || fail "the probe logged no request from tarnlink-cli identify"
pass "tarnlink-cli identify against tarnix-sim: $(tr '\n' ';' <<<"$got")"

# --- A newer firmware file in the per-user folder, where an operator without root puts it ----------
user_firmware=$HOME/.local/share/tarnlink/firmware
mkdir -p "$user_firmware"
"$fs/usr/bin/tarnix-mkfw" --version 124 --dir "$user_firmware" >/dev/null || fail "tarnix-mkfw failed"
if [ -n "$dialog_probe" ]; then
  QT_QPA_PLATFORM=offscreen LD_PRELOAD=$dialog_probe timeout 30 "$fs/usr/bin/tarnlink" >"$root/dialog.out" 2>"$root/dialog.err"
  status=$?
  [ "$status" = 0 ] || fail "the dialog ended with status $status: $(cat "$root/dialog.err")"
  grep -qx 'newest 1.24' "$root/dialog.out" ||
    fail "the dialog does not show KV7LNKFW.124 in $user_firmware as Newest Version: $(cat "$root/dialog.out")"
fi
got=$("$cli" identify --port NETWORK --address "$probe" 2>"$root/cli.err")
status=$?
[ "$status" = 0 ] || fail "tarnlink-cli identify ended with status $status: $(cat "$root/cli.err")"
grep -qx 'Newest Version: 1.24' <<<"$got" || fail "tarnlink-cli does not find KV7LNKFW.124 in $user_firmware: $got"
grep -qx "Newest File: $user_firmware/KV7LNKFW.124" <<<"$got" ||
  fail "tarnlink-cli identify does not say the newest file lies in $user_firmware: $got"
pass "the per-user folder $user_firmware: dialog and tarnlink-cli find KV7LNKFW.124"

# --- XDG_DATA_HOME names the per-user folder's parent when it is set ----------------------------
# A newer file there than anywhere else: found only when the installed programs follow it.
export XDG_DATA_HOME="$root/data home"
xdg_firmware=$XDG_DATA_HOME/tarnlink/firmware
mkdir -p "$xdg_firmware"
"$fs/usr/bin/tarnix-mkfw" --version 125 --dir "$xdg_firmware" >/dev/null || fail "tarnix-mkfw failed"
if [ -n "$dialog_probe" ]; then
  QT_QPA_PLATFORM=offscreen LD_PRELOAD=$dialog_probe timeout 30 "$fs/usr/bin/tarnlink" >"$root/dialog.out" 2>"$root/dialog.err"
  status=$?
  [ "$status" = 0 ] || fail "the dialog ended with status $status: $(cat "$root/dialog.err")"
  grep -qx 'newest 1.25' "$root/dialog.out" ||
    fail "the dialog does not show KV7LNKFW.125 in $xdg_firmware as Newest Version: $(cat "$root/dialog.out")"
fi
got=$("$cli" identify --port NETWORK --address "$probe" 2>"$root/cli.err")
status=$?
[ "$status" = 0 ] || fail "tarnlink-cli identify ended with status $status: $(cat "$root/cli.err")"
grep -qxF "Newest File: $xdg_firmware/KV7LNKFW.125" <<<"$got" ||
  fail "tarnlink-cli identify does not find KV7LNKFW.125 in $xdg_firmware: $got"
unset XDG_DATA_HOME
pass "XDG_DATA_HOME=$root/data home: dialog and tarnlink-cli find KV7LNKFW.125 in $xdg_firmware"

if ((failures)); then
  echo "$failures check(s) of the installed package failed"
  exit 1
fi
echo "the installed package works"
