# cmake -DINPUT=<file> -DOUTPUT=<cpp> -P EmbedTemplate.cmake
# Writes a C++ source that holds the bytes of INPUT (none without INPUT).
set(body "")
if(DEFINED INPUT)
  file(READ ${INPUT} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
endif()
file(WRITE ${OUTPUT}.tmp
"// Generated from the personal folder template; do not edit.
#include \"postrel/PstTemplateData.h\"

namespace {
const uint8_t kTemplate[] = {${body}0};
}

std::span<const uint8_t> EmbeddedPstTemplate() { return {kTemplate, sizeof kTemplate - 1}; }
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
