#!/usr/bin/env bash
# Runs every test: the development service, host units and integration (CTest), page units,
# screens, a real tunnel in network namespaces, the real window, end to end, the Debian
# package. Every layer runs even when an earlier one fails; the exit status is non-zero when
# any failed.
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

layer "development service tests" python3 -m unittest discover -s devservice/tests -t devservice/tests
layer "host tests" bash -c "cd '$build_dir' && ctest --output-on-failure --timeout 600 -j2"
# KORVEN_SANITIZE=address,undefined (or thread) also runs the host tests in a build with those checkers.
if [[ -n "${KORVEN_SANITIZE:-}" ]]; then
  sanitize_dir="build/sanitize-${KORVEN_SANITIZE//,/-}"
  layer "host tests ($KORVEN_SANITIZE)" bash -c "cmake -S . -B '$sanitize_dir' -G Ninja -DKORVEN_FLAVOUR=development \
    -DKORVEN_SANITIZE='$KORVEN_SANITIZE' >/dev/null && cmake --build '$sanitize_dir' && cd '$sanitize_dir' && \
    ctest --output-on-failure --timeout 600 -j2"
fi
layer "page tests" bash -c "cd ui && npm test --silent"
layer "screen tests" bash -c "cd ui && npm run --silent test:screens"
layer "tunnel tests" tests/tunnel/run.sh "$build_dir"
layer "window shell tests" tests/window/run.sh "$build_dir"
layer "end-to-end tests" tests/e2e/run.sh "$build_dir"
layer "package tests" tests/package/run.sh

if ((${#failed[@]})); then
  printf '== FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "== all test layers passed"
