# Linux 32-bit ARM, hard float (Raspberry Pi OS 32-bit, Debian armhf) with
# Debian's cross compiler (g++-arm-linux-gnueabihf); the tests run under
# qemu-user (Debian's qemu-user):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(quillmar_triplet arm-linux-gnueabihf)
set(quillmar_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
