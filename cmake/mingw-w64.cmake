# Cross build of the Windows host program with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix), its tests run under Wine:
#
#   cmake -G Ninja -S . -B build-win --toolchain cmake/mingw-w64.cmake
#   ctest --test-dir build-win
#
# The -posix compilers carry std::thread and std::mutex (winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TELLWICK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TELLWICK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELLWICK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TELLWICK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TELLWICK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the .exe tests through Wine (scripts/wine-test sets up its prefix
# and display).
find_program(TELLWICK_WINE wine)
if(TELLWICK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELLWICK_WINE})
endif()
