#!/usr/bin/env bash
# A real tunnel end to end. Two network namespaces joined by a veth pair and nothing else: the
# server side is the local VPN server (devservice/vpn_server: real sing-box as a VLESS + REALITY +
# Vision inbound, a TLS server of its own as the REALITY handshake target, and an HTTP server that
# answers with the caller's address); the client side runs the host's connect_vpn and connect_vpn_with_config through `korven-cli
# session`, whose sing-box brings up the TUN device `korven`. Checked: requests to the HTTP server
# go through the tunnel, get_vpn_status, and that disconnect_vpn leaves no TUN device, route or
# sing-box behind. IP literals only; nothing leaves the namespaces.
#
# The whole test runs in PID, mount and network namespaces of its own (the host ends leftovers of
# its engine file; the namespaces also end whatever a failure leaves when the test ends). Root only.
# usage: tests/tunnel/run.sh [BUILD_DIR]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/vpn_server.sh"
build_dir="$(cd "${1:-$here/../../build/development}" && pwd)"
cli="$build_dir/korven-cli"
engine="$build_dir/resources/sing-box"

if [[ -z "${KORVEN_TUNNEL_ISOLATED:-}" ]]; then
  if [[ ! -x "$engine" || ! -x "$cli" ]]; then
    echo "tunnel tests: FAIL: no korven-cli and resources/sing-box in $build_dir (a development build)"
    exit 1
  fi
  if [[ $(id -u) -ne 0 ]] || ! unshare --pid --fork --mount-proc --net true 2>/dev/null; then
    echo "tunnel tests: skipped: they need root and private namespaces (TUN device, veth pair)"
    exit 0
  fi
  exec unshare --pid --fork --mount-proc --net -- env KORVEN_TUNNEL_ISOLATED=1 bash "$0" "$build_dir"
fi

work=$(mktemp -d)
pids=()
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
server_pid=""
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  stop_vpn_server
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # wait_for WHAT COMMAND...: bounded wait until COMMAND succeeds
  local what="$1"
  shift
  for _ in $(seq 100); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$what"
  return 1
}

# The local VPN server: its namespace joined to this one by a veth pair, this side's default route
# through it, the HTTP server on an address of its side (public to sing-box's rules, which send
# private addresses direct) that this side reaches over the veth without the tunnel and through
# the tunnel with it: only the caller's address tells which.
start_vpn_server "$engine" || exit 1
client_ip=$(param client)
web_ip=$(param web)

caller() { curl -s --noproxy '*' --max-time 10 "http://$web_ip/"; }
[[ $(caller) == "$client_ip" ]] || fail "without the tunnel the HTTP server should see $client_ip"

record=$(python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))
print(json.dumps({"vless_link": "", "server": p["server"], "port": p["port"], "uuid": p["uuids"][0],
                  "public_key": p["public_key"], "short_id": p["short_id"], "sni": p["sni"]}))' "$work/server.json")

# One connection through `korven-cli session`: connect, traffic, status, disconnect, leftovers.
check_connection() {  # check_connection NAME CONNECT_LINE [COMMAND PREFIX...]: the session under the prefix
  local name="$1" line="$2" reply session_pid
  shift 2
  local prefix=("$@") elevate=()
  ((${#prefix[@]})) && elevate=(--elevate)
  export XDG_CONFIG_HOME="$work/$name"
  coproc SESSION { exec "${prefix[@]}" "$cli" session "${elevate[@]}" 2>"$work/$name.session.log"; }
  session_pid=$SESSION_PID
  pids+=("$session_pid")
  ask() { echo "$1" >&"${SESSION[1]}" && read -r -t 120 reply <&"${SESSION[0]}"; }

  ask "$line" || reply="(no answer)"
  if [[ "$reply" != '{"ok":true,"value":true}' ]]; then
    fail "$name: connect answered $reply; singbox.log: $(cat "$XDG_CONFIG_HOME/com.korven.client/singbox.log")"
  else
    ip -4 addr show dev korven | grep -q "inet 172.19.0.1/30" || fail "$name: no TUN device korven: $(ip addr)"
    local seen
    seen=$(caller)
    [[ "$seen" == "$web_ip" ]] || fail "$name: the HTTP server saw '$seen', not the server side's $web_ip"
    ask "get_vpn_status"
    [[ "$reply" == '{"ok":true,"value":true}' ]] || fail "$name: get_vpn_status answered $reply"
    if [[ -n "${engine_user:-}" ]]; then
      # The engine as that user with the network capabilities alone (CAP_NET_BIND_SERVICE,
      # CAP_NET_ADMIN, CAP_NET_RAW: 0x3400), in effect but not ambient (nothing it runs gets
      # them), and no new privileges.
      local engine_pid engine_status
      engine_pid=$(pgrep -f -- ' run -c stdin$')
      engine_status=$(grep -E '^(Uid|CapEff|CapAmb|NoNewPrivs):' "/proc/$engine_pid/status" 2>&1 | tr -s '\t\n' '  ')
      [[ "$engine_status" == "Uid: $engine_user $engine_user $engine_user $engine_user CapEff: 0000000000003400 CapAmb: 0000000000000000 NoNewPrivs: 1 " ]] \
        || fail "$name: the engine ($engine_pid) runs as: $engine_status"
    fi
  fi

  ask "disconnect_vpn"
  [[ "$reply" == '{"ok":true,"value":true}' ]] || fail "$name: disconnect_vpn answered $reply"
  ask "get_vpn_status"
  [[ "$reply" == '{"ok":true,"value":false}' ]] || fail "$name: get_vpn_status after disconnect answered $reply"
  ip link show dev korven >/dev/null 2>&1 && fail "$name: the TUN device is left after disconnect"
  [[ -z $(ip route show table all | grep -w korven) ]] || fail "$name: routes left: $(ip route show table all)"
  [[ -z $(pgrep -x sing-box) ]] || fail "$name: a sing-box is left after disconnect: $(pgrep -a -x sing-box)"
  [[ $(caller) == "$client_ip" ]] || fail "$name: after disconnect the HTTP server should see $client_ip again"
  kill -0 "$server_pid" 2>/dev/null || fail "$name: the local VPN server has ended: $(cat "$work/server.log")"

  exec {SESSION[1]}>&-
  wait "$session_pid"
  pids=("${pids[@]/$session_pid/}")
}

check_connection local "connect_vpn {\"config\":$record}"

# The server document in the legacy form the development service hands out (DNS servers as
# address URLs, sniff fields, "dns" and "block" outbounds, inet4 TUN fields), for this server.
document=$(python3 - "$here/../../devservice" "$record" <<'PY'
import json, sys
sys.path.insert(0, sys.argv[1])
from korven_devservice import vpn_profile
print(json.dumps({"singboxConfig": json.dumps(vpn_profile.singbox_config(json.loads(sys.argv[2])))}))
PY
)
check_connection server "connect_vpn_with_config $document"

# The same as an ordinary user (nobody): the engine runs as nobody with the network capabilities
# alone through the privileged helper, which a stand-in for pkexec's switch of user starts
# (tests/support/pkexec_stand_in). The engine file gets them as the package's installation gives
# them: inheritable file capabilities.
if [[ -x /usr/bin/setpriv ]]; then
  setcap cap_net_admin,cap_net_raw,cap_net_bind_service+ei "$engine" || fail "setcap on $engine failed"
  # The user's engine opens the TUN device itself: open to everyone (0666) as on a desktop, by a
  # node of that mode mounted over a stricter one in this test's own mount namespace.
  if [[ -c /dev/net/tun && $(stat -c %a /dev/net/tun) != 666 ]]; then
    mkdir -m 700 "$work/dev"
    mknod -m 0666 "$work/dev/tun" c 10 200
    mount --bind "$work/dev/tun" /dev/net/tun
  fi
  chmod 755 "$work"
  mkdir -p "$work/helper"
  chown 65534:65534 "$work/helper"
  launcher="korven-tunnel-launcher-$$"
  start_local() {  # start_local LOG COMMAND...: a background process of the client side
    local log="$1"
    shift
    "$@" </dev/null >"$log" 2>&1 &
    pids+=($!)
  }
  start_local "$work/launcher.log" python3 "$here/../support/pkexec_stand_in/launcher.py" "$launcher" "$build_dir/korven-engine-helper"
  if wait_for "the pkexec stand-in did not start: $(cat "$work/launcher.log")" grep -q ready "$work/launcher.log"; then
    engine_user=65534 check_connection helper "connect_vpn {\"config\":$record}" \
      setpriv --reuid=65534 --regid=65534 --clear-groups \
      env PATH="$here/../support/pkexec_stand_in:/usr/bin:/bin" HOME="$work/helper" KORVEN_TEST_LAUNCHER="$launcher"
    [[ $(stat -c %U:%a "$work/helper/com.korven.client/singbox.log") == nobody:600 ]] \
      || fail "helper: singbox.log is $(stat -c %U:%a "$work/helper/com.korven.client/singbox.log")"
  fi

  # The same through the engine service, as the packaged socket unit gives it: no pkexec anywhere
  # in reach, so without the service nobody would connect unelevated and fail. The engine runs as
  # nobody there, with the network capabilities alone. The activator
  # stands in for systemd (tests/support/engine_service.sh, with a logind record of an active
  # local session for nobody in a private mount namespace).
  mkdir -m 755 "$work/service"
  start_local "$work/service.log" "$here/../support/engine_service.sh" "$work/service/engine-helper.sock" \
    "$build_dir/korven-engine-helper" 65534 active-local
  if wait_for "the engine service did not start: $(cat "$work/service.log")" grep -q listening "$work/service.log"; then
    mkdir -p "$work/service-user"
    chown 65534:65534 "$work/service-user"
    engine_user=65534 check_connection service-user "connect_vpn {\"config\":$record}" \
      setpriv --reuid=65534 --regid=65534 --clear-groups \
      env PATH=/nonexistent HOME="$work/service-user" KORVEN_ENGINE_SERVICE_SOCKET="$work/service/engine-helper.sock"
    grep -q "engine service is not used" "$work/service-user.session.log" \
      && fail "service: $(cat "$work/service-user.session.log")"
  fi
else
  echo "tunnel tests: no setpriv: the connections through the engine helper were not tried"
fi

if ((failures)); then
  echo "tunnel tests: $failures failed"
  exit 1
fi
echo "tunnel tests: all cases passed"
