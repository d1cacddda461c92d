# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64, the tests run under wine:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZRV_GUI=OFF
# Only the parts without Qt build this way (Debian has no Qt for mingw).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZRV_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: the default win32 one has no std::mutex or std::thread.
set(CMAKE_C_COMPILER ${ZRV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZRV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZRV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZRV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no libstdc++, libgcc or winpthread DLLs to find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# add_test runs the .exe files through wine, in a prefix of this build's own; wine's debug channels and
# its offers to install Mono and Gecko stay quiet.
set(ZRV_WINE /usr/lib/wine/wine64 CACHE FILEPATH "wine loader that runs the Windows tests")
set(ZRV_WINESERVER /usr/lib/wine/wineserver CACHE FILEPATH "wine server of that loader")
set(ZRV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${ZRV_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${ZRV_WINE})
