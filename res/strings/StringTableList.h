// The eleven string tables as the checks see them: where each script is, the
// language offset its numbers start from, the resource language it is stored
// under and the ANSI code page its texts are shown through.
#pragma once

struct StringTableInfo {
  const char* file;   // script in this folder
  int offset;         // language offset: text N is string 2000 + offset + N
  unsigned langId;    // resource language (sublanguage << 10 | primary language)
  unsigned codePage;  // ANSI code page of a system running in that language
  const char* name;
};

inline constexpr int kTextBase = 2000;

inline constexpr StringTableInfo kStringTables[] = {
    {"en.rc", 0, 0x0409, 1252, "English"},
    {"de.rc", 4500, 0x0407, 1252, "German"},
};
