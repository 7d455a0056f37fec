# The layers of the tree, lowest first, and the folders that make them up.
# Read by the build (which library a folder's sources go into, what a layer's
# library links) and by cmake/CheckLayers.cmake (which includes a file may
# have). docs/layers.md draws them.
#
# A folder's portable code and its Windows glue may sit in different layers:
# ui's portable arithmetic and the flow-UI seam sit in base, below the drive
# object, so the zone flows can use them; ui's windows sit in ui. A file is
# glue when its name has "_win." or ends in Dlg or Wnd (before the extension).

set(TESSEL_LAYERS base device emulator postrel ui features panel app)

# What each layer may include and link, itself included. The emulator stands
# beside the drive object: only the composition roots (app) and the programs
# and tests above everything reach it.
set(TESSEL_LAYER_USES_base base)
set(TESSEL_LAYER_USES_device base device)
set(TESSEL_LAYER_USES_emulator base device emulator)
set(TESSEL_LAYER_USES_postrel base device postrel)
set(TESSEL_LAYER_USES_ui base device postrel ui)
set(TESSEL_LAYER_USES_features base device postrel ui features)
set(TESSEL_LAYER_USES_panel base device postrel ui features panel)
set(TESSEL_LAYER_USES_app base device emulator postrel ui features panel app)

# <folder> <layer of its portable code> <layer of its glue>
set(TESSEL_LAYER_FOLDERS
    "base base base"
    "res base base"
    "device device device"
    "zone device features"
    "filetools device features"
    "emulator emulator emulator"
    "postrel postrel postrel"
    "ui base ui"
    "lock features features"
    "boottools features features"
    "mailui features features"
    "panel panel panel"
    "app app app")

# Files outside their folder's rule: Windows halves of portable interfaces of
# a lower layer (the MD5 and the random source the zone flows use), and programs (a demo driver).
set(TESSEL_LAYER_FILES
    "filetools/PasswordHasher_win.cpp device"
    "filetools/SecureRandom_win.cpp device"
    "postrel/MailDemo_win.cpp top")

# Feature folders do not include each other; what a feature may include of
# the panel (its command contract). The panel, a layer above, includes the
# features' command headers.
set(TESSEL_FEATURE_FOLDERS zone filetools lock boottools mailui)
set(TESSEL_FEATURE_SHARED panel/PanelHost_win.h)

# Folders of programs, outside components and tests: above every layer, they
# may include anything. So may test sources and test helpers anywhere.
set(TESSEL_TOP_FOLDERS cli components tests tools)

# _tessel_is_test(<path> <out>): test sources, test helpers and benchmarks.
function(_tessel_is_test path out)
  get_filename_component(name ${path} NAME)
  if(name MATCHES "_test\\.|_bench\\.|TestHost\\.h$|TestUtil\\.h$|^GuiTest_win\\.")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# tessel_layer_of(<path relative to the root> <out>): the layer of a file, or
# "top" for programs and tests, or "" for a folder the table does not know.
function(tessel_layer_of path out)
  foreach(row IN LISTS TESSEL_LAYER_FILES)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 file)
    if(path STREQUAL file)
      list(GET row 1 layer)
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  _tessel_is_test(${path} test)
  string(REGEX REPLACE "/.*" "" folder "${path}")
  if(test OR folder IN_LIST TESSEL_TOP_FOLDERS)
    set(${out} top PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${path} NAME_WE)
  get_filename_component(full ${path} NAME)
  set(column 1)
  if(full MATCHES "_win\\." OR name MATCHES "(Dlg|Wnd)$")
    set(column 2)
  endif()
  set(${out} "" PARENT_SCOPE)
  foreach(row IN LISTS TESSEL_LAYER_FOLDERS)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 f)
    if(f STREQUAL folder)
      list(GET row ${column} layer)
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
