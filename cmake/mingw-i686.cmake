# 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686). TARNVEL_MINGW_THREADS picks the compilers'
# thread model: "win32" (the default, the shipped programs) brings no threads runtime, so the programs
# import only what Windows XP SP3 has; "posix" (the Windows test programs) has std::mutex, which
# GoogleTest needs, and links winpthreads, which imports calls of later Windows (GetTickCount64).
# Programs run under Wine when built on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TARNVEL_MINGW_THREADS win32 CACHE STRING "Thread model of the mingw-w64 compilers: win32 (the shipped programs) or posix (the test programs)")
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-${TARNVEL_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-${TARNVEL_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLL to ship: the compiler's runtime goes into each program. Large-address-aware: on 64-bit
# Windows the 32-bit process gets 4 GiB of address space for the one view of the whole file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware")

find_program(WINE_PROGRAM wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
