#!/usr/bin/env bash
# Builds the host library and its tests with a sanitizer and runs them; any report fails the run.
#   scripts/sanitize.sh address   address and undefined behaviour (build/sanitize-address)
#   scripts/sanitize.sh thread    data races (build/sanitize-thread); the random interleavings of
#                                 the VPN commands then run 1,000 operations
# Tests that drive the real window, the page or the tunnel are not part of it (they run other
# programs); the C++ tests (CTest) are.
set -uo pipefail
cd "$(dirname "$0")/.."
kind="${1:-address}"
case "$kind" in
  address) sanitizers=address,undefined ;;
  thread) sanitizers=thread ;;
  *) echo "usage: scripts/sanitize.sh address|thread" >&2; exit 2 ;;
esac

build_dir="build/sanitize-$kind"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The page is not what is checked here: a small fixed one is embedded instead of building ui/.
engine=$(scripts/build-engine.sh) || exit 1
cmake -S . -B "$build_dir" -G Ninja -DKORVEN_FLAVOUR=development -DKORVEN_SING_BOX="$engine" -DKORVEN_SANITIZE="$sanitizers" \
  -DKORVEN_PAGE_DIR="$PWD/fuzz/asset_page" "${launcher[@]}" >/dev/null || exit 1
# The library, its tests and the programs they start (the failing engine, korven-cli, the engine
# helper); not the GUI program.
nice cmake --build "$build_dir" --target korven_tests korven_interleaving_tests failing-engine korven-cli korven-engine-helper || exit 1

# Every report ends the test that made it, with a failure.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-leaks.supp"
run=()
if [[ "$kind" == thread ]]; then
  export KORVEN_INTERLEAVING_OPERATIONS=1000
  # ThreadSanitizer needs the fixed memory layout it was built for.
  run=(setarch "$(uname -m)" -R)
fi
# korven-cli's own tests and the peak-memory case need the plain build: a sanitizer's shadow
# memory would be measured with it.
cd "$build_dir" && "${run[@]}" ctest --output-on-failure --timeout 900 -j2 \
  -E '^(cli|structure)\.|^HostileServer\.ABodyLargerThanTheLimitIsRefusedWithinTheLimitsMemory$'
