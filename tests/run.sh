#!/usr/bin/env bash
# Builds QUILLMAR and runs every test: the unit tests, the end-to-end cases
# and the browser tests. What they need is installed first where it is
# missing (tests/prereqs.sh), so that a fresh machine skips none of them.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/prereqs.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
