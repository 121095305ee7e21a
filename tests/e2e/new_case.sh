#!/usr/bin/env bash
# Writes the expected files of cases from a run of build/quillmar, on purpose:
#   tests/e2e/new_case.sh CASE...   (then read `git diff` before committing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$here/../../build
binary=${QUILLMAR_BINARY:-$build_dir/quillmar}
# The build --version names, as CMake gave it to the binary.
build=$(sed -n 's/^QUILLMAR_BUILD:INTERNAL=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
for c in "$@"; do
  python3 "$here/run_case.py" "$binary" "$c" --update "--build=$build"
done
