#!/usr/bin/env bash
# The failure injector on its own: its controls (end time, phrase, exit status, launch record)
# and its usage error. Runs under a name of its own; nothing here is named sing-box.
set -u
engine="${KORVEN_TEST_FAILING_ENGINE:-}"
if [[ ! -x "$engine" ]]; then
  echo "FAIL: no failing engine at '$engine'"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Told to end after a second, it announces the start, ends with the phrase and the status.
log=$(KORVEN_FAILING_ENGINE_EXIT_AFTER=1 KORVEN_FAILING_ENGINE_PHRASE="bye" KORVEN_FAILING_ENGINE_EXIT_CODE=3 \
  KORVEN_FAILING_ENGINE_RECORD="$work/launches" "$engine" run -c "$work/config.json" 2>&1)
code=$?
[[ $code == 3 && "$log" == "NOTICE: "*$'\n'"INFO[0000] failing engine started"$'\n'"bye" ]] \
  || fail "a timed end: exit $code, log '$log'"
[[ $(cat "$work/launches") == "launch "*" $work/config.json" ]] || fail "launch record: '$(cat "$work/launches")'"

# Told to end at once, it does so before announcing a start, with status 1 by default.
log=$(KORVEN_FAILING_ENGINE_EXIT_AFTER=0 KORVEN_FAILING_ENGINE_PHRASE="dns: timeout" "$engine" run -c x 2>&1)
code=$?
[[ $code == 1 && "$log" == "NOTICE: "*$'\n'"dns: timeout" ]] || fail "an end at once: exit $code, log '$log'"

# Untold, it stays up until killed.
"$engine" run -c x 2>/dev/null &
pid=$!
sleep 1
kill -0 "$pid" 2>/dev/null || fail "it did not stay up"
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# Usage errors.
"$engine" check -c x >/dev/null 2>&1 && fail "an unknown command was accepted"
"$engine" run >/dev/null 2>&1 && fail "run without -c was accepted"

if ((failures)); then exit 1; fi
echo "failing engine: all cases passed"
