// The empty personal folder file compiled into portable code (tesselctl, the
// native tests). Empty when the build has no template.
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> EmbeddedPstTemplate();
