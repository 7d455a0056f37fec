// A reader for the string tables' resource scripts, so that the tables can be
// checked on any host without a resource compiler. It understands exactly the
// subset of the script language the tables are written in (comments,
// preprocessor lines, `#pragma code_page`, `LANGUAGE`, `STRINGTABLE` blocks of
// `id, "text"` entries) and rejects anything else with the line it stopped at,
// so a slip in a table fails the checks instead of being skipped silently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RcString {
  unsigned id = 0;
  std::string text;  // UTF-8 with the escapes decoded ("\n" is a real line break)
  int line = 0;      // where the entry starts in the script
};

struct RcStringTable {
  unsigned primaryLang = 0;  // LANG_* value in force for the block
  unsigned subLang = 0;      // SUBLANG_* value
  std::vector<RcString> strings;

  unsigned LangId() const { return (subLang << 10) | primaryLang; }
};

struct RcStringFile {
  unsigned codePage = 0;  // from `#pragma code_page`, 0 when absent
  std::vector<RcStringTable> tables;
};

// Parses `script`. On failure returns false and sets `error` to
// "line N: what went wrong"; `out` is then unspecified.
bool ParseRcStringFile(std::string_view script, RcStringFile& out, std::string& error);

// Reads and parses the file at `path`; a file that cannot be read is an error too.
bool LoadRcStringFile(const std::string& path, RcStringFile& out, std::string& error);
