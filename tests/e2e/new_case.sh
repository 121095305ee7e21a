#!/usr/bin/env bash
# Writes the expected files of cases from a run of build/quillmar, on purpose:
#   tests/e2e/new_case.sh CASE...   (then read `git diff` before committing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${QUILLMAR_BINARY:-$here/../../build/quillmar}
for c in "$@"; do
  python3 "$here/run_case.py" "$binary" "$c" --update
done
