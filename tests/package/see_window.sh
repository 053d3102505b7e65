#!/usr/bin/env bash
# Starts the installed program on the current display and checks its main window: shown, and
# with the window class the desktop entry names (so the desktop ties the window to the entry).
# usage: tests/package/see_window.sh DESKTOP_FILE LOG_DIR   (under xvfb-run and a D-Bus session)
set -euo pipefail
desktop_file="$1"
log_dir="$2"
home=$(mktemp -d)
korven_pid=""
cleanup() {
  if [[ -n "$korven_pid" ]]; then
    kill -TERM "$korven_pid" 2>/dev/null || true
    wait "$korven_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" NO_AT_BRIDGE=1 \
  /usr/bin/korven >"$log_dir/korven.log" 2>&1 &
korven_pid=$!
mkdir -p -m 700 "$home/runtime"

window=$(timeout 90 xdotool search --sync --onlyvisible --pid "$korven_pid" --name '.' | head -n 1) || {
  echo "package: no window of the installed korven within 90 s (log: $log_dir/korven.log)" >&2
  exit 1
}
wm_class=$(xprop -id "$window" WM_CLASS)
expected=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
echo "window $window: $wm_class; $(xwininfo -id "$window" | grep -E 'Map State|Width|Height' | tr -s ' \n' ' ')"
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || { echo "package: the window is not viewable" >&2; exit 1; }
# WM_CLASS = "instance", "class"; the desktop matches StartupWMClass against the class.
[[ "$wm_class" == *", \"$expected\"" ]] || {
  echo "package: window class $wm_class does not end with StartupWMClass=$expected" >&2
  exit 1
}
