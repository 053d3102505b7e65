#!/usr/bin/env bash
# The Windows core: cross-built with mingw-w64 into build/windows and tested under wine.
#   1. the C++ tests (portable units and the Windows platform's own) as one program;
#   2. korven-cli.exe build-local and migrate: the golden documents, byte for byte the Linux
#      build's for the migration (LINUX_BUILD_DIR, when given; the local document has its own), and the document checks of tests/cli/documents.sh;
#   3. korven-cli.exe invoke connect_vpn on the failure-injecting engine built for Windows: the
#      supervision with Windows paths and texts, and a start, status and stop in one session;
#   4. korven-cli.exe invoke fetch_api through WinHTTP against loopback servers, directly and
#      through the proxy the user's Internet Settings name.
# What wine cannot show is said where it matters: it runs everything as an administrator (no
# consent prompt to decline), and its system messages are worded as wine words them.
# The wine prefix lives outside the clone (KORVEN_WINE_PREFIX, default ~/.cache/korven/wine),
# made once; one wineserver serves the whole run and is ended at the end.
# usage: tests/windows/run.sh [LINUX_BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux_build="${1:-}"
build=build/windows

for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/apt-packages.txt lists its package)"; exit 1; }
done

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DKORVEN_FLAVOUR=development "${launcher[@]}" >/dev/null || { echo "FAIL: configuring $build"; exit 1; }
cmake --build "$build" --target korven-cli korven_windows_tests failing-engine || { echo "FAIL: building $build"; exit 1; }
cli="$root/$build/korven-cli.exe"
engine="$root/$build/tests/windows/failing-engine.exe"

export WINEPREFIX="${KORVEN_WINE_PREFIX:-$HOME/.cache/korven/wine}" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts: nothing here needs .NET or the built-in browser.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "windows: creating the wine prefix $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
fi
# One server for the run; its helper processes get no pipe of ours, so no output waits on them.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  for value in ProxyEnable ProxyServer; do
    wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' /v "$value" /f </dev/null >/dev/null 2>&1
  done
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { wine "$@" </dev/null; }

echo "-- C++ tests under wine"
# These two pin Linux's errno texts for the same failures; the Windows texts of launch and
# file failures are checked by the Windows platform's own tests.
linux_texts="SupervisionTest.LaunchAndLogFailuresCarryTheSystemText:VpnCommandsTest.FolderAndFileFailuresStopBeforeAnyLaunch"
run "$root/$build/tests/windows/korven_windows_tests.exe" --gtest_brief=1 "--gtest_filter=-$linux_texts" \
  >"$work/tests.txt" 2>&1 || { cat "$work/tests.txt"; fail "the C++ tests under wine"; }
tail -n 3 "$work/tests.txt"

echo "-- korven-cli.exe documents"
golden=tests/golden
for input in local_config/record.json migration/legacy_server.json; do
  verb=build-local; [[ $input == migration/* ]] && verb=migrate
  wine "$cli" "$verb" - <"$golden/$input" >"$work/windows.out" 2>"$work/err" || fail "$verb exited $? ($(cat "$work/err"))"
  # The local document marks the engine's sockets on Linux alone (sing-box refuses the mark
  # elsewhere), so Windows has a golden document of its own; the migration is the same on both.
  expected="$golden/${input/record.json/document.windows.json}"
  expected="${expected/legacy_server.json/legacy_server.migrated.json}"
  cmp -s "$work/windows.out" "$expected" || fail "$verb of $input differs from $expected"
  if [[ $verb == migrate && -n "$linux_build" && -x "$linux_build/korven-cli" ]]; then
    "$linux_build/korven-cli" "$verb" "$golden/$input" >"$work/linux.out"
    cmp -s "$work/windows.out" "$work/linux.out" || fail "$verb of $input: Windows and Linux builds differ"
  fi
done
cat >"$work/cli" <<WRAPPER
#!/usr/bin/env bash
exec wine "$cli" "\$@"
WRAPPER
chmod +x "$work/cli"
KORVEN_LOCAL_GOLDEN=document.windows.json bash tests/cli/documents.sh "$work/cli" || fail "tests/cli/documents.sh under wine"

echo "-- korven-cli.exe supervision on the failure-injecting engine"
appdata="$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')"
app_folder="$(winepath -u "$appdata\\com.korven.client" 2>/dev/null)"
rm -rf "$root/$build/resources"
out=$(wine "$cli" invoke connect_vpn '{"config":{"vless_link":"","server":"127.0.0.1","port":1,"uuid":"u","public_key":"k","short_id":"","sni":"s"}}' 2>&1 </dev/null)
[[ "$out" == "sing-box.exe not found! Debug log: $appdata\\com.korven.client\\vpn_debug.log" ]] \
  || fail "without an engine: '$out'"
mkdir -p "$root/$build/resources"
cp "$engine" "$root/$build/resources/sing-box.exe"
out=$(KORVEN_FAILING_ENGINE_EXIT_AFTER=0 KORVEN_FAILING_ENGINE_RECORD="$work/launches" \
  KORVEN_FAILING_ENGINE_PHRASE="FATAL[0000] start service: configure tun interface: Cannot create a file when that file already exists." \
  wine "$cli" invoke connect_vpn '{"config":{"vless_link":"","server":"127.0.0.1","port":1,"uuid":"u","public_key":"k","short_id":"","sni":"s"}}' 2>&1 </dev/null)
[[ "$out" == "sing-box crashed. Log:"$'\n'"NOTICE: "*"Cannot create a file when that file already exists." ]] \
  || fail "a crashing engine: '$out'"
[[ $(grep -c '^launch ' "$work/launches" 2>/dev/null) == 3 ]] || fail "a crash with a TUN phrase is tried three times: $(cat "$work/launches")"
grep -q 'config.json$' "$work/launches" || fail "the engine was not given config.json: $(cat "$work/launches")"
debug_log=$(cat "$app_folder/vpn_debug.log" 2>/dev/null)
resources_dir=$(winepath -w "$root/$build/resources" 2>/dev/null)
[[ "$debug_log" == *"  $resources_dir\\sing-box.exe — OK"* ]] || fail "vpn_debug.log lists no Windows path: $debug_log"
[[ "$debug_log" == *"Selected: Some(\"${resources_dir//\\/\\\\}\\\\sing-box.exe\")"* ]] \
  || fail "vpn_debug.log's selection is not the quoted Windows path: $debug_log"
# A start that holds, its status, and the stop: TerminateProcess ends the engine.
printf '%s\n' 'connect_vpn_with_config {"singboxConfig":"{\"log\":{}}"}' get_vpn_status disconnect_vpn get_vpn_status \
  | env -u KORVEN_FAILING_ENGINE_EXIT_AFTER KORVEN_FAILING_ENGINE_RECORD="$work/held" wine "$cli" session >"$work/session" 2>&1
expected_session='{"ok":true,"value":true}
{"ok":true,"value":true}
{"ok":true,"value":true}
{"ok":true,"value":false}'
[[ "$(cat "$work/session")" == "$expected_session" ]] || fail "start, status, stop, status: $(cat "$work/session")"
[[ $(cat "$app_folder/config_server_migrated.json" 2>/dev/null) == '{"log":{}}' ]] || fail "the migrated document is missing"
rm -rf "$root/$build/resources"

echo "-- korven-cli.exe fetch_api through WinHTTP"
coproc SERVER { exec python3 -u tests/fixtures/net/http_server.py --log "$work/server.jsonl"; }
servers+=("$SERVER_PID")
read -r _ port <&"${SERVER[0]}"
# (bash warns that a second coproc exists while the first runs; both are ended by their pids)
{ coproc PROXY { exec python3 -u tests/fixtures/net/http_proxy.py --log "$work/proxy.jsonl"; }; } 2>/dev/null
servers+=("$PROXY_PID")
read -r _ proxy_port <&"${PROXY[0]}"
base="http://127.0.0.1:$port"
fetch() { env -u HTTP_PROXY -u http_proxy -u HTTPS_PROXY -u https_proxy -u ALL_PROXY -u all_proxy wine "$cli" invoke fetch_api "$1" 2>&1 </dev/null; }
expect_fetch() {  # expect_fetch WHAT ARGS WANT
  local got
  got=$(fetch "$2")
  [[ "$got" == $3 ]] || fail "fetch_api $1: got '$got', want '$3'"
}
expect_fetch "a 401 is a result" "{\"method\":\"get\",\"url\":\"$base/status/401?body=denied\"}" '{"status":401,"body":"denied"}'
expect_fetch "POST with null headers and body" "{\"method\":\"Post\",\"url\":\"$base/status/500\",\"headers\":null,\"body\":null}" '{"status":500,"body":""}'
expect_fetch "an unsupported method" "{\"method\":\"patch\",\"url\":\"$base/echo\"}" 'Unsupported HTTP method: patch'
expect_fetch "a bare path" '{"method":"GET","url":"/api/v1/client/auth"}' 'Network error: *'
expect_fetch "windows-1251" "{\"method\":\"GET\",\"url\":\"$base/bytes?hex=cff0e8e2e5f2&type=text/plain;%20charset=windows-1251\"}" '{"status":200,"body":"Привет"}'
expect_fetch "a redirect chain" "{\"method\":\"GET\",\"url\":\"$base/redirect/2\"}" '{"status":200,"body":*/redirect/0?code=302*'
# The request as the server saw it: method, the client's own headers and the page's, the body.
fetch "{\"method\":\"PUT\",\"url\":\"$base/echo\",\"headers\":{\"X-Api-Key\":\"k\"},\"body\":\"данные\"}" >"$work/echo"
python3 - "$work/echo" <<'CHECK' || fail "the echoed request: $(cat "$work/echo")"
import json, sys
seen = json.loads(json.load(open(sys.argv[1]))["body"])
headers = {name.lower(): value for name, value in seen["headers"]}
assert seen["method"] == "PUT" and seen["body"] == "данные", seen
assert headers["user-agent"] == "KORVEN-Windows/1.2.8" and headers["accept"] == "*/*", headers
assert headers["x-api-key"] == "k" and "accept-encoding" not in headers and "cookie" not in headers, headers
CHECK
# TLS is checked: a certificate no root of the system vouches for fails the call after the
# connection was made (wine reports it as a secure channel failure, 12157; Windows as a
# certificate one).
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
{ coproc TLS { exec python3 -u tests/fixtures/net/http_server.py --log "$work/tls.jsonl" --cert "$work/cert.pem" --key "$work/key.pem"; }; } 2>/dev/null
servers+=("$TLS_PID")
read -r _ tls_port <&"${TLS[0]}"
expect_fetch "an untrusted certificate" "{\"method\":\"GET\",\"url\":\"https://127.0.0.1:$tls_port/echo\"}" 'Network error: *'
grep -q '"connect"' "$work/tls.jsonl" 2>/dev/null || fail "the TLS server saw no connection"

# The proxy of the environment, and the user's Internet Settings one when no proxy variable is
# set. wine's WinHTTP sends a proxy the request line in origin form ("GET /path"), which the test
# proxy refuses, so only the route is checked here, not the answer.
reached_proxy() { sleep 0.2; grep -q "$1" "$work/proxy.jsonl" 2>/dev/null; }
HTTP_PROXY="http://127.0.0.1:$proxy_port" wine "$cli" invoke fetch_api "{\"method\":\"get\",\"url\":\"$base/status/203\"}" \
  </dev/null >/dev/null 2>&1
reached_proxy "status/203" || fail "HTTP_PROXY was not used: $(cat "$work/proxy.jsonl")"
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
wine reg add "$settings" /v ProxyServer /t REG_SZ /d "127.0.0.1:$proxy_port" /f </dev/null >/dev/null 2>&1
fetch "{\"method\":\"get\",\"url\":\"$base/status/204\"}" >/dev/null
reached_proxy "status/204" || fail "the Internet Settings proxy was not used: $(cat "$work/proxy.jsonl")"
HTTP_PROXY="http://127.0.0.1:9" NO_PROXY=127.0.0.1 wine "$cli" invoke fetch_api "{\"method\":\"get\",\"url\":\"$base/status/206\"}" \
  </dev/null >"$work/bypass" 2>&1
[[ $(cat "$work/bypass") == '{"status":206,"body":""}' ]] || fail "NO_PROXY was not honoured: $(cat "$work/bypass")"
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
expect_fetch "with the proxy switched off" "{\"method\":\"get\",\"url\":\"$base/status/205\"}" '{"status":205,"body":""}'
reached_proxy "status/205" && fail "a switched-off proxy was used"

if ((failures)); then
  echo "windows core tests: $failures failed"
  exit 1
fi
echo "windows core tests: all passed"
