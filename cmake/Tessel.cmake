# Compiler settings shared by every target of the project, and the layer
# libraries the folders add their sources to.

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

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

# _tessel_layer_target(<file> <glue> <out>): the layer library a source of
# the calling folder goes into (the table in cmake/Layers.cmake).
function(_tessel_layer_target file glue out)
  get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
  tessel_layer_of(${rel} layer)
  if(layer STREQUAL "" OR layer STREQUAL "top")
    message(FATAL_ERROR "${rel}: no layer library takes it (cmake/Layers.cmake)")
  endif()
  if(glue)
    set(${out} tessel_${layer}_win PARENT_SCOPE)
  else()
    set(${out} tessel_${layer} PARENT_SCOPE)
  endif()
endfunction()

function(_tessel_layer_sources glue)
  foreach(file IN LISTS ARGN)
    _tessel_layer_target(${file} ${glue} target)
    get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    target_sources(${target} PRIVATE ${abs})
  endforeach()
endfunction()

# Adds portable sources of the calling folder to their layer's library
# (tessel_base, tessel_device, ...; see docs/layers.md).
function(tessel_core_sources)
  _tessel_layer_sources(OFF ${ARGN})
endfunction()

# Adds Windows glue of the calling folder to its layer's glue library
# (tessel_ui_win, tessel_features_win, ...; Windows build only).
function(tessel_win_sources)
  if(TESSEL_WINDOWS)
    _tessel_layer_sources(ON ${ARGN})
  endif()
endfunction()

# System libraries the calling folder's Windows glue needs (Windows build
# only), linked to the glue library of the folder's layer.
function(tessel_win_libraries)
  if(TESSEL_WINDOWS)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/glue_win.cpp)
    tessel_layer_of(${rel} layer)
    target_link_libraries(tessel_${layer}_win PUBLIC ${ARGN})
  endif()
endfunction()

# One static library per layer, and one per layer for its Windows glue, each
# linking only the layers below it (TESSEL_LAYER_USES_<layer>). The project's
# own tessel_core (every portable layer; on Windows, with the glue) and
# tessel_win (Windows: everything) are what tests and programs link.
function(tessel_define_layers)
  set(stub ${CMAKE_BINARY_DIR}/layers/layer_stub.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Every layer library has a source, even before its folders add theirs.\n")
  foreach(layer IN LISTS TESSEL_LAYERS)
    add_library(tessel_${layer} STATIC ${stub})
    tessel_target_defaults(tessel_${layer})
    add_dependencies(tessel_${layer} tessel_layer_check)
    if(TESSEL_WINDOWS)
      add_library(tessel_${layer}_win STATIC ${stub})
      tessel_target_defaults(tessel_${layer}_win)
      add_dependencies(tessel_${layer}_win tessel_layer_check)
      target_link_libraries(tessel_${layer}_win PUBLIC tessel_${layer})
    endif()
    foreach(lower IN LISTS TESSEL_LAYER_USES_${layer})
      if(NOT lower STREQUAL layer)
        target_link_libraries(tessel_${layer} PUBLIC tessel_${lower})
        if(TESSEL_WINDOWS)
          target_link_libraries(tessel_${layer}_win PUBLIC tessel_${lower}_win)
        endif()
      endif()
    endforeach()
  endforeach()
  target_link_libraries(tessel_base PUBLIC tessel_deps_core)

  add_library(tessel_core STATIC ${stub})
  foreach(layer IN LISTS TESSEL_LAYERS)
    target_link_libraries(tessel_core PUBLIC tessel_${layer})
    if(TESSEL_WINDOWS)
      target_link_libraries(tessel_core PUBLIC tessel_${layer}_win)
    endif()
  endforeach()
  if(TESSEL_WINDOWS)
    add_library(tessel_win STATIC ${stub})
    target_link_libraries(tessel_win PUBLIC tessel_core)
  endif()
endfunction()

# The include check: every build runs cmake/CheckLayers.cmake over the tree
# before it compiles a layer, so an include against the layers fails the
# build; ctest runs it too (layer_includes).
function(tessel_define_layer_check)
  set(patterns)
  foreach(row IN LISTS TESSEL_LAYER_FOLDERS)
    string(REGEX REPLACE " .*" "" folder "${row}")
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(stamp ${CMAKE_BINARY_DIR}/layers/includes.stamp)
  set(script ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/Layers.cmake
    COMMENT "Checking the includes against the layers"
    VERBATIM)
  add_custom_target(tessel_layer_check ALL DEPENDS ${stamp})
  add_test(NAME layer_includes COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${script})
endfunction()

# Resources: each area compiles its .rc files into an OBJECT library named
# tessel_res_<area> (objects, so the linker keeps resources nobody references
# by symbol) and the executables and test programs that need them link it.
# windres reads the .rc files as UTF-8.
if(TESSEL_WINDOWS)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001 -I${CMAKE_SOURCE_DIR}")
endif()
