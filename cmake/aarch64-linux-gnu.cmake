# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. The libraries come
# from a sysroot of the arm64 -dev packages (scripts/static-deps makes it and links it to
# build/sysroot-arm64; ORVEL_SYSROOT in the environment names another); the C and C++ runtime
# from the cross compiler's own /usr/aarch64-linux-gnu. Test programs run under
# qemu-aarch64-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(DEFINED ENV{ORVEL_SYSROOT})
  set(orvel_sysroot "$ENV{ORVEL_SYSROOT}")
else()
  get_filename_component(orvel_sysroot "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-arm64" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH "${orvel_sysroot}" /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR}
    "${orvel_sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${orvel_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${orvel_sysroot}")

find_program(ORVEL_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVEL_QEMU_AARCH64}")
