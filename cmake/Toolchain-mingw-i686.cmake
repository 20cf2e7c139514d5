# Cross build for 32-bit Windows with the MinGW-w64 i686 toolchain (Debian g++-mingw-w64-i686).
# The filter library, the host kernel and fax codec libraries and the Windows host program come
# out as PE files that run on a 32-bit Windows host (or under Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FAXPAGE_MINGW_PREFIX i686-w64-mingw32)

# The posix thread model has the whole C++ thread library; the win32 one of GCC 12 lacks
# std::mutex and friends. Either works for the module itself.
find_program(FAXPAGE_MINGW_CXX NAMES ${FAXPAGE_MINGW_PREFIX}-g++-posix ${FAXPAGE_MINGW_PREFIX}-g++
  REQUIRED)
find_program(FAXPAGE_MINGW_CC NAMES ${FAXPAGE_MINGW_PREFIX}-gcc-posix ${FAXPAGE_MINGW_PREFIX}-gcc
  REQUIRED)
set(CMAKE_CXX_COMPILER ${FAXPAGE_MINGW_CXX})
set(CMAKE_C_COMPILER ${FAXPAGE_MINGW_CC})
set(CMAKE_RC_COMPILER ${FAXPAGE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FAXPAGE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread are linked in statically, so that every library depends
# only on the system's KERNEL32.dll and msvcrt.dll and on the project's own libraries.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
