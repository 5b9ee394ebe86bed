# Cross-compiles murvo for Linux on 32-bit x86 (g++-i686-linux-gnu); its programs run here directly:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(MURVO_CROSS_TRIPLE i686-linux-gnu)
set(MURVO_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
