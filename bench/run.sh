#!/usr/bin/env bash
# KORVEN's benchmark: prints each figure as a ratio against its yardstick, measured in the same
# run, and writes the table to build/bench/results.md.
# usage: bench/run.sh [--short] [BUILD_DIR]     (default BUILD_DIR: build/development)
#   --short  one pair of each, 5 s idle states, 2 s iperf3 runs and a small migration document:
#            proves the benchmark still runs (scripts/test.sh uses it); its figures are rough and
#            nothing is asserted on them.
# Measure on an otherwise quiet machine where possible: `bench/run.sh build/production` after
# `scripts/setup.sh production` measures what users run.
set -euo pipefail
cd "$(dirname "$0")/.."
short=()
build=build/development
for arg in "$@"; do
  case "$arg" in
    --short) short=(--short) ;;
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench: unknown option $arg" >&2; exit 2 ;;
    *) build="$arg" ;;
  esac
done

for file in korven korven-cli dist/index.html; do
  [[ -e "$build/$file" ]] || { echo "bench: $build/$file is missing; build with scripts/setup.sh first" >&2; exit 1; }
done
engine="$build/resources/sing-box"  # development builds ship it; else the one setup.sh built
[[ -x "$engine" ]] || engine=$(scripts/build-engine.sh)
for tool in Xvfb openbox xdotool WebKitWebDriver iperf3 ip jq brotli cc pkg-config dbus-run-session python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done

out=build/bench
mkdir -p "$out"
bare="$out/bare_view"
if [[ ! -x "$bare" || bench/bare_view.c -nt "$bare" ]]; then
  # shellcheck disable=SC2046  # pkg-config prints several flags
  cc -O2 -o "$bare" bench/bare_view.c $(pkg-config --cflags --libs webkit2gtk-4.1)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korven-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The developer tool and sing-box run from a copy of their own: the engine is found beside the
# tool, and stopping it by its file touches no other build's engine.
mkdir -p "$work/tool/resources"
cp "$build/korven-cli" "$work/tool/"
cp "$engine" "$work/tool/resources/sing-box"

# sing-box sets up a TUN device and routes: only inside a network namespace of the run's own.
engine_runs=()
if [[ $(id -u) -eq 0 ]] && unshare --pid --fork --mount-proc --net true 2>/dev/null; then
  engine_runs=(--engine-runs)
fi
tests/support/run_isolated.sh "bench: not root, so running in the shared PID and network namespaces" \
  dbus-run-session -- python3 bench/bench.py "${short[@]}" "${engine_runs[@]}" --build "$build" --bare "$bare" \
  --tool "$work/tool" --work "$work" --out "$out/results.md"
