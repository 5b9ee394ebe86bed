# Cross-compiles murvo for 32-bit ARM with hardware floats, as on a Raspberry Pi (g++-arm-linux-gnueabihf), under qemu-user:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(MURVO_CROSS_TRIPLE arm-linux-gnueabihf)
set(MURVO_CROSS_PROCESSOR arm)
set(MURVO_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
