# Linux ARM64 (Raspberry Pi OS 64-bit, Debian arm64) with Debian's cross
# compiler (g++-aarch64-linux-gnu); the tests run under qemu-user (Debian's
# qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(quillmar_triplet aarch64-linux-gnu)
set(quillmar_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
