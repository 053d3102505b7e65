#!/usr/bin/env bash
# Starts the installed program on the current display and checks its main window: shown, and
# with the window class the desktop entry names (so the desktop ties the window to the entry).
# usage: tests/package/see_window.sh DESKTOP_FILE LOG_DIR   (in a D-Bus session; starts its own Xvfb)
set -euo pipefail
desktop_file="$1"
log_dir="$2"
home=$(mktemp -d)
korven_pid=""
xvfb_pid=""
cleanup() {
  local pid
  for pid in $korven_pid $xvfb_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$home/display" 2>"$log_dir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do
  [[ -s "$home/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "package: Xvfb ended:" >&2; cat "$log_dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$home/display" ]] || { echo "package: Xvfb did not start within 30 s" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$home/display")"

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
