# Compiler settings shared by every target of the project.

set(TESSEL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                    -Woverloaded-virtual -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
if(TESSEL_WERROR)
  list(APPEND TESSEL_WARNINGS -Werror)
endif()

if(NOT TESSEL_WINDOWS AND TESSEL_SANITIZE)
  set(TESSEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                             -fno-sanitize-recover=undefined)
  add_compile_options(${TESSEL_SANITIZER_FLAGS})
  add_link_options(${TESSEL_SANITIZER_FLAGS})
endif()

if(TESSEL_WINDOWS)
  # ANSI Win32 entry points (the system works on single-byte texts), and
  # nothing older than Windows 2000 in the headers' view of the API.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

function(tessel_target_defaults target)
  target_compile_options(${target} PRIVATE ${TESSEL_WARNINGS})
endfunction()

# Adds sources to the portable core.
function(tessel_core_sources)
  target_sources(tessel_core PRIVATE ${ARGN})
endfunction()

# Adds sources to the Windows glue library (Windows build only).
function(tessel_win_sources)
  if(TESSEL_WINDOWS)
    target_sources(tessel_win PRIVATE ${ARGN})
  endif()
endfunction()

# Resources: each area compiles its .rc files into an OBJECT library named
# tessel_res_<area> (objects, so the linker keeps resources nobody references
# by symbol) and the executables and test programs that need them link it.
# windres reads the .rc files as UTF-8.
if(TESSEL_WINDOWS)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001 -I${CMAKE_SOURCE_DIR}")
endif()
