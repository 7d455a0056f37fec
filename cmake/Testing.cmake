# tessel_add_gtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [GUI])
#
# One GoogleTest executable, run by ctest, with the test programs'
# composition root (tests/TestRoot.cpp). Natively it runs under the
# sanitizers; in the Windows build ctest runs it under Wine (the toolchain's
# CROSSCOMPILING_EMULATOR) inside the build's own Wine prefix, which the
# "wine" fixture creates on demand and keeps a wineserver alive for. GUI tests
# need the X display that scripts/test.sh starts.

if(TESSEL_WINDOWS)
  # Test programs run through scripts/wine-test.sh rather than plain wine,
  # so a Wine process they leave behind never holds ctest's output pipe.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-test.sh)
  set(TESSEL_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  set(TESSEL_WINE_ENV
      HOME=${TESSEL_WINE_DIR}/home
      WINEPREFIX=${TESSEL_WINE_DIR}/prefix
      WINEDEBUG=-all
      WINEARCH=win64
      "WINEDLLOVERRIDES=mscoree,mshtml=\;winemenubuilder.exe=d")
  add_test(NAME wine_prefix_start
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh start ${TESSEL_WINE_DIR})
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_prefix_stop
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh stop ${TESSEL_WINE_DIR})
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# Time-out, working folder, the Wine environment and the GUI label of a test.
function(_tessel_test_properties name timeout gui)
  if(NOT timeout)
    set(timeout 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(TESSEL_WINDOWS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
                         ENVIRONMENT "${TESSEL_WINE_ENV}")
  endif()
  if(gui)
    set_tests_properties(${name} PROPERTIES LABELS gui)
  endif()
endfunction()

function(tessel_add_gtest)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  tessel_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tessel_test_root GTest::gtest_main GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  _tessel_test_properties(${T_NAME} "${T_TIMEOUT}" "${T_GUI}")
endfunction()

# A test that is a command (a checker script, a whole-program run). In the
# Windows build it gets the Wine environment and fixture too.
function(tessel_add_command_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "COMMAND" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  _tessel_test_properties(${T_NAME} "${T_TIMEOUT}" "${T_GUI}")
endfunction()

# tessel_add_e2e_test(NAME <name> SCRIPT <file.py> [TIMEOUT <s>])
#
# An end-to-end test: a Python script using tests/e2e/tessel_e2e.py drives
# Tessel.exe under Wine on an emulated drive, with its own display, prefix
# and drive (see tests/e2e/README.md). Windows build only; it needs the
# native tesselctl (TESSEL_NATIVE_TESSELCTL, by default the native preset's).
if(TESSEL_WINDOWS)
  set(TESSEL_NATIVE_TESSELCTL ${CMAKE_SOURCE_DIR}/build/native/cli/tesselctl
      CACHE FILEPATH "The native tesselctl the end-to-end tests drive the emulated drive with")
  set(TESSEL_NATIVE_WINE_VOLUME ${CMAKE_SOURCE_DIR}/build/native/emulator/libtessel_wine_volume.so
      CACHE FILEPATH "The native library preloaded into Wine for the zone's figures at a letter")
endif()
function(tessel_add_e2e_test)
  if(NOT TESSEL_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;SCRIPT;TIMEOUT" "" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(script ${T_SCRIPT} ABSOLUTE)
  add_test(NAME ${T_NAME} COMMAND ${Python3_EXECUTABLE} ${script})
  set(libs "$<TARGET_FILE:Postrel>:$<TARGET_FILE:XceedZip>:$<TARGET_FILE:RodoVezEvod>")
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "e2e;gui"
    FIXTURES_REQUIRED e2e_template
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e;TESSEL_E2E_BUILD=${CMAKE_BINARY_DIR};TESSEL_CTL=${TESSEL_NATIVE_TESSELCTL};TESSEL_E2E_PROBE=$<TARGET_FILE:winprobe>;TESSEL_E2E_EXE=$<TARGET_FILE:Tessel>;TESSEL_E2E_LIBS=${libs};TESSEL_E2E_PRELOAD=${TESSEL_NATIVE_WINE_VOLUME}")
endfunction()
