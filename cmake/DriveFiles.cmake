# The drive's file set: the files that ship on the drive, stripped of their
# debug information, laid out in <build>/drive/ by "cmake --build --preset
# windows --target drive" (which lists them with their sizes).
set(TESSEL_DRIVE_DIR ${CMAKE_BINARY_DIR}/drive)
set(drive_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TESSEL_DRIVE_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSEL_DRIVE_DIR})
set(drive_targets)
# The program first, then the libraries it loads, as far as they are built.
foreach(target Tessel Postrel RodoVezEvod XceedZip)
  if(TARGET ${target})
    list(APPEND drive_commands COMMAND ${CMAKE_STRIP} --strip-all -o
         ${TESSEL_DRIVE_DIR}/$<TARGET_FILE_NAME:${target}> $<TARGET_FILE:${target}>)
    list(APPEND drive_targets ${target})
  endif()
endforeach()
add_custom_target(drive ${drive_commands}
  COMMAND ls -l ${TESSEL_DRIVE_DIR}
  DEPENDS ${drive_targets}
  COMMENT "The drive's files, stripped, in ${TESSEL_DRIVE_DIR}"
  VERBATIM)
