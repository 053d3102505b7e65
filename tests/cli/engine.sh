#!/usr/bin/env bash
# The four VPN commands through korven-cli with the stand-in engine in resources/, in real time.
# A connect and a disconnect kill every process named sing-box, as the product does; this is the
# only test that uses that name (the C++ tests give the engine a name of their own).
set -u
cli="$1"
build_dir="$2"
engine="$build_dir/resources/sing-box"
if [[ ! -x "$engine" ]]; then
  echo "no stand-in engine in $build_dir/resources (not a development build): skipped"
  exit 0
fi
# Every run of this test on the machine (other build folders, other checkouts) kills by the same
# name: one at a time. The lock stays with flock itself (-o), so no engine started here holds it.
# Anything else that runs an engine named sing-box may take the same lock.
if [[ -z "${KORVEN_SING_BOX_LOCK_HELD:-}" ]]; then
  exec env KORVEN_SING_BOX_LOCK_HELD=1 flock -o "${TMPDIR:-/tmp}/korven-sing-box-by-name.lock" bash "$0" "$@"
fi
golden="$(cd "$(dirname "$0")/../golden" && pwd)"
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
app="$XDG_CONFIG_HOME/com.korven.client"
export KORVEN_STAND_IN_RECORD="$work/launches"
# A safety net: an engine this test leaves behind by mistake still ends within two minutes.
export KORVEN_STAND_IN_EXIT_AFTER=120
stray=""
cleanup() {
  [[ -n "$stray" ]] && kill -KILL "$stray" 2>/dev/null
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

# A sing-box the host did not start, up and running under its own name.
start_stray() {
  mkdir -p "$work/stray"
  cp "$engine" "$work/stray/sing-box"
  # Started from a subshell so that init, not this script, reaps it once it is killed.
  stray=$(KORVEN_STAND_IN_RECORD="" "$work/stray/sing-box" run -c "$golden/local_config/document.json" \
    </dev/null >/dev/null 2>&1 & echo $!)
  for _ in $(seq 50); do
    [[ $(readlink "/proc/$stray/exe" 2>/dev/null) == */sing-box ]] && return
    sleep 0.1
  done
}

# 1. A connect kills the stray, starts the engine and leaves the files behind.
start_stray
run "$cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 0 && "$out" == "true" ]] || fail "connect_vpn: exit $code, stdout '$out', stderr '$err'"
ended "$stray" || fail "connect_vpn left a stray sing-box running"
stray=""
"$cli" build-local "$golden/local_config/record.json" >"$work/expected-config"
cmp -s "$app/config.json" "$work/expected-config" || fail "config.json is not the local document"
printf '%s' "local_fallback (no smart routing)" >"$work/expected-type"
cmp -s "$app/config_type.txt" "$work/expected-type" || fail "config_type.txt: '$(cat "$app/config_type.txt")'"
grep -q "^Selected: Some(\"" "$app/vpn_debug.log" || fail "vpn_debug.log has no selection: $(cat "$app/vpn_debug.log")"
grep -q "sing-box started" "$app/singbox.log" || fail "singbox.log: $(cat "$app/singbox.log")"
engine_pid=$(awk '{print $2}' "$work/launches" | tail -1)
[[ $(readlink "/proc/$engine_pid/exe" 2>/dev/null) == */resources/sing-box ]] || fail "the engine is not running"

# 2. A disconnect ends it, whoever started it.
run "$cli" invoke disconnect_vpn
[[ $code == 0 && "$out" == "true" ]] || fail "disconnect_vpn: exit $code, stdout '$out', stderr '$err'"
ended "$engine_pid" || fail "disconnect_vpn left the engine running"

# 3. Text that is not JSON is written unchanged three times and ends in the crash text.
run "$cli" invoke connect_vpn_with_config '{"singboxConfig":"not json"}'
[[ $code == 1 && "$err" == "sing-box crashed. Log:"$'\n'* && "$err" == *"FATAL[0000] decode config at $app/config.json"* ]] \
  || fail "connect_vpn_with_config of text that is not JSON: exit $code, stderr '$err'"
for name in config_server_raw.json config_server_migrated.json config.json; do
  [[ $(cat "$app/$name") == "not json" ]] || fail "$name holds '$(cat "$app/$name")'"
done

# 4. A log naming resolver trouble is relaunched twice, then the start fails with its tail.
rm -f "$work/launches"
phrase="FATAL[0000] dns: exchange failed: i/o timeout"
run env KORVEN_STAND_IN_EXIT_AFTER=0 KORVEN_STAND_IN_EXIT_PHRASE="$phrase" "$cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 1 && "$err" == "sing-box crashed. Log:"$'\n'"NOTICE: "*$'\n'"$phrase" ]] \
  || fail "a resolver failure: exit $code, stderr '$err'"
[[ $(wc -l <"$work/launches") == 3 ]] || fail "a resolver failure was launched $(wc -l <"$work/launches") times"

# 5. Without an engine beside the program: the not-found text; nothing launched or killed.
mkdir -p "$work/bare"
cp "$cli" "$work/bare/korven-cli"
start_stray
rm -f "$work/launches"
run "$work/bare/korven-cli" invoke connect_vpn "{\"config\":$record}"
[[ $code == 1 && "$err" == "sing-box not found! Debug log: $app/vpn_debug.log" ]] \
  || fail "connect_vpn without an engine: exit $code, stderr '$err'"
[[ $(grep -c " — not found$" "$app/vpn_debug.log") == 3 && $(tail -1 "$app/vpn_debug.log") == "Config preview: "* ]] \
  || fail "vpn_debug.log without an engine: $(cat "$app/vpn_debug.log")"
grep -qx "Selected: None" "$app/vpn_debug.log" || fail "vpn_debug.log does not end its search in None"
[[ ! -e "$work/launches" ]] || fail "an engine was launched without one being found"
[[ -d "/proc/$stray" ]] || fail "the stray sing-box was killed although nothing was found"

# 6. A disconnect with nothing of its own running still kills the stray and answers true.
run "$cli" invoke disconnect_vpn
[[ $code == 0 && "$out" == "true" ]] || fail "disconnect_vpn with nothing running: exit $code, stdout '$out'"
ended "$stray" || fail "disconnect_vpn left a stray sing-box running"
stray=""

if ((failures)); then exit 1; fi
echo "korven-cli VPN commands with the stand-in engine: all cases passed"
