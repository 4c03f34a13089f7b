# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
# The programs link libgcc, libstdc++ and winpthread statically, so that each .exe runs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kit_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kit_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kit_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kit_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kit_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Tests and tools built here run through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# One .exe with zlib inside: no DLL to carry beside it.
set(ZLIB_USE_STATIC_LIBS ON)
# pkg-config looks only at the target's own libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${kit_mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
