#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang-19, address and undefined sanitizers, and
# runs each for a given time from its seed corpus (fuzz/corpus/NAME) with its dictionary
# (fuzz/NAME.dict) where there is one. New inputs go to build/fuzz/corpus/NAME, never into the
# repository; a crash or a broken property leaves its input in build/fuzz/findings/ and makes
# the run fail. Copy a finding into fuzz/corpus/NAME once its fault is fixed.
#
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 60 s, every target)
#        scripts/fuzz.sh --check                               (the test command's short run: 20 s)
# A summary line per target: executions, coverage (edges), corpus size, crashes.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [[ "${1:-}" == "--check" ]]; then
  seconds=20
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi

command -v clang++-19 >/dev/null || { echo "fuzz: clang-19 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
build_dir=build/fuzz
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-19 CXX=clang++-19 cmake -S . -B "$build_dir" -G Ninja -DKORVEN_FUZZ=ON -DKORVEN_BUILD_TESTS=OFF \
  -DKORVEN_FLAVOUR=production -DKORVEN_PAGE_DIR="$PWD/fuzz/asset_page" "${launcher[@]}" >/dev/null || exit 1
nice cmake --build "$build_dir" --target korven-fuzz || exit 1

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$build_dir/findings"
failed=()
for name in "${targets[@]}"; do
  binary="$build_dir/fuzz/fuzz-$name"
  [[ -x "$binary" ]] || { echo "fuzz: no target $name" >&2; failed+=("$name"); continue; }
  work_corpus="$build_dir/corpus/$name"
  mkdir -p "$work_corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1
           -artifact_prefix="$build_dir/findings/$name-")
  [[ -f "fuzz/$name.dict" ]] && options+=(-dict="fuzz/$name.dict")
  log="$build_dir/fuzz-$name.log"
  echo "== fuzz $name (${seconds} s)"
  nice "$binary" "${options[@]}" "$work_corpus" "fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$work_corpus" -type f | wc -l)
  crashes=$(grep -c '^==[0-9]*== *ERROR\|^property broken\|deadly signal' "$log")
  printf '%-16s executions %-10s coverage %-6s corpus %-6s crashes %s\n' "$name" "${runs:-?}" "${edges:-?}" "$corpus" "$crashes"
  if ((status != 0)); then
    grep -m1 -A12 '^==[0-9]*== *ERROR\|^property broken\|deadly signal' "$log" >&2
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  printf 'fuzz: FAILED: %s (logs in %s)\n' "${failed[*]}" "$build_dir" >&2
  exit 1
fi
