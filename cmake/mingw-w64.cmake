# Cross-build for 64-bit Windows with Debian's mingw-w64 GCC (posix threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar)
set(CMAKE_RANLIB ${_triple}-ranlib)
# The C++, GCC and thread runtimes linked in: an executable needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Libraries and headers come from the mingw sysroot and the cross-built prefix, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VANTREL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${VANTREL_WINDOWS_PREFIX})
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_WINDOWS_PREFIX)

# pkg-config reads the prefix's files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${VANTREL_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Every library of the prefix is static; FindOpenSSL then adds what OpenSSL needs of Windows.
set(OPENSSL_USE_STATIC_LIBS ON)
