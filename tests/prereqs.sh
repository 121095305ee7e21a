#!/usr/bin/env bash
# Installs what building and testing QUILLMAR needs, when it is missing.
# Sourced by tests/run.sh and .ci/run; installs only when run as root.
quillmar_need=()
command -v cmake >/dev/null 2>&1 || quillmar_need+=(cmake)
command -v g++ >/dev/null 2>&1 || quillmar_need+=(g++)
command -v python3 >/dev/null 2>&1 || quillmar_need+=(python3)
command -v faketime >/dev/null 2>&1 || quillmar_need+=(faketime)
[ -f /usr/include/gtest/gtest.h ] || quillmar_need+=(libgtest-dev)
for extra in "$@"; do
  case "$extra" in
    clang) command -v clang++ >/dev/null 2>&1 || quillmar_need+=(clang) ;;
    clang-format) command -v clang-format >/dev/null 2>&1 || quillmar_need+=(clang-format) ;;
    *) dpkg -s "$extra" >/dev/null 2>&1 || quillmar_need+=("$extra") ;;
  esac
done
if [ ${#quillmar_need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${quillmar_need[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${quillmar_need[@]}" >/dev/null
  else
    echo "Missing packages: ${quillmar_need[*]} (install them, e.g. with sudo apt-get install)" >&2
    exit 1
  fi
fi
unset quillmar_need extra
