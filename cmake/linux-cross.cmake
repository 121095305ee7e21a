# What the Linux cross toolchain files share: Debian's cross compiler for
# `quillmar_triplet` with the target's libraries under /usr/<triplet>, and
# the programs linked statically, as released, so that they run on older
# systems and under qemu-user (`quillmar_qemu`, given `quillmar_qemu_options`)
# with no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${quillmar_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${quillmar_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${quillmar_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# faketime preloads a host library into qemu, which is how the date reaches
# the emulated program: qemu asks the host for the time on its behalf.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${quillmar_qemu} ${quillmar_qemu_options})
string(JOIN " " quillmar_runner ${CMAKE_CROSSCOMPILING_EMULATOR})
set(QUILLMAR_E2E_RUNNER "${quillmar_runner}"
    CACHE STRING "Command prefix for running the binary (an emulator)")
