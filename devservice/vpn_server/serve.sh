#!/usr/bin/env bash
# A local VPN server for development and tests: a network namespace of its own joined to the
# caller's by a veth pair, with real sing-box as a VLESS + REALITY + Vision inbound (key pair, user
# ids and short id fresh from the engine), a TLS 1.3 server of its own as the REALITY handshake
# target, and an HTTP server on 203.0.113.1 that answers with the caller's address (so a client
# can tell whether its request went through the tunnel: the server side's own address, or the
# client's veth address without it). IP literals only; neither namespace gets a route out.
#
# The caller's namespace is the client side: it gets the veth end 10.77.0.2/24 and a default
# route through the server side, so it must be a network namespace of its own holding nothing but
# loopback (refused otherwise: a default route there would take over the machine's traffic).
# Root only. Once everything answers, the parameters a client needs are written to PARAMS_FILE
# as JSON (server, port, uuids, public_key, short_id, sni, plus web: the echo server's address,
# client: the caller's veth address and namespace: the server side's network namespace) and "ready"
# is printed. Runs until a signal or until one of its
# processes ends; then it ends its processes by their pids, removes the namespace and the file.
# usage: devservice/vpn_server/serve.sh ENGINE PARAMS_FILE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if (($# != 2)); then
  echo "usage: $0 ENGINE PARAMS_FILE" >&2
  exit 2
fi
engine="$1"
params="$2"
say() { echo "vpn server: $*" >&2; }
[[ -x "$engine" ]] || { say "no sing-box at $engine"; exit 1; }
[[ $(id -u) -eq 0 ]] || { say "needs root (network namespaces, veth)"; exit 1; }
for tool in ip openssl python3; do
  command -v "$tool" >/dev/null || { say "needs $tool"; exit 1; }
done
if ip -o link show | grep -qv ': lo:'; then
  say "refused: this network namespace has interfaces besides loopback; run it in one of its own" \
    "(e.g. unshare --net), whose traffic it may route"
  exit 1
fi

client_ip=10.77.0.2
server_ip=10.77.0.1
web_ip=203.0.113.1
port=443
sni=www.korven.test
users=3  # one user id per configuration revision the development service cycles through
# A name no other run uses: namespace names are global to the machine.
server_ns="korven-vpn-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
work=$(mktemp -d)
pids=()
written=0
cleanup() {
  local pid
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns delete "$server_ns" 2>/dev/null || true
  ip link delete veth-client 2>/dev/null || true
  ((written)) && rm -f "$params"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

ip link set lo up
ip netns add "$server_ns"
ip link add veth-client type veth peer name veth-server netns "$server_ns"
ip addr add "$client_ip/24" dev veth-client
ip link set veth-client up
ip route add default via "$server_ip"
ip -n "$server_ns" link set lo up
ip -n "$server_ns" addr add "$server_ip/24" dev veth-server
ip -n "$server_ns" addr add "$web_ip/32" dev lo
ip -n "$server_ns" link set veth-server up

keys=$("$engine" generate reality-keypair)
private_key=$(awk '/PrivateKey/ {print $2}' <<<"$keys")
public_key=$(awk '/PublicKey/ {print $2}' <<<"$keys")
short_id=$("$engine" generate rand 4 --hex)
uuids=()
for _ in $(seq "$users"); do uuids+=("$("$engine" generate uuid)"); done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=$sni" \
  -addext "subjectAltName=DNS:$sni" -keyout "$work/target.key" -out "$work/target.crt" 2>/dev/null
python3 - "$work/server.json" "$server_ip" "$port" "$sni" "$private_key" "$short_id" "${uuids[@]}" <<'PY'
import json, sys
path, listen, port, sni, private_key, short_id, *uuids = sys.argv[1:]
json.dump({
    "log": {"level": "info"},
    "inbounds": [{
        "type": "vless", "tag": "vless-in", "listen": listen, "listen_port": int(port),
        "users": [{"uuid": u, "flow": "xtls-rprx-vision"} for u in uuids],
        "tls": {"enabled": True, "server_name": sni,
                "reality": {"enabled": True, "handshake": {"server": "127.0.0.1", "server_port": 8443},
                            "private_key": private_key, "short_id": [short_id]}}}],
    "outbounds": [{"type": "direct", "tag": "direct"}],
}, open(path, "w"))
PY
# A copy of its own: a client on this machine ends every process of its engine file when it
# connects and disconnects, which must not take the server with it.
cp "$engine" "$work/vpn-server-engine"

start() {  # start NAME COMMAND...: a process of the server side, its output in the work folder
  local name="$1"
  shift
  # In a session of its own: Ctrl+C in a terminal reaches this script, which ends them in order.
  ip netns exec "$server_ns" setsid "$@" </dev/null >"$work/$name.log" 2>&1 &
  pids+=($!)
}
wait_for() {  # wait_for NAME PHRASE: bounded wait for the phrase in the process's output
  for _ in $(seq 100); do
    grep -q "$2" "$work/$1.log" && return 0
    sleep 0.1
  done
  say "$1 did not start: $(cat "$work/$1.log")"
  exit 1
}
start target python3 "$here/peers.py" tls 127.0.0.1 8443 "$work/target.crt" "$work/target.key"
start web python3 "$here/peers.py" http "$web_ip" 80
start engine "$work/vpn-server-engine" run -c "$work/server.json"
wait_for target ready
wait_for web ready
wait_for engine "sing-box started"

python3 - "$params.tmp" "$server_ip" "$port" "$public_key" "$short_id" "$sni" "$web_ip" "$client_ip" \
  "$server_ns" "${uuids[@]}" <<'PY'
import json, sys
path, server, port, public_key, short_id, sni, web, client, namespace, *uuids = sys.argv[1:]
json.dump({"server": server, "port": int(port), "uuids": uuids, "public_key": public_key,
           "short_id": short_id, "sni": sni, "web": web, "client": client, "namespace": namespace},
          open(path, "w"), indent=1)
PY
mv "$params.tmp" "$params"
written=1
echo ready

# Until a signal, or until one of the server's processes ends (then say which and why).
set +e
wait -n "${pids[@]}"
say "a process of the server ended: $(tail -n 5 "$work"/*.log)"
exit 1
