#!/usr/bin/env bash
# Runs every test: host units and integration (CTest), page units, screens, end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh development
build_dir=build/development

echo "== development service tests"
python3 -m unittest discover -s devservice/tests -t devservice/tests

echo "== host tests"
(cd "$build_dir" && ctest --output-on-failure --timeout 600 -j2)

if [[ -f ui/package.json ]]; then
  echo "== page tests"
  (cd ui && npm test --silent)
fi

if [[ -f ui/package.json ]] && grep -q '"test:screens"' ui/package.json; then
  echo "== screen tests"
  (cd ui && npm run --silent test:screens)
fi

echo "== window shell tests"
tests/window/run.sh "$build_dir"

if [[ -x tests/e2e/run.sh ]]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh "$build_dir"
fi
