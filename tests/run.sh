#!/usr/bin/env bash
# Builds QUILLMAR and runs every test: the unit tests and the end-to-end cases.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/prereqs.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
