# The local VPN server (devservice/vpn_server/serve.sh) for the tests that need one, sourced by
# them: started beside the caller's namespace, its parameters read, stopped by its own id.
# Uses the caller's `work` folder; sets `server_pid`.

# start_vpn_server ENGINE: starts the server and waits (bounded) for its parameters file; on
# failure prints why and answers non-zero.
start_vpn_server() {
  "$(dirname "${BASH_SOURCE[0]}")/../../devservice/vpn_server/serve.sh" "$1" "$work/server.json" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
    [[ -f "$work/server.json" ]] || ! kill -0 "$server_pid" 2>/dev/null && break
    sleep 0.1
  done
  [[ -f "$work/server.json" ]] && return 0
  echo "FAIL: the local VPN server did not start: $(cat "$work/server.log")"
  return 1
}

# One value of the server's parameters file.
param() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/server.json" "$1"; }

# The server ends its own processes and removes its namespace on TERM.
stop_vpn_server() {
  [[ -n "${server_pid:-}" ]] || return 0
  kill -TERM "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
}
