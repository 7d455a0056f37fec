# Outside libraries, all from Debian packages (native and MinGW builds).

find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_library(GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
find_library(GPGERROR_LIBRARY NAMES gpg-error REQUIRED)
find_package(ZLIB REQUIRED)

add_library(tessel_gcrypt INTERFACE)
target_include_directories(tessel_gcrypt INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(tessel_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPGERROR_LIBRARY})
if(TESSEL_WINDOWS)
  target_link_libraries(tessel_gcrypt INTERFACE ws2_32)
endif()

# What the portable core itself links: nothing but the standard library and
# threads; libgcrypt only natively, where it stands in for the crypto provider.
add_library(tessel_deps_core INTERFACE)
find_package(Threads REQUIRED)
target_link_libraries(tessel_deps_core INTERFACE Threads::Threads)
if(NOT TESSEL_WINDOWS)
  target_link_libraries(tessel_deps_core INTERFACE tessel_gcrypt)
endif()

if(TESSEL_WINDOWS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  if(TESSEL_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
