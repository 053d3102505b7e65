#!/usr/bin/env bash
# The four VPN commands through korven-cli with the real sing-box in resources/, in real time: the
# local document brings up the TUN device `korven`; the failing engine stands in only where a fault
# is needed (resolver trouble in the log). A connect and a disconnect end every process of the
# sing-box file itself (a leftover of an earlier run, never another program merely named sing-box),
# and the TUN changes routes: the test runs in PID and network namespaces of its own (root only).
set -u
cli="$1"
build_dir="$2"
engine="$build_dir/resources/sing-box"
failing_engine="${KORVEN_TEST_FAILING_ENGINE:-}"
if [[ ! -x "$engine" ]]; then
  echo "no sing-box in $build_dir/resources (not a development build): skipped"
  exit 0
fi
if [[ -z "${KORVEN_ENGINE_TEST_ISOLATED:-}" ]]; then
  if [[ $(id -u) -ne 0 ]] || ! unshare --pid --fork --mount-proc --net true 2>/dev/null; then
    echo "the real engine needs root and private namespaces for its TUN device: skipped"
    exit 0
  fi
  exec env KORVEN_ENGINE_TEST_ISOLATED=1 "$(dirname "$0")/../support/run_isolated.sh" "" bash "$0" "$@"
fi
golden="$(cd "$(dirname "$0")/../golden" && pwd)"
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
app="$XDG_CONFIG_HOME/com.korven.client"
stray=""
lookalike=""
cleanup() {
  [[ -n "$stray" ]] && kill -KILL "$stray" 2>/dev/null
  [[ -n "$lookalike" ]] && kill -KILL "$lookalike" 2>/dev/null
  "$cli" invoke disconnect_vpn >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

record=$(cat "$golden/local_config/record.json")

# Runs korven-cli; sets $out, $err and $code.
run() {
  out=$("$@" 2>"$work/err"); code=$?
  err=$(cat "$work/err")
}

# Waits (boundedly) until a process has ended; true if it did.
ended() {
  local pid="$1" state
  for _ in $(seq 50); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null)
    [[ -z "$state" || "$state" == Z* ]] && return 0
    sleep 0.1
  done
  return 1
}

# Starts PROGRAM on DOCUMENT as an engine the host did not start; prints its pid once it runs.
start_engine_copy() {
  local program="$1" document="$2" pid
  # Started from a subshell so that init, not this script, reaps it once it is killed.
  pid=$("$program" run -c "$document" </dev/null >/dev/null 2>&1 & echo $!)
  for _ in $(seq 50); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */sing-box ]] && break
    sleep 0.1
  done
  echo "$pid"
}
# A leftover: the engine file itself, left running by an earlier run (on a document without TUN).
echo '{}' >"$work/idle.json"
start_stray() { stray=$(start_engine_copy "$engine" "$work/idle.json"); }
# Another program that merely shares the engine's name: never ended.
mkdir -p "$work/lookalike"
cp "$failing_engine" "$work/lookalike/sing-box"
lookalike=$(start_engine_copy "$work/lookalike/sing-box" "$golden/local_config/document.json")

# 1. A connect kills the leftover (not the lookalike), starts the engine and leaves the files behind.
start_stray
run "$cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 0 && "$out" == "true" ]] || fail "connect_vpn: exit $code, stdout '$out', stderr '$err'"
ended "$stray" || fail "connect_vpn left a stray sing-box running"
stray=""
[[ -d "/proc/$lookalike" ]] || fail "connect_vpn killed a program that only shares the engine's name"
"$cli" build-local "$golden/local_config/record.json" >"$work/expected-config"
cmp -s "$app/config.json" "$work/expected-config" || fail "config.json is not the local document"
printf '%s' "local_fallback (no smart routing)" >"$work/expected-type"
cmp -s "$app/config_type.txt" "$work/expected-type" || fail "config_type.txt: '$(cat "$app/config_type.txt")'"
grep -q "^Selected: Some(\"" "$app/vpn_debug.log" || fail "vpn_debug.log has no selection: $(cat "$app/vpn_debug.log")"
grep -q "sing-box started" "$app/singbox.log" || fail "singbox.log: $(cat "$app/singbox.log")"
engine_pid=$(pgrep -x sing-box | grep -vx "$lookalike")
[[ $(readlink "/proc/$engine_pid/exe" 2>/dev/null) == */resources/sing-box ]] || fail "the engine is not running"
ip -4 addr show dev korven 2>/dev/null | grep -q "inet 172.19.0.1/30" || fail "no TUN device korven: $(ip addr)"

# 2. A disconnect ends it, whoever started it.
run "$cli" invoke disconnect_vpn
[[ $code == 0 && "$out" == "true" ]] || fail "disconnect_vpn: exit $code, stdout '$out', stderr '$err'"
ended "$engine_pid" || fail "disconnect_vpn left the engine running"
ip link show dev korven >/dev/null 2>&1 && fail "disconnect_vpn left the TUN device behind"
[[ -z $(ip route show table all | grep -w korven) ]] || fail "routes left: $(ip route show table all)"

# 3. Text that is not JSON, and a document that would run a program, are refused before any
#    engine starts; the raw and migrated copies stay for the debug log, config.json is not written.
rm -f "$app/config.json"
for document in 'not json' '{"outbounds":[{"type":"tor","executable_path":"/bin/sh"}]}'; do
  run "$cli" invoke connect_vpn_with_config "$(python3 -c 'import json,sys; print(json.dumps({"singboxConfig": sys.argv[1]}))' "$document")"
  [[ $code == 1 && "$err" == "the engine document is refused: "* ]] \
    || fail "connect_vpn_with_config of '$document': exit $code, stderr '$err'"
  [[ $(cat "$app/config_server_raw.json") == "$document" ]] || fail "config_server_raw.json holds '$(cat "$app/config_server_raw.json")'"
  [[ ! -e "$app/config.json" ]] || fail "config.json was written for '$document'"
done

# 4. A log naming resolver trouble is relaunched twice, then the start fails with its tail.
mkdir -p "$work/faulty/resources"
cp "$cli" "$work/faulty/korven-cli"
cp "$failing_engine" "$work/faulty/resources/sing-box"
phrase="FATAL[0000] dns: exchange failed: i/o timeout"
run env KORVEN_FAILING_ENGINE_RECORD="$work/launches" KORVEN_FAILING_ENGINE_EXIT_AFTER=0 \
  KORVEN_FAILING_ENGINE_PHRASE="$phrase" "$work/faulty/korven-cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 1 && "$err" == "sing-box crashed. Log:"$'\n'"NOTICE: "*$'\n'"$phrase" ]] \
  || fail "a resolver failure: exit $code, stderr '$err'"
[[ $(wc -l <"$work/launches") == 3 ]] || fail "a resolver failure was launched $(wc -l <"$work/launches") times"

# 5. Without an engine beside the program: the not-found text; nothing launched or killed.
mkdir -p "$work/bare"
cp "$cli" "$work/bare/korven-cli"
start_stray
run "$work/bare/korven-cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 1 && "$err" == "sing-box not found! Debug log: $app/vpn_debug.log" ]] \
  || fail "connect_vpn without an engine: exit $code, stderr '$err'"
[[ $(grep -c " — not found$" "$app/vpn_debug.log") == 3 && $(tail -1 "$app/vpn_debug.log") == "Config preview: "* ]] \
  || fail "vpn_debug.log without an engine: $(cat "$app/vpn_debug.log")"
grep -qx "Selected: None" "$app/vpn_debug.log" || fail "vpn_debug.log does not end its search in None"
[[ -d "/proc/$stray" ]] || fail "the stray sing-box was killed although nothing was found"

# 6. A disconnect with nothing of its own running still kills the leftover and answers true.
run "$cli" invoke disconnect_vpn
[[ $code == 0 && "$out" == "true" ]] || fail "disconnect_vpn with nothing running: exit $code, stdout '$out'"
ended "$stray" || fail "disconnect_vpn left a stray sing-box running"
stray=""
[[ -d "/proc/$lookalike" ]] || fail "disconnect_vpn killed a program that only shares the engine's name"

if ((failures)); then exit 1; fi
echo "korven-cli VPN commands with the real engine: all cases passed"
