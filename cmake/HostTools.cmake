# tessel_host_tool(<var> <tool>): sets <var> to the path of host tool <tool>
# (an executable of tools/<tool>/) and makes sure it is built before use.
# Natively the tools are ordinary targets; in the Windows build they come from
# a host-compiled sub-build, so generators never need Wine at build time.

if(TESSEL_WINDOWS)
  include(ExternalProject)
  set(TESSEL_HOST_TOOLS_BIN ${CMAKE_BINARY_DIR}/host-tools/build/bin)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools/build
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
               -G Ninja
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
else()
  set(TESSEL_ROOT ${CMAKE_SOURCE_DIR})
  set(TESSEL_HOST_TOOLS_BIN ${CMAKE_BINARY_DIR}/tools/bin)
endif()

function(tessel_host_tool var tool)
  if(TESSEL_WINDOWS)
    set(${var} ${TESSEL_HOST_TOOLS_BIN}/${tool} PARENT_SCOPE)
    set(${var}_DEPENDS host_tools PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${tool}> PARENT_SCOPE)
    set(${var}_DEPENDS ${tool} PARENT_SCOPE)
  endif()
endfunction()
