#!/usr/bin/env bash
# Runs every test: the lint, the development service, host units and integration (CTest), page units,
# screens, a real tunnel and leak tests in network namespaces, the real window (X11 and Wayland), end to end,
# the Debian package, the Windows core and application under wine, and a short run of the benchmark. Every layer runs even when an earlier one fails; the
# exit status is non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh development || exit 1
build_dir=build/development

failed=()
layer() {  # layer NAME COMMAND...
  local name="$1"
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}

# eslint, ruff and clang-tidy (and clang-format once the tree is formatted): see scripts/lint.sh.
layer "lint" scripts/lint.sh "$build_dir"
layer "development service tests" python3 -m unittest discover -s devservice/tests -t devservice/tests
layer "host tests" bash -c "cd '$build_dir' && ctest --output-on-failure --timeout 600 -j2"
# Each fuzz target for a short time; `scripts/fuzz.sh SECONDS` runs them longer.
layer "fuzzing (short)" scripts/fuzz.sh --check
# One sanitizer per run keeps the whole within CI's time: thread by default, where the random
# interleavings of the VPN commands run 1,000 operations; KORVEN_SANITIZER=address for the other,
# none for neither.
sanitizer="${KORVEN_SANITIZER:-thread}"
[[ "$sanitizer" == none ]] || layer "sanitizer ($sanitizer)" scripts/sanitize.sh "$sanitizer"
layer "page tests" bash -c "cd ui && npm test --silent"
layer "screen tests" bash -c "cd ui && npm run --silent test:screens"
layer "tunnel tests" tests/tunnel/run.sh "$build_dir"
layer "leak tests" tests/leak/run.sh "$build_dir"
layer "window shell tests" tests/window/run.sh "$build_dir"
layer "window shell tests on Wayland" tests/wayland/run.sh "$build_dir"
layer "end-to-end tests" tests/e2e/run.sh "$build_dir"
layer "package tests" tests/package/run.sh
# The core cross-built for 64-bit Windows with mingw-w64 and run under wine.
layer "windows core tests (wine)" tests/windows/run.sh "$build_dir"
# korven.exe, sing-box.exe and the installer as a user gets them: installed, run and removed.
layer "windows application tests (wine)" tests/windows/app.sh
# Only proves the benchmark still runs; its figures are not checked.
layer "benchmark (short run)" bench/run.sh --short "$build_dir"

if ((${#failed[@]})); then
  printf '== FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "== all test layers passed"
