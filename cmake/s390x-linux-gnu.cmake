# Cross-compiles murvo for big-endian s390x (g++-s390x-linux-gnu), under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(MURVO_CROSS_TRIPLE s390x-linux-gnu)
set(MURVO_CROSS_PROCESSOR s390x)
set(MURVO_CROSS_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
