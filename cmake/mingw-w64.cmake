# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Every executable is linked statically, so a .exe runs alone on a machine (or a Wine prefix)
# that has none of the MinGW run-time DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tarnlink_mingw x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex exist (the win32 model lacks them in GCC 12).
find_program(CMAKE_CXX_COMPILER NAMES ${tarnlink_mingw}-g++-posix ${tarnlink_mingw}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${tarnlink_mingw}-gcc-posix ${tarnlink_mingw}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${tarnlink_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tarnlink_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 and later: the wide-character and Winsock functions used are all there.
# GCC 12's -Wrestrict reports overlapping copies inside std::string's own inlined code where none
# can happen (GCC bug 105329); with warnings as errors it would refuse sound string code, so it is
# off for this compiler.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -Wno-restrict")
