#!/usr/bin/env bash
# The two implementations of the platform facade hold the same module names, so a reader who
# knows where a job lives on one OS finds it at the same name on the other. What only one OS has
# sits in a subfolder named for what it is (linux/posix/, linux/traffic/, windows/win32/).
# Fails, naming the module, when one side has a file the other lacks.
# usage: mirrored.sh [SOURCE_DIR]
set -euo pipefail
platform="${1:-$(dirname "$0")/../..}/src/platform"

modules() { find "$platform/$1" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.hpp' \) -printf '%f\n' | sed 's/\.[ch]pp$//' | sort -u; }
status=0
while IFS= read -r line; do
  case "$line" in
    "<"*) echo "mirrored: platform/linux/${line#< }.* has no counterpart in platform/windows/"; status=1 ;;
    ">"*) echo "mirrored: platform/windows/${line#> }.* has no counterpart in platform/linux/"; status=1 ;;
  esac
done < <(diff <(modules linux) <(modules windows) || true)
((status == 0)) && echo "mirrored: platform/linux/ and platform/windows/ hold the same $(modules linux | wc -l) modules"
exit $status
