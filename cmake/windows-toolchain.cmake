# Cross-building for 64-bit Windows with the posix-thread MinGW-w64 compilers.
# The libraries come from the folder scripts/windows-deps.sh fills (default
# ~/.cache/tramelo/windows; TRAMELO_WINDOWS_PREFIX names another): Qt in
# qt6-mingw/, the rest in win64-deps/. The host's Qt of the same version
# serves as host tools (moc, rcc, uic).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${_triple}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${_triple}-windres)
set(CMAKE_AR /usr/bin/${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${_triple}-ranlib CACHE FILEPATH "")

if(NOT TRAMELO_WINDOWS_PREFIX)
  if(DEFINED ENV{TRAMELO_WINDOWS_PREFIX} AND NOT "$ENV{TRAMELO_WINDOWS_PREFIX}" STREQUAL "")
    set(TRAMELO_WINDOWS_PREFIX "$ENV{TRAMELO_WINDOWS_PREFIX}")
  else()
    set(TRAMELO_WINDOWS_PREFIX "$ENV{HOME}/.cache/tramelo/windows")
  endif()
endif()
set(TRAMELO_WINDOWS_PREFIX "${TRAMELO_WINDOWS_PREFIX}" CACHE PATH "Libraries of the Windows build")
# try_compile projects include this file again and see only listed variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRAMELO_WINDOWS_PREFIX)

# The libraries first, then the compilers' own folder: both hold a zlib.
set(_prefixes ${TRAMELO_WINDOWS_PREFIX}/qt6-mingw ${TRAMELO_WINDOWS_PREFIX}/win64-deps)
set(CMAKE_FIND_ROOT_PATH ${_prefixes} /usr/${_triple})
set(CMAKE_PREFIX_PATH ${_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
set(OPENSSL_ROOT_DIR ${TRAMELO_WINDOWS_PREFIX}/win64-deps)
