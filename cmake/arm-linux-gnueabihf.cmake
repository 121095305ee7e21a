# Linux 32-bit ARM, hard float (Raspberry Pi OS 32-bit, Debian armhf) with
# Debian's cross compiler (g++-arm-linux-gnueabihf); the tests run under
# qemu-user (Debian's qemu-user):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(quillmar_triplet arm-linux-gnueabihf)
set(quillmar_qemu qemu-arm)
# The tests run on the Raspberry Pi 2's processor, the oldest that Debian's
# armhf code (ARMv7) runs on; the Pi 1 and Zero (ARMv6) cannot run it.
set(quillmar_qemu_options -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
