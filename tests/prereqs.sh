#!/usr/bin/env bash
# Installs what building and testing QUILLMAR needs, where it is missing:
#   tests/prereqs.sh --build      what building the program alone needs
#   tests/prereqs.sh [PACKAGE...] that, and what every test needs, and the
#                                 Debian packages named
# Run as a command (the README's quick start) or sourced (tests/run.sh and
# the CI scripts). On Debian and Ubuntu it installs with apt-get, as root or
# through sudo; elsewhere it names what is missing in one line and stops.
quillmar_need=()
quillmar_tests=yes
if [ "${1:-}" = --build ]; then
  quillmar_tests=
  shift
fi
# A build: CMake, a C++ compiler and a tool for CMake to build with.
command -v cmake >/dev/null 2>&1 || quillmar_need+=(cmake)
command -v "${CXX:-c++}" >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || quillmar_need+=(g++)
command -v make >/dev/null 2>&1 || command -v ninja >/dev/null 2>&1 || quillmar_need+=(make)
if [ -n "$quillmar_tests" ]; then
  # The unit tests, the end-to-end cases (Python, a pinned date), the
  # browser tests, the durability test (strace), the JSON checks and the
  # README's logrotate example.
  [ -f /usr/include/gtest/gtest.h ] || quillmar_need+=(libgtest-dev)
  command -v python3 >/dev/null 2>&1 || quillmar_need+=(python3)
  command -v faketime >/dev/null 2>&1 || quillmar_need+=(faketime)
  [ -n "${QUILLMAR_CHROMIUM:-}" ] || command -v chromium >/dev/null 2>&1 || quillmar_need+=(chromium)
  command -v strace >/dev/null 2>&1 || quillmar_need+=(strace)
  command -v jq >/dev/null 2>&1 || quillmar_need+=(jq)
  command -v logrotate >/dev/null 2>&1 || [ -x /usr/sbin/logrotate ] || quillmar_need+=(logrotate)
  dpkg -s python3-jsonschema >/dev/null 2>&1 || quillmar_need+=(python3-jsonschema)
fi
for quillmar_extra in "$@"; do
  case "$quillmar_extra" in
    clang) command -v clang++ >/dev/null 2>&1 || quillmar_need+=(clang) ;;
    clang-format) command -v clang-format >/dev/null 2>&1 || quillmar_need+=(clang-format) ;;
    *) dpkg -s "$quillmar_extra" >/dev/null 2>&1 || quillmar_need+=("$quillmar_extra") ;;
  esac
done
if [ ${#quillmar_need[@]} -gt 0 ]; then
  quillmar_as=()
  [ "$(id -u)" = 0 ] || quillmar_as=(sudo)
  if ! command -v apt-get >/dev/null 2>&1 || { [ ${#quillmar_as[@]} -gt 0 ] && ! command -v sudo >/dev/null 2>&1; }; then
    echo "Missing packages (Debian's names): ${quillmar_need[*]}; install them, then run this again" >&2
    exit 1
  fi
  echo "Installing: ${quillmar_need[*]}"
  # Quietly, but a failure shows apt's own words.
  quillmar_log=$(mktemp)
  if ! "${quillmar_as[@]}" apt-get update -qq >"$quillmar_log" 2>&1 ||
    ! "${quillmar_as[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq "${quillmar_need[@]}" >>"$quillmar_log" 2>&1; then
    cat "$quillmar_log" >&2
    rm -f "$quillmar_log"
    echo "Could not install: ${quillmar_need[*]}" >&2
    exit 1
  fi
  rm -f "$quillmar_log"
fi
unset quillmar_need quillmar_tests quillmar_extra quillmar_as quillmar_log
