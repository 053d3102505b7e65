#!/usr/bin/env bash
# The project's own lint: eslint over the page (TypeScript rules, no import cycles), ruff over the
# Python, clang-tidy over the host's sources (their compile commands from a build; the Windows
# folders with the Windows build's, configured in build/windows when missing) and, once the tree
# has been formatted in one go (the file .clang-format-enforced marks that), clang-format over
# every C++ file. Every check runs even when an earlier one fails.
# usage: scripts/lint.sh [BUILD_DIR]        (default: build/development, built by scripts/setup.sh)
#        scripts/lint.sh --install-tools    (ruff into the user's cache; scripts/setup.sh calls it)
set -uo pipefail
cd "$(dirname "$0")/.."

# ruff comes from PyPI, into a virtual environment outside the clone, once per version.
ruff_version=0.17.7
ruff_home="${XDG_CACHE_HOME:-$HOME/.cache}/korven/ruff-$ruff_version"

install_ruff() {
  [[ -x "$ruff_home/bin/ruff" ]] && return 0
  rm -rf "$ruff_home"
  if python3 -m venv "$ruff_home" &&
    "$ruff_home/bin/pip" install --quiet --disable-pip-version-check "ruff==$ruff_version"; then
    return 0
  fi
  rm -rf "$ruff_home"
  echo "lint: ruff $ruff_version could not be installed from PyPI" >&2
  return 1
}

if [[ "${1:-}" == --install-tools ]]; then
  install_ruff
  exit
fi
build_dir="${1:-build/development}"

failed=()
check() {  # check NAME COMMAND...
  local name="$1"
  shift
  echo "-- $name"
  "$@" || failed+=("$name")
}

check eslint bash -c "cd ui && npm run --silent lint"
if install_ruff; then
  check ruff "$ruff_home/bin/ruff" check --quiet .
else
  failed+=(ruff)
fi
# Only the findings: not the progress lines, nor the counts of what system headers hold.
tidy() {  # tidy BUILD_DIR FILE_REGEX
  run-clang-tidy-19 -clang-tidy-binary clang-tidy-19 -p "$1" -j "$(nproc)" -quiet "$2" 2>&1 |
    grep -v -E '^(Running clang-tidy|\[ *[0-9]+/[0-9]+\]|[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter|$)'
  return "${PIPESTATUS[0]}"
}
if [[ -f "$build_dir/compile_commands.json" ]]; then
  check clang-tidy tidy "$build_dir" "$PWD/src/"
else
  echo "lint: no $build_dir/compile_commands.json; build first (scripts/setup.sh)" >&2
  failed+=(clang-tidy)
fi
# The Windows folders (src/*/windows/) as the mingw-w64 build compiles them; configuring is
# enough, tests/windows/run.sh builds the same folder later.
windows_build=build/windows
if [[ -f "$windows_build/compile_commands.json" ]] ||
  cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DKORVEN_FLAVOUR=development >/dev/null; then
  check "clang-tidy (Windows)" tidy "$windows_build" "$PWD/src/[^/]+/windows/[^/]+\\.cpp$"
else
  echo "lint: $windows_build could not be configured (mingw-w64, scripts/apt-packages.txt)" >&2
  failed+=("clang-tidy (Windows)")
fi
if [[ -f .clang-format-enforced ]]; then
  check clang-format bash -c "git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format-19 --dry-run --Werror"
fi

if ((${#failed[@]})); then
  echo "lint: failed: ${failed[*]}" >&2
  exit 1
fi
echo "lint: clean"
