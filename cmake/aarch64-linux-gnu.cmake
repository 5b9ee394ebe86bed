# Cross-compiles murvo for 64-bit ARM (g++-aarch64-linux-gnu), run under qemu-user:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(MURVO_CROSS_TRIPLE aarch64-linux-gnu)
set(MURVO_CROSS_PROCESSOR aarch64)
set(MURVO_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
