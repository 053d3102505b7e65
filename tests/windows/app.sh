#!/usr/bin/env bash
# KORVEN for Windows as a user gets it, under wine, in a fresh prefix of its own on a private X
# server (Xvfb):
#   1. KORVEN-Setup-<version>.exe /S installs into Program Files; the files are exactly the
#      ones shipped, and the Start-menu shortcut and the uninstall key point at them;
#   2. the installed sing-box.exe names the pinned release, and "check" accepts the local
#      document korven-cli.exe build-local writes (and refuses a broken one);
#   3. the installed korven.exe starts: with no WebView2 runtime under wine, the message box
#      naming what to install shows; its main window is a 380 × 600 popup without caption (read
#      through the window system and from the X server); its tray icon registers in wine's own
#      tray window; a close request hides the window and a click on the icon brings it back;
#      "Выход", the tray menu's last entry, ends it with 0, OK on the message box with non-zero;
#   4. the uninstaller /S, with KORVEN running, ends it and removes everything the installer
#      wrote: the drive's file list and the uninstall key are as before the installation.
# What wine cannot show: the page itself (no WebView2 runtime), the tray menu's entries as text
# (wine keeps them from other processes; the menu is built from the same description as on
# Linux), the consent prompt of the elevation (wine runs everything as an administrator).
# The engine (scripts/build-engine.sh windows) and the mingw objects (ccache) are cached outside
# the clone; the prefix is made fresh (wineboot, about 15 s).
# usage: tests/windows/app.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build/windows

for tool in x86_64-w64-mingw32-g++-posix wine wineserver makensis Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/apt-packages.txt lists its package)"; exit 1; }
done
engine=$(scripts/build-engine.sh windows) || { echo "FAIL: sing-box.exe could not be built"; exit 1; }
version=$(sed -n 's/^project(korven VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
engine_version=$(sed -n 's/^version=//p' scripts/build-engine.sh)

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DKORVEN_FLAVOUR=development -DKORVEN_WINDOWS_ENGINE="$engine" "${launcher[@]}" >/dev/null ||
  { echo "FAIL: configuring $build"; exit 1; }
cmake --build "$build" --target installer korven-cli bcryptprimitives window_reader >/dev/null ||
  { echo "FAIL: building $build"; exit 1; }
setup="$root/$build/KORVEN-Setup-$version.exe"
cli="$root/$build/korven-cli.exe"
reader="$root/$build/tests/windows/window_reader.exe"

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
  [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A private X server on a free display, for every window wine makes.
exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 20 display <&"$display_fd" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

echo "windows app: a fresh wine prefix"
mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
drive="$WINEPREFIX/drive_c"
# Everything on the drive but wine's own temporary and log files.
drive_files() { (cd "$drive" && find . \( -ipath '*/temp' -o -ipath './windows' \) -prune -o -print | LC_ALL=C sort); }
drive_files >"$work/before"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVEN'

echo "-- silent installation"
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer exited $?"
install_dir="$drive/Program Files/KORVEN"
shipped=(./korven.exe ./uninstall.exe ./resources/sing-box.exe ./licenses/COPYRIGHT.txt ./licenses/sing-box-LICENSE.txt
  ./licenses/mingw-w64-runtime-copyright.txt ./licenses/gcc-runtime-copyright.txt)
installed=$(cd "$install_dir" 2>/dev/null && find . -type f | LC_ALL=C sort)
[[ "$installed" == "$(printf '%s\n' "${shipped[@]}" | LC_ALL=C sort)" ]] || fail "installed files: $installed"
cmp -s "$install_dir/korven.exe" "$build/korven.exe" || fail "korven.exe is not the one built"
cmp -s "$install_dir/resources/sing-box.exe" "$engine" || fail "sing-box.exe is not the one built"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVEN.lnk"
[[ -f "$shortcut" ]] || fail "no Start-menu entry at $shortcut"
# The shortcut's target, as the Windows path it records.
target=$(python3 - "$shortcut" <<'LINK'
import re, sys
data = open(sys.argv[1], "rb").read()
paths = re.findall(rb"[A-Za-z]:\\[ -~]*?korven\.exe", data)
paths += [m.decode("utf-16-le").encode() for m in re.findall(rb"(?:[A-Za-z]\x00:\x00\\\x00(?:[ -~]\x00)*?k\x00o\x00r\x00v\x00e\x00n\x00\.\x00e\x00x\x00e\x00)", data)]
print(paths[0].decode() if paths else "")
LINK
)
[[ -n "$target" && -f "$(winepath -u "$target" 2>/dev/null)" ]] && cmp -s "$(winepath -u "$target")" "$build/korven.exe" ||
  fail "the shortcut points at '$target', not the installed korven.exe"
uninstaller=$(wine reg query "$uninstall_key" /v UninstallString </dev/null 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *UninstallString *REG_SZ *"\(.*\)"$/\1/p')
[[ -n "$uninstaller" && -f "$(winepath -u "$uninstaller" 2>/dev/null)" ]] || fail "the uninstall key names '$uninstaller'"
display_name=$(wine reg query "$uninstall_key" /v DisplayVersion </dev/null 2>/dev/null | tr -d '\r')
[[ "$display_name" == *"REG_SZ    $version"* ]] || fail "the uninstall key's version: $display_name"

echo "-- the installed sing-box.exe"
# wine 8 lacks bcryptprimitives.dll, which every Go 1.24+ program loads; the prefix gets a stand-in.
cp "$build/tests/windows/bcryptprimitives.dll" "$drive/windows/system32/"
engine_exe="$install_dir/resources/sing-box.exe"
out=$(wine "$engine_exe" version </dev/null 2>&1 | tr -d '\r' | head -n 1)
[[ "$out" == "sing-box version $engine_version" ]] || fail "sing-box.exe version: '$out'"
wine "$cli" build-local - <tests/golden/local_config/record.json >"$work/local.json" 2>"$work/err" ||
  fail "build-local: $(cat "$work/err")"
wine "$engine_exe" check -c "$(winepath -w "$work/local.json")" </dev/null >"$work/check" 2>&1 ||
  fail "sing-box.exe check refused the local document: $(cat "$work/check")"
# The control: a check that cannot fail proves nothing.
echo '{"outbounds":[{"type":"no-such-type","tag":"x"}]}' >"$work/broken.json"
wine "$engine_exe" check -c "$(winepath -w "$work/broken.json")" </dev/null >/dev/null 2>&1 &&
  fail "sing-box.exe check accepted a broken document"

echo "-- the installed korven.exe"
start_korven() {
  wine "$install_dir/korven.exe" </dev/null >"$work/korven.out" 2>&1 &
  korven_pid=$!
  children+=("$korven_pid")
}
# The status of korven.exe once it ended within 60 s; ended by its id, and 255, when it did not.
korven_status() {
  for _ in $(seq 1 300); do
    kill -0 "$korven_pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$korven_pid" 2>/dev/null; then
    kill "$korven_pid" 2>/dev/null
    wait "$korven_pid" 2>/dev/null
    return 255
  fi
  wait "$korven_pid"
}
start_korven
# The message box shows once the window and the tray are up.
box=$(wine "$reader" box </dev/null 2>&1 | tr -d '\r')
[[ "$box" == "KORVEN"$'\n'"Для работы KORVEN нужна среда Microsoft Edge WebView2 Runtime, но она не найдена."$'\n'* ]] ||
  fail "the missing-runtime message box: '$box' (korven.exe: $(tr -d '\r' <"$work/korven.out" | tail -n 5))"
[[ "$box" == *"Установите «Microsoft Edge WebView2 Runtime»"* ]] || fail "the message box names nothing to install: '$box'"
window=$(wine "$reader" main </dev/null 2>&1 | tr -d '\r')
[[ "$window" == "style popup=1 caption=0 thickframe=1 visible=1 size=380x600" ]] || fail "the main window: '$window'"
# The same from the X server wine draws on: a window named KORVEN without a title bar, 380 × 600
# with the 3-pixel sizing frame that wine leaves to the window manager (a border decoration).
x_window=""
for candidate in $(xdotool search --name '^KORVEN$' 2>/dev/null); do
  geometry=$(xdotool getwindowgeometry "$candidate" 2>/dev/null)
  [[ "$geometry" == *"Geometry: 374x594"* || "$geometry" == *"Geometry: 380x600"* ]] && x_window=$candidate
done
if [[ -z "$x_window" ]]; then
  fail "no 380x600 X window named KORVEN: $(for w in $(xdotool search --name . 2>/dev/null); do
    echo "$(xdotool getwindowname "$w") $(xdotool getwindowgeometry "$w" | grep Geometry)"; done)"
else
  # _MOTIF_WM_HINTS = flags, functions, decorations, ...: no title bar decoration (bit 3).
  hints=$(xprop -id "$x_window" _MOTIF_WM_HINTS 2>/dev/null)
  decorations=$(sed -n 's/.*= *[0-9x]*, *[0-9x]*, *\([0-9x]*\).*/\1/p' <<<"$hints")
  [[ -n "$decorations" ]] && (( (decorations & 8) == 0 )) || fail "the X window has a title bar: $hints"
  geometry=$(xdotool getwindowgeometry "$x_window")
  [[ "$geometry" == *"380x600"* ]] || (( decorations & 2 )) || fail "the X window is $geometry without a border: $hints"
fi
grep -q "adding the tray icon failed" "$work/korven.out" && fail "the tray icon was refused: $(cat "$work/korven.out")"
# wine shows the icons of programs in a window of its own when the X server has no tray.
tray=$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1)
[[ -n "$tray" ]] || fail "no tray window shows the icon"
# A close request hides the window; a left click on the tray icon brings it back.
wine "$reader" close </dev/null >/dev/null 2>&1
sleep 1
[[ "$(wine "$reader" main </dev/null 2>&1 | tr -d '\r')" == *"visible=0"* ]] || fail "a close request did not hide the window"
if [[ -n "$tray" ]]; then
  xdotool mousemove --window "$tray" 8 10 click 1
  sleep 1
  [[ "$(wine "$reader" main </dev/null 2>&1 | tr -d '\r')" == *"visible=1"* ]] || fail "the tray icon's click did not show the window"
  # A right click opens the menu: its six entries in order; a click on "Выход", the last, ends
  # KORVEN with 0.
  shown_before=$(xdotool search --onlyvisible --classname korven 2>/dev/null | LC_ALL=C sort)
  xdotool mousemove --window "$tray" 8 10 click 3
  menu=$(wine "$reader" menu </dev/null 2>&1 | tr -d '\r')
  # wine keeps a menu's entries from other processes; Windows shows them to the reader.
  if [[ "$menu" == "the menu's entries cannot be read" ]]; then
    echo "windows app: (wine does not show the tray menu's entries to another process)"
  else
    [[ "$menu" == $'Открыть KORVEN\n-\nПодключить\nОтключить\n-\nВыход' ]] || fail "the tray menu: '$menu'"
  fi
  popup=$(comm -13 <(echo "$shown_before") <(xdotool search --onlyvisible --classname korven 2>/dev/null | LC_ALL=C sort) | head -n 1)
  if [[ -n "$popup" ]]; then
    eval "$(xdotool getwindowgeometry --shell "$popup")"
    xdotool mousemove --window "$popup" 20 $((HEIGHT - 8)) click 1
  else
    fail "the tray menu shows no window on the X server"
  fi
  korven_status
  status=$?
  ((status == 0)) || fail "\"Выход\" ended korven.exe with $status"
  start_korven
fi
# With no WebView2 runtime, OK on the message box ends the program with a non-zero status.
wine "$reader" box press </dev/null >/dev/null 2>&1 || fail "the message box was gone before OK"
korven_status
status=$?
((status == 255)) && fail "korven.exe did not end after the message box"
((status != 0)) || fail "korven.exe ended with 0 after a missing runtime"
grep -q "the WebView2 runtime is missing: WebView2Loader.dll could not be loaded" "$work/korven.out" ||
  fail "korven.exe's error: $(cat "$work/korven.out")"

echo "-- silent uninstallation with KORVEN running"
start_korven
wine "$reader" main </dev/null >/dev/null 2>&1 || fail "korven.exe did not start again"
wine "$(winepath -u "$uninstaller")" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller exited $?"
# The uninstaller copies itself away and returns at once; its copy ends KORVEN and removes the files.
korven_status
(($? == 255)) && fail "the uninstaller left KORVEN running"
for _ in $(seq 1 100); do
  [[ ! -e "$install_dir" ]] && break
  sleep 0.2
done
drive_files >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "the uninstaller left or changed files: $(cat "$work/left")"
wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 && fail "the uninstall key is still there"

if ((failures)); then
  echo "windows app tests: $failures failed"
  exit 1
fi
echo "windows app tests: all passed"
