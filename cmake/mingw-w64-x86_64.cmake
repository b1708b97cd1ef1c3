# Cross-compiles for Windows x64 with Debian's MinGW-w64 (the posix thread model, which the
# framework's std::thread and std::mutex use). The framework's CMake package and its juceaide come
# from this (Linux) machine; the libraries the framework draws from the system on Linux (zlib,
# libpng, libjpeg, expat) are static Windows builds: zlib from Debian's MinGW package, the others
# built by scripts/build-windows into LIVEMASTER_WINDOWS_DEPS.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (mingwTriplet x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingwTriplet}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingwTriplet}-g++-posix)
set (CMAKE_RC_COMPILER ${mingwTriplet}-windres)
set (CMAKE_AR ${mingwTriplet}-gcc-ar-posix CACHE FILEPATH "Archiver")
set (CMAKE_RANLIB ${mingwTriplet}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

if (NOT LIVEMASTER_WINDOWS_DEPS AND DEFINED ENV{LIVEMASTER_WINDOWS_DEPS})
    set (LIVEMASTER_WINDOWS_DEPS $ENV{LIVEMASTER_WINDOWS_DEPS})
endif()
# Try-compiles run in their own projects; they must see the same value.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LIVEMASTER_WINDOWS_DEPS)

set (CMAKE_FIND_ROOT_PATH /usr/${mingwTriplet} ${LIVEMASTER_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's package is the host's; its modules are source code and compile for any target.
if (NOT JUCE_DIR)
    file (GLOB juceConfigs /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake /usr/lib/cmake/JUCE-*/JUCEConfig.cmake)
    if (juceConfigs)
        list (GET juceConfigs 0 juceConfig)
        get_filename_component (juceConfigDir ${juceConfig} DIRECTORY)
        set (JUCE_DIR ${juceConfigDir} CACHE PATH "The framework's CMake package")
    endif()
endif()

# Static zlib, so that the DLL needs no zlib1.dll beside it.
set (ZLIB_USE_STATIC_LIBS ON)
set (ZLIB_LIBRARY /usr/${mingwTriplet}/lib/libz.a CACHE FILEPATH "Static zlib")
set (ZLIB_INCLUDE_DIR /usr/${mingwTriplet}/include CACHE PATH "zlib headers")

# Nothing of MinGW's runtime is left as a DLL: the plug-in and the stand-in import only Windows' own.
set (staticRuntime "-static -static-libgcc -static-libstdc++")
set (CMAKE_EXE_LINKER_FLAGS_INIT "${staticRuntime}")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "${staticRuntime}")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "${staticRuntime}")
# Release binaries ship without their symbol tables (about half of the DLL's size).
set (CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
set (CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
