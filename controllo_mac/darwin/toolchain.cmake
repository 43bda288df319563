# A Mac as the build target, on a machine that is not one: Zig's clang for
# macOS 13 (arm64 or x86_64, from ZIMBRANO_DARWIN_ARCH), with libc++ and
# Darwin's own C library headers and libSystem stubs. Apple's framework
# headers are not part of it: ../dichiarazioni_apple/ stands in for those.
# ZIMBRANO_DARWIN_PREFIX names a folder of libraries built for the same
# target (see ../darwin.sh); nothing of the host's is looked at.
set(CMAKE_SYSTEM_NAME Darwin)
# Darwin 22 is macOS 13.
set(CMAKE_SYSTEM_VERSION 22.0)
if(NOT ZIMBRANO_DARWIN_ARCH)
  set(ZIMBRANO_DARWIN_ARCH arm64)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIMBRANO_DARWIN_ARCH ZIMBRANO_DARWIN_PREFIX)
set(CMAKE_SYSTEM_PROCESSOR ${ZIMBRANO_DARWIN_ARCH})

set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/cc-${ZIMBRANO_DARWIN_ARCH})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/c++-${ZIMBRANO_DARWIN_ARCH})
set(CMAKE_OBJCXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/c++-${ZIMBRANO_DARWIN_ARCH})
# Not Xcode's: no SDK folder and no -arch; the target says it all.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
# Apple's framework headers, as our declarations have them (a Mac's build
# finds the SDK's through -framework).
get_filename_component(zimbrano_dichiarazioni ${CMAKE_CURRENT_LIST_DIR}/../dichiarazioni_apple ABSOLUTE)
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES ${zimbrano_dichiarazioni})
endforeach()
# The SDK those declarations are of, for the real Mac build's SDK check.
set(ZIMBRANO_SDK_VERSIONE 14.2 CACHE STRING "The macOS SDK version of our declarations")
# Tools that can archive Mach-O objects.
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/ar.sh CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/ranlib.sh CACHE FILEPATH "" FORCE)
# CMake asks for it on Darwin; nothing here installs, LLVM's does if asked.
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool llvm-install-name-tool-14
             PATHS /usr/lib/llvm-14/bin REQUIRED)

if(ZIMBRANO_DARWIN_PREFIX)
  set(CMAKE_FIND_ROOT_PATH ${ZIMBRANO_DARWIN_PREFIX})
  set(CMAKE_PREFIX_PATH ${ZIMBRANO_DARWIN_PREFIX})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${ZIMBRANO_DARWIN_PREFIX}/lib")
  set(ENV{PKG_CONFIG_LIBDIR} ${ZIMBRANO_DARWIN_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing built here runs here: test executables list their tests when
# ctest runs them, on a Mac.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
