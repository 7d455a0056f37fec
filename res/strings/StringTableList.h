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
    {"zh_TW.rc", 500, 0x0404, 950, "Traditional Chinese"},
    {"ja.rc", 1000, 0x0411, 932, "Japanese"},
    {"ko.rc", 1500, 0x0412, 949, "Korean"},
    {"zh_CN.rc", 2000, 0x0804, 936, "Simplified Chinese"},
    {"es.rc", 2500, 0x0C0A, 1252, "Spanish"},
    {"pt.rc", 3000, 0x0816, 1252, "Portuguese"},
    {"it.rc", 3500, 0x0410, 1252, "Italian"},
    {"fr.rc", 4000, 0x040C, 1252, "French"},
    {"de.rc", 4500, 0x0407, 1252, "German"},
    {"ru.rc", 5000, 0x0419, 1251, "Russian"},
};
