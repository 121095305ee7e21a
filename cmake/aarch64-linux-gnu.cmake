# Linux ARM64 with Debian's cross compiler (g++-aarch64-linux-gnu); the tests
# run under qemu-user (Debian's qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu)
# faketime preloads a host library into qemu, which is how the date reaches the
# emulated program; -U keeps the ARM64 loader from trying to load it as well
# (it would say so on standard error).
set(QUILLMAR_E2E_RUNNER "/usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu -U LD_PRELOAD"
    CACHE STRING "Command prefix for running the binary (an emulator)")
