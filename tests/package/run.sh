#!/usr/bin/env bash
# The Debian package: builds it (production flavour), runs the validators (lintian,
# desktop-file-validate, appstreamcli, systemd-analyze), and as root installs it into this
# machine, starts the installed program under Xvfb and sees its window, checks the engine
# service's units (enabled, and the installed helper running an engine through a socket as
# systemd would start it), then purges it and checks that nothing it brought is left and that
# the running engines were stopped.
# usage: tests/package/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(scripts/package.sh)
stage=build/package/stage
logs=build/package/test
rm -rf "$logs"
mkdir -p "$logs"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Installed-Size\):/  \1:/p'

echo "package: validators"
desktop-file-validate "$stage/usr/share/applications/com.korven.client.desktop"
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/com.korven.client.metainfo.xml"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$stage/usr/share/polkit-1/actions/com.korven.client.policy"
lintian --fail-on error,warning "$deb"

if [[ $(id -u) -ne 0 ]]; then
  echo "package: not root: installing, starting and purging the package skipped"
  exit 0
fi
if dpkg-query -W -f='${Status}' korven 2>/dev/null | grep -q 'installed'; then
  echo "package: korven is installed on this machine already; install and purge test skipped" >&2
  exit 1
fi

# Every path under the folders a package can reach, except the package manager's own records,
# caches that change with any installation, and the X servers' compiled keymaps.
snapshot() {
  find /etc /opt /srv /usr /var -xdev \
    \( -path /var/lib/apt -o -path /var/cache -o -path /var/log -o -path /var/tmp \
       -o -path /var/lib/dpkg/triggers -o -path /var/lib/dpkg/updates -o -path /var/lib/xkb \) -prune -o -print |
    grep -v -x -E '/var/lib/dpkg/(status|available|diversions|statoverride)(-old)?|/var/lib/dpkg/lock.*' |
    LC_ALL=C sort
}
snapshot >"$logs/before.txt"

engine_pid=""
service_pids=()
end_service() {  # the socket activator and the client of the service engine
  local pid
  for pid in "${service_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${service_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  service_pids=()
}
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -q korven >"$logs/purge.log" 2>&1
}
# On a failure: nothing of the test stays behind.
trap '[[ -z "$engine_pid" ]] || kill -KILL "$engine_pid" 2>/dev/null; end_service; purge || true' EXIT

echo "package: installing"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "$deb" >"$logs/install.log" 2>&1 ||
  { cat "$logs/install.log" >&2; exit 1; }
dpkg -L korven >"$logs/files.txt"
for path in /usr/bin/korven /usr/lib/korven/sing-box /usr/lib/korven/korven-engine-helper /usr/share/applications/com.korven.client.desktop \
  /usr/share/metainfo/com.korven.client.metainfo.xml /usr/share/polkit-1/actions/com.korven.client.policy \
  /usr/share/icons/hicolor/scalable/apps/com.korven.client.svg /usr/share/doc/korven/copyright \
  /usr/lib/systemd/system/korven-engine-helper.socket /usr/lib/systemd/system/korven-engine-helper@.service; do
  grep -q -x "$path" "$logs/files.txt" || { echo "package: $path is not in the package" >&2; exit 1; }
done
/usr/lib/korven/sing-box version | head -n 1
# The engine's network capabilities are inheritable file capabilities, given by postinst.
[[ $(getcap /usr/lib/korven/sing-box) == "/usr/lib/korven/sing-box cap_net_bind_service,cap_net_admin,cap_net_raw=ei" ]] ||
  { echo "package: the engine's file capabilities: $(getcap /usr/lib/korven/sing-box)" >&2; exit 1; }

echo "package: vless:// links open in the program"
# A new user's home: no choice of the user's own, only what the installed entry declares.
mime_home=$(mktemp -d)
handler=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION HOME="$mime_home" XDG_CONFIG_HOME="$mime_home/.config" \
  XDG_DATA_HOME="$mime_home/.local/share" xdg-mime query default x-scheme-handler/vless)
rm -rf "$mime_home"
[[ "$handler" == com.korven.client.desktop ]] ||
  { echo "package: vless:// links go to '$handler', not to com.korven.client.desktop" >&2; exit 1; }

echo "package: the engine service's units"
# systemd does not run here: the units are checked offline, and the socket as postinst left it.
# (The socket's trigger and connection limits, which a storm of connections meets, need a running
# systemd; they are checked as written.)
systemd-analyze verify --man=no /usr/lib/systemd/system/korven-engine-helper.socket \
  /usr/lib/systemd/system/korven-engine-helper@.service
[[ -L /etc/systemd/system/sockets.target.wants/korven-engine-helper.socket ]] ||
  { echo "package: the engine service's socket is not enabled" >&2; exit 1; }
for limit in TriggerLimitIntervalSec=1s TriggerLimitBurst=1000 MaxConnections=64 MaxConnectionsPerSource=8; do
  grep -q -x "$limit" /usr/lib/systemd/system/korven-engine-helper.socket ||
    { echo "package: the socket unit lacks $limit" >&2; exit 1; }
done
grep -q -x "ExecStart=/usr/lib/korven/korven-engine-helper --service" /usr/lib/systemd/system/korven-engine-helper@.service ||
  { echo "package: the service does not start the installed helper" >&2; exit 1; }
# The installed helper behind a socket, started per connection as the unit starts it, runs an
# engine as the program would have it run (on a document with no inbound, so it opens nothing and
# waits); the purge below has to end it.
service_dir=$(mktemp -d)
chmod 755 "$service_dir"
engine_home=$(mktemp -d)
echo '{"log":{"level":"error"},"outbounds":[{"type":"direct","tag":"direct"}]}' >"$engine_home/config.json"
tests/support/engine_service.sh "$service_dir/engine-helper.sock" /usr/lib/korven/korven-engine-helper 0 none \
  >"$logs/service.log" 2>&1 &
service_pids+=($!)
for _ in $(seq 100); do
  grep -q listening "$logs/service.log" && break
  sleep 0.05
done
python3 tests/package/service_engine.py "$service_dir/engine-helper.sock" "$engine_home/config.json" \
  "$logs/service-engine.log" >"$logs/service-client.log" 2>&1 &
service_pids+=($!)
for _ in $(seq 100); do
  [[ $(wc -l <"$logs/service-client.log") -ge 2 ]] && break
  sleep 0.05
done
[[ $(head -n 1 "$logs/service-client.log") == "korven-engine-helper 1" ]] ||
  { echo "package: the installed service answered: $(cat "$logs/service-client.log" "$logs/service.log")" >&2; exit 1; }
service_engine_pid=$(sed -n 's/^started \([0-9]*\)$/\1/p' "$logs/service-client.log")
[[ -n "$service_engine_pid" && $(readlink "/proc/$service_engine_pid/exe") == /usr/lib/korven/sing-box ]] ||
  { echo "package: no engine through the service: $(cat "$logs/service-client.log" "$logs/service-engine.log")" >&2; exit 1; }

echo "package: the installed program's window"
tests/support/run_isolated.sh "package: no private namespaces here; running in the shared ones" \
  timeout --signal=TERM --kill-after=10 150 \
  dbus-run-session -- tests/package/see_window.sh /usr/share/applications/com.korven.client.desktop "$logs"

echo "package: purge stops the engines and leaves nothing"
# An engine as the program starts it when root: the installed sing-box on the same document.
/usr/lib/korven/sing-box run -c "$engine_home/config.json" -D "$engine_home" >"$logs/engine.log" 2>&1 &
engine_pid=$!
sleep 1
kill -0 "$engine_pid" 2>/dev/null || { echo "package: the engine did not start:" >&2; cat "$logs/engine.log" >&2; exit 1; }
purge || { cat "$logs/purge.log" >&2; exit 1; }
stopped() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0; [[ "$state" == Z* ]]; }
for pid in "$engine_pid" "$service_engine_pid"; do
  for _ in $(seq 50); do
    stopped "$pid" && break
    sleep 0.1
  done
  if ! stopped "$pid"; then
    echo "package: the engine $pid still runs after the purge" >&2
    exit 1
  fi
done
status=0
wait "$engine_pid" 2>/dev/null || status=$?
echo "package: the engine ended with status $status on removal"
engine_pid=""
end_service
trap - EXIT
rm -rf "$engine_home" "$service_dir"
dpkg-query -W korven >/dev/null 2>&1 && { echo "package: korven is still known to dpkg after the purge" >&2; exit 1; }

snapshot >"$logs/after.txt"
# New paths that no installed package owns are what the purge left behind.
left=()
while read -r path; do
  [[ -n "$path" ]] || continue
  dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
done < <(LC_ALL=C comm -13 "$logs/before.txt" "$logs/after.txt")
if ((${#left[@]})); then
  printf 'package: left after the purge: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "package: install, window, purge: passed"
