#!/usr/bin/env bash
# Leak tests: does any packet leave a connected client beside the tunnel? Three network
# namespaces as a user's network would have them: the client (IPv4 and global IPv6, an ISP
# resolver in its /etc/resolv.conf), a router between it and the rest that captures every packet
# the client sends, and the local VPN server (devservice/vpn_server) with the public resolvers at
# the local document's addresses (8.8.8.8, 1.1.1.1) and an IPv4 target; an IPv6 target sits on the
# router, which the server cannot reach. `korven-cli session`, run as root in the client, connects
# through the real engine. Each row counts the captured packets that are neither to the VPN
# server's address and port nor DHCP or neighbour discovery; the control row, without protection,
# must see the probes leak. IP literals only; nothing leaves the namespaces.
#
# The whole test runs in PID, mount and network namespaces of its own; the test's own namespace is
# the router. Root only.
# usage: tests/leak/run.sh [BUILD_DIR]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/vpn_server.sh"
build_dir="$(cd "${1:-$here/../../build/development}" && pwd)"
cli="$build_dir/korven-cli"
engine="$build_dir/resources/sing-box"

if [[ -z "${KORVEN_LEAK_ISOLATED:-}" ]]; then
  if [[ ! -x "$engine" || ! -x "$cli" ]]; then
    echo "leak tests: FAIL: no korven-cli and resources/sing-box in $build_dir (a development build)"
    exit 1
  fi
  if ! command -v tcpdump >/dev/null || ! command -v nft >/dev/null; then
    echo "leak tests: FAIL: they need tcpdump and nft (scripts/apt-packages.txt)"
    exit 1
  fi
  if [[ $(id -u) -ne 0 ]] || ! unshare --pid --fork --mount-proc --net true 2>/dev/null; then
    echo "leak tests: skipped: they need root and private namespaces (TUN device, veth pairs)"
    exit 0
  fi
  exec unshare --pid --fork --mount-proc --net -- env KORVEN_LEAK_ISOLATED=1 bash "$0" "$build_dir"
fi

work=$(mktemp -d)
pids=()
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
server_pid=""
client_ns="korven-leak-client-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
cleanup() {
  local pid
  for pid in "${pids[@]}"; do [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do [[ -n "$pid" ]] && wait "$pid" 2>/dev/null; done
  ip netns delete "$client_ns" 2>/dev/null
  stop_vpn_server
  umount /etc/resolv.conf 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

client_ip=192.168.77.2
router_ip=192.168.77.1
client_ip6=2001:db8:77::2
router_ip6=2001:db8:77::1
isp_resolver=198.51.100.53
web6=2001:db8:ff::1
in_client() { ip netns exec "$client_ns" "$@"; }
start() {  # start LOG COMMAND...: a background process, ended by the cleanup
  local log="$1"
  shift
  "$@" </dev/null >"$log" 2>&1 &
  pids+=($!)
}
wait_for() {  # wait_for WHAT COMMAND...: bounded wait until COMMAND succeeds
  local what="$1"
  shift
  for _ in $(seq 100); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "leak tests: FAIL: $what"
  exit 1
}

# The VPN server, joined to this namespace (the router) by a veth pair; the router's default
# route goes through it.
start_vpn_server "$engine" || exit 1
server=$(param server)
port=$(param port)
web4=$(param web)
server_ns=$(param namespace)  # its own: other runs may have servers of their own
[[ -n "$server_ns" ]] || { echo "leak tests: FAIL: no namespace of the VPN server"; exit 1; }

# The public resolvers, on the server's side (what the tunnel reaches), answering every name with
# the IPv4 target.
for resolver in 8.8.8.8 1.1.1.1; do
  ip -n "$server_ns" addr add "$resolver/32" dev lo
  start "$work/dns-$resolver.log" ip netns exec "$server_ns" python3 "$here/peers.py" dns "$resolver" "$web4"
  wait_for "the resolver $resolver did not start" grep -q ready "$work/dns-$resolver.log"
done

# The router: the client's network, NAT for IPv4 towards the server side, the ISP resolver and the
# IPv6 target of its own (the server side has no IPv6).
ip netns add "$client_ns"
ip link add leak0 type veth peer name eth0 netns "$client_ns"
ip addr add "$router_ip/24" dev leak0
ip -6 addr add "$router_ip6/64" dev leak0 nodad
ip link set leak0 up
ip addr add "$isp_resolver/32" dev lo
ip -6 addr add "$web6/128" dev lo nodad
sysctl -qw net.ipv4.ip_forward=1
nft -f - <<NFT
table ip router_nat {
  chain postrouting { type nat hook postrouting priority srcnat; oifname "veth-client" masquerade; }
}
NFT
start "$work/dns-isp.log" python3 "$here/peers.py" dns "$isp_resolver" "$web4"
start "$work/web6.log" python3 "$here/peers.py" http6 "$web6" 80
wait_for "the ISP resolver did not start" grep -q ready "$work/dns-isp.log"
wait_for "the IPv6 target did not start" grep -q ready "$work/web6.log"

in_client ip link set lo up
in_client ip addr add "$client_ip/24" dev eth0
in_client ip -6 addr add "$client_ip6/64" dev eth0 nodad
in_client ip link set eth0 up
in_client ip route add default via "$router_ip"
in_client ip -6 route add default via "$router_ip6"
# The client's resolver is the ISP's (a mount namespace of this test's own).
printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$isp_resolver" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

probe() { in_client python3 "$here/peers.py" probe "$web4" "$web6"; }
probe_every_100ms() {  # probe_every_100ms COUNT: COUNT probes, one started every 100 ms
  local probers=()
  for _ in $(seq "$1"); do
    probe >/dev/null 2>&1 &
    probers+=($!)
    sleep 0.1
  done
  wait "${probers[@]}"
}

# Without the client connected everything answers directly: the network works.
answers=$(probe)
[[ $answers == *"\"http4\": \"10.77.0.2\""* && $answers == *"\"http6\": \"$client_ip6\""* && $answers == *'"system_dns": "'"$web4"* ]] \
  || fail "without the tunnel the probes should answer directly: $answers"

# The client's network state, to compare after each connection.
snapshot() {
  in_client bash -c 'ip rule; ip -6 rule; ip route show table all; ip -6 route show table all; nft list ruleset; ip -o link | sed "s/^[0-9]*: //"' 2>&1 \
    | grep -v 'fe80::\|ff00::/8\|^local \|^broadcast \|^multicast '
}
before=$(snapshot)
client_mac=$(in_client cat /sys/class/net/eth0/address)  # every packet the client sends comes from it

# Capture of everything the client sends (its interface's address as the source), one file per row.
capture_pid=""
capture_start() {
  tcpdump -i leak0 -n -U --immediate-mode -Z root -w "$work/$1.pcap" "ether src $client_mac" >"$work/$1.tcpdump.log" 2>&1 &
  capture_pid=$!
  pids+=("$capture_pid")
  wait_for "tcpdump did not start for $1" grep -q "listening on" "$work/$1.tcpdump.log"
}
leaked=0
leaks_of() {  # leaks_of ROW: sets `leaked`, the captured packets that are not to the VPN server, DHCP or neighbour discovery
  # A marker the block lets through (to the server's address and port): the capture was live.
  in_client timeout 2 bash -c "exec 3<>/dev/tcp/$server/$port" 2>/dev/null
  sleep 1  # what the kernel holds for tcpdump reaches the file before it is asked to end
  kill -INT "$capture_pid"
  wait "$capture_pid" 2>/dev/null
  pids=("${pids[@]/$capture_pid/}")
  local to_server="dst host $server and tcp dst port $port"
  [[ -n $(tcpdump -n -r "$work/$1.pcap" "$to_server" 2>/dev/null) ]] \
    || fail "$1: the capture saw nothing the client sent: $(cat "$work/$1.tcpdump.log")"
  tcpdump -n -r "$work/$1.pcap" "not arp and not ($to_server)" \
    " and not (udp port 67 or udp port 68 or udp port 546 or udp port 547)" \
    " and not (ip6 dst net ff02::/16) and not (icmp6 and ip6[40] >= 133 and ip6[40] <= 137)" \
    >"$work/$1.leaks" 2>"$work/$1.read.log"
  leaked=$(wc -l <"$work/$1.leaks")
}
table=()
row() {  # row NAME LEAKED EXPECTATION(none|some)
  table+=("$(printf '%-44s %6s leaked  (%s)' "$1" "$2" "$3")")
  if [[ $3 == none && $2 -ne 0 ]]; then fail "$1: $2 packets left beside the tunnel: $(head -n 5 "$work/$4.leaks")"; fi
  if [[ $3 == some && $2 -eq 0 ]]; then
    fail "$1: the probes should have leaked without protection; captured: $(tcpdump -n -r "$work/$4.pcap" 2>&1 | head -n 5); $(cat "$work/$4.tcpdump.log" "$work/$4.read.log")"
  fi
}

# The control row: no protection, the same probes.
capture_start control
probe >/dev/null
leaks_of control
row "control: not connected (no protection)" "$leaked" some control

record=$(python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))
print(json.dumps({"vless_link": "", "server": p["server"], "port": p["port"], "uuid": p["uuids"][0],
                  "public_key": p["public_key"], "short_id": p["short_id"], "sni": p["sni"]}))' "$work/server.json")

session_pid=""
session_open() {  # session_open NAME: `korven-cli session` as root in the client
  export XDG_CONFIG_HOME="$work/$1"
  coproc SESSION { exec ip netns exec "$client_ns" "$cli" session 2>"$work/$1.session.log"; }
  session_pid=$SESSION_PID
  pids+=("$session_pid")
}
ask() { echo "$1" >&"${SESSION[1]}" && read -r -t 120 reply <&"${SESSION[0]}"; }
session_close() {
  exec {SESSION[1]}>&-
  wait "$session_pid" 2>/dev/null
  pids=("${pids[@]/$session_pid/}")
}
connect() {  # connect NAME: connected, or a failure
  ask "connect_vpn {\"config\":$record}" || reply="(no answer)"
  [[ "$reply" == '{"ok":true,"value":true}' ]] && return 0
  fail "$1: connect answered $reply; singbox.log: $(cat "$XDG_CONFIG_HOME/com.korven.client/singbox.log" 2>/dev/null)"
  return 1
}
disconnect_restores() {  # disconnect_restores NAME: disconnect_vpn, then the state of before
  ask "disconnect_vpn"
  [[ "$reply" == '{"ok":true,"value":true}' ]] || fail "$1: disconnect_vpn answered $reply"
  local after
  after=$(snapshot)
  [[ "$after" == "$before" ]] || fail "$1: the client's state differs after disconnect: $(diff <(echo "$before") <(echo "$after"))"
}

# Connected: lookups through the system resolver and straight to a public one, IPv4 and IPv6.
session_open connected
if connect connected; then
  capture_start connected
  answers=$(probe)
  [[ $answers == *"\"http4\": \"$web4\""* && $answers == *'"system_dns": "'"$web4"* ]] \
    || fail "connected: the probes should answer through the tunnel: $answers"
  [[ $answers == *'"http6": null'* ]] || fail "connected: IPv6 should fail (the server has none): $answers"
  probe >/dev/null
  # The engine's own traffic passes the block by its mark (not only because this server's
  # address is a private one).
  in_client nft list ruleset | grep -Eq "meta mark 0x00004b56 counter packets [1-9]" \
    || fail "connected: no packet passed the block by the engine's mark: $(in_client nft list ruleset)"
  leaks_of connected
  row "connected: DNS (system, 8.8.8.8), IPv4, IPv6" "$leaked" none connected

  # The engine killed: probes every 100 ms for 10 s, nothing gets out.
  capture_start engine-killed
  killed=$(pgrep -x sing-box | head -n 1)
  kill -KILL "$killed"
  probe_every_100ms 100
  leaks_of engine-killed
  row "engine SIGKILLed: probes every 100 ms, 10 s" "$leaked" none engine-killed
  in_client nft list tables | grep -q korven_block_ || fail "engine SIGKILLed: the block is gone"

  disconnect_restores "disconnect after the engine was killed"
  capture_start disconnected
  answers=$(probe)
  [[ $answers == *"\"http4\": \"10.77.0.2\""* && $answers == *"\"http6\": \"$client_ip6\""* ]] \
    || fail "after disconnect the probes should answer directly again: $answers"
  leaks_of disconnected
  row "disconnected: the network as before (control)" "$leaked" some disconnected
fi
session_close

# A server document (connect_vpn_with_config), as the account service hands it out (its remote
# resolver asked over plain UDP, which the test's resolvers speak): the program makes its engine
# mark its sockets, so the block lets the engine reach its server and nothing else out, also
# once the engine is killed.
server_document=$(PYTHONPATH="$here/../../devservice" python3 -c 'import json, sys
from korven_devservice.vpn_profile import singbox_config
document = singbox_config(json.loads(sys.argv[1]))
document["dns"]["servers"][0]["address"] = "1.1.1.1"
print(json.dumps({"singboxConfig": json.dumps(document)}))' "$record")
session_open server-document
ask "connect_vpn_with_config $server_document" || reply="(no answer)"
if [[ "$reply" == '{"ok":true,"value":true}' ]]; then
  grep -q '"default_mark":19286' "$XDG_CONFIG_HOME/com.korven.client/config.json" \
    || fail "server document: the engine's document does not mark its sockets"
  capture_start server-document
  answers=$(probe)
  [[ $answers == *"\"http4\": \"$web4\""* && $answers == *'"system_dns": "'"$web4"* ]] \
    || fail "server document: the probes should answer through the tunnel: $answers"
  leaks_of server-document
  row "server document: DNS, IPv4, IPv6" "$leaked" none server-document
  capture_start server-document-engine-killed
  kill -KILL "$(pgrep -x sing-box | head -n 1)"
  probe_every_100ms 30
  leaks_of server-document-engine-killed
  row "server document, engine SIGKILLed: 3 s" "$leaked" none server-document-engine-killed
  disconnect_restores "disconnect from a server document"
else
  fail "server document: connect_vpn_with_config answered $reply; singbox.log: $(cat "$XDG_CONFIG_HOME/com.korven.client/singbox.log" 2>/dev/null)"
fi
session_close

# A plain connect and disconnect: the engine stopped by asking, the state as before.
session_open disconnect
if connect disconnect; then
  disconnect_restores "disconnect"
fi
session_close

# The server unreachable when the client connects: nothing leaks while the tunnel cannot work.
nft add table ip router_cut
nft add chain ip router_cut forward "{ type filter hook forward priority filter; ip daddr $server drop; }"
session_open unreachable
if connect unreachable; then
  capture_start unreachable
  probe >/dev/null
  probe >/dev/null
  leaks_of unreachable
  row "server unreachable at connect" "$leaked" none unreachable
  disconnect_restores "disconnect from an unreachable server"
fi
session_close
nft delete table ip router_cut

# The program SIGKILLed while connected (run as root it supervises the engine itself): the
# engine runs on, so traffic still goes through the tunnel.
session_open program-killed
if connect program-killed; then
  kill -KILL "$session_pid"
  wait "$session_pid" 2>/dev/null
  capture_start program-killed
  probe >/dev/null
  leaks_of program-killed
  row "program SIGKILLed: the engine runs on" "$leaked" none program-killed
  # The next start ends the engine it left and removes what that left behind.
  session_open after-program-killed
  ask "disconnect_vpn"
  [[ "$reply" == '{"ok":true,"value":true}' ]] || fail "after the program was killed: disconnect_vpn answered $reply"
  session_close
  after=$(snapshot)
  [[ "$after" == "$before" ]] || fail "after the program was killed: the state differs: $(diff <(echo "$before") <(echo "$after"))"
fi

# The program SIGKILLed while connected through the privileged helper, as a user runs it (the
# program as nobody, the helper as root through a stand-in for pkexec): the helper sees the
# program's socket close, ends the engine, removes what it left and lifts the block, so that no
# one is left offline without a window that says why.
if [[ -x /usr/bin/setpriv ]]; then
  # The helper runs the engine as that user, with the network capabilities the engine file's
  # inheritable capabilities give it (as the package installs it), and the user's engine opens
  # the TUN device itself: open to everyone (0666) as on a desktop, by a node of that mode mounted
  # over a stricter one in this test's own mount namespace.
  setcap cap_net_admin,cap_net_raw,cap_net_bind_service+ei "$engine" || fail "setcap on $engine failed"
  if [[ -c /dev/net/tun && $(stat -c %a /dev/net/tun) != 666 ]]; then
    mkdir -m 700 "$work/dev"
    mknod -m 0666 "$work/dev/tun" c 10 200
    mount --bind "$work/dev/tun" /dev/net/tun
  fi
  chmod 755 "$work"
  mkdir -p "$work/helper"
  chown 65534:65534 "$work/helper"
  launcher="korven-leak-launcher-$$"
  start "$work/launcher.log" ip netns exec "$client_ns" python3 "$here/../support/pkexec_stand_in/launcher.py" \
    "$launcher" "$build_dir/korven-engine-helper"
  wait_for "the pkexec stand-in did not start" grep -q ready "$work/launcher.log"
  helper_session_open() {  # helper_session_open NAME: `korven-cli session --elevate` as nobody in the client
    export XDG_CONFIG_HOME="$work/helper"
    coproc SESSION {
      exec ip netns exec "$client_ns" setpriv --reuid=65534 --regid=65534 --clear-groups \
        env PATH="$here/../support/pkexec_stand_in:/usr/bin:/bin" HOME="$work/helper" KORVEN_TEST_LAUNCHER="$launcher" \
        "$cli" session --elevate 2>"$work/$1.session.log"
    }
    session_pid=$SESSION_PID
    pids+=("$session_pid")
  }
  helper_session_open helper
  if connect "through the helper"; then
    capture_start helper-program-killed
    kill -KILL "$session_pid"
    wait "$session_pid" 2>/dev/null
    for _ in $(seq 50); do
      [[ "$(snapshot)" == "$before" ]] && break
      sleep 0.2
    done
    # No program is left to say that traffic is blocked, so the helper lifts the block: the probes
    # go out directly again, as after a disconnect.
    probe >/dev/null
    leaks_of helper-program-killed
    row "program SIGKILLed via the helper: block lifted" "$leaked" some helper-program-killed
    after=$(snapshot)
    [[ "$after" == "$before" ]] \
      || fail "program SIGKILLed, through the helper: the state differs: $(diff <(echo "$before") <(echo "$after"))"
  fi

  # The helper SIGKILLed while connected: its engine ends with it, its block stays, so nothing
  # leaks while the program (still there to say so) has no helper; the program's disconnect starts
  # a fresh helper, which removes what the killed one left.
  helper_session_open helper-killed
  if connect "helper SIGKILLed"; then
    helper_pid=$(pgrep -xf "$build_dir/korven-engine-helper" | head -n 1)
    capture_start helper-killed
    kill -KILL "$helper_pid"
    probe_every_100ms 50
    leaks_of helper-killed
    row "helper SIGKILLed: probes every 100 ms, 5 s" "$leaked" none helper-killed
    in_client nft list tables | grep -q korven_block_ || fail "helper SIGKILLed: the block is gone"
    ask "get_vpn_status"
    [[ "$reply" == '{"ok":true,"value":false}' ]] || fail "helper SIGKILLed: the status answered $reply"
    disconnect_restores "disconnect after the helper was killed"
  fi
  # Quit, as the app's "Выход": the engine stopped through the helper, everything removed.
  if connect "quit"; then
    echo quit >&"${SESSION[1]}"
    session_close
    after=$(snapshot)
    [[ "$after" == "$before" ]] || fail "quit: the state differs: $(diff <(echo "$before") <(echo "$after"))"
    capture_start quit
    probe >/dev/null
    leaks_of quit
    row "quit: the network as before (control)" "$leaked" some quit
  else
    session_close
  fi
else
  echo "leak tests: no setpriv: the rows through the privileged helper were not tried"
fi

echo "leak tests: packets the client sent beside the tunnel, per row"
printf '  %s\n' "${table[@]}"
if ((failures)); then
  echo "leak tests: $failures failed"
  exit 1
fi
echo "leak tests: all cases passed"
