# Shared by the Linux cross toolchain files: set MURVO_CROSS_TRIPLE (the
# Debian cross compiler's prefix), MURVO_CROSS_PROCESSOR and, where the
# programs can't run here directly, MURVO_CROSS_EMULATOR, then include this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MURVO_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${MURVO_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${MURVO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(MURVO_CROSS_EMULATOR)
  # qemu-user, with the target's libraries for the dynamically linked tests.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MURVO_CROSS_EMULATOR} -L /usr/${MURVO_CROSS_TRIPLE})
endif()
# GoogleTest for the target, built from Debian's source package googletest.
set(MURVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
