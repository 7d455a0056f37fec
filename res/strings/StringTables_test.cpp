// Checks of the eleven string tables as written: every table has exactly the
// English numbers, under its own resource language, and every translation
// keeps what the program relies on (format directives, line breaks, the
// spacing the caller builds on, numbers and product names). Reads the scripts
// with a parser of our own, so it runs without a resource compiler.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/ControllerIds.h"
#include "res/strings/RcStringTable.h"
#include "res/strings/StringTableList.h"

namespace {

using Texts = std::map<int, std::string>;  // text number -> text

RcStringFile Load(const StringTableInfo& info) {
  RcStringFile file;
  std::string error;
  EXPECT_TRUE(LoadRcStringFile(std::string(TESSEL_STRINGS_DIR) + "/" + info.file, file, error))
      << error;
  return file;
}

// The interface texts of a table, by text number.
Texts InterfaceTexts(const RcStringFile& file, int offset) {
  Texts out;
  for (const auto& table : file.tables) {
    for (const auto& s : table.strings) {
      if (s.id >= static_cast<unsigned>(kTextBase)) {
        out[static_cast<int>(s.id) - kTextBase - offset] = s.text;
      }
    }
  }
  return out;
}

// The printf directives of a text, in order ("%%" is not one).
std::vector<std::string> Directives(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 < s.size() && s[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() &&
           std::string_view("-+ #0123456789.*hlLqjzt").find(s[j]) != std::string_view::npos) {
      ++j;
    }
    out.push_back(s.substr(i, j - i + 1));
    i = j;
  }
  return out;
}

std::vector<std::string> DigitRuns(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string LeadingSpace(const std::string& s) {
  return s.substr(0, s.find_first_not_of(" \t"));
}
std::string TrailingSpace(const std::string& s) {
  const size_t last = s.find_last_not_of(" \t");
  return last == std::string::npos ? s : s.substr(last + 1);
}

size_t Count(const std::string& s, char c) {
  size_t n = 0;
  for (const char ch : s) n += ch == c;
  return n;
}

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

const StringTableInfo& English() {
  return kStringTables[0];
}

}  // namespace

TEST(RcStringParser, ReadsTheSyntaxOfTheTables) {
  const char* script =
      "// comment\n"
      "#pragma code_page(65001)\n"
      "#include <winresrc.h>\n"
      "/* a block\n   comment */\n"
      "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      "STRINGTABLE\n"
      "BEGIN\n"
      "  2000, \"Schlie\xC3\x9F"
      "en\"\n"
      "  2001 \"two\\nlines \"\"quoted\"\" \\\\ \\\"\"\n"
      "END\n"
      "LANGUAGE 0x09, 1\n"
      "STRINGTABLE { 0x10, \"hex id\" }\n";
  RcStringFile file;
  std::string error;
  ASSERT_TRUE(ParseRcStringFile(script, file, error)) << error;
  EXPECT_EQ(file.codePage, 65001u);
  ASSERT_EQ(file.tables.size(), 2u);
  EXPECT_EQ(file.tables[0].LangId(), 0x0407u);
  ASSERT_EQ(file.tables[0].strings.size(), 2u);
  EXPECT_EQ(file.tables[0].strings[0].text,
            "Schlie\xC3\x9F"
            "en");
  EXPECT_EQ(file.tables[0].strings[0].line, 9);
  EXPECT_EQ(file.tables[0].strings[1].text, "two\nlines \"quoted\" \\ \"");
  EXPECT_EQ(file.tables[1].LangId(), 0x0409u);
  ASSERT_EQ(file.tables[1].strings.size(), 1u);
  EXPECT_EQ(file.tables[1].strings[0].id, 16u);
}

TEST(RcStringParser, RefusesWhatItDoesNotUnderstand) {
  const std::string head = "#pragma code_page(65001)\nLANGUAGE 9, 1\n";
  const struct {
    std::string script;
    std::string error;  // start of the message
  } cases[] = {
      {head + "STRINGTABLE\nBEGIN\n 1, \"open\nEND\n", "line 5: unterminated string"},
      {head + "STRINGTABLE\nBEGIN\n 1, \"a\\x41\"\nEND\n", "line 5: unsupported escape"},
      {head + "STRINGTABLE\nBEGIN\n 1, \"a\"\n", "line 6: STRINGTABLE without END"},
      {head + "STRINGTABLE\nBEGIN\n 1, \"a\"\n 1, \"b\"\nEND\n", "line 6: string id 1 defined"},
      {head + "STRINGTABLE\nBEGIN\n 1,\nEND\n", "line 6: expected the text"},
      {head + "STRINGTABLE\nBEGIN\n 1, \"a\" \"b\"\nEND\n", "line 5: one text per string id"},
      {head + "STRINGTABLE\nBEGIN\n 1, \"\xC3\x28\"\nEND\n", "line 5: text is not valid UTF-8"},
      {head + "STRINGTABLE\nBEGIN\n IDS_X, \"a\"\nEND\n", "line 5: expected a string id"},
      {"LANGUAGE LANG_KLINGON, 1\n", "line 1: unknown language name"},
      {"#define X 1\n", "line 1: unsupported preprocessor line"},
      {"STRINGTABLE\nBEGIN\n 1, \"\xC3\xA9\"\nEND\n", "line 3: non-ASCII text before"},
      {"\xEF\xBB\xBF" + head, "line 1: byte-order mark"},
      {head + "DIALOG\n", "line 3: expected LANGUAGE or STRINGTABLE"},
  };
  for (const auto& c : cases) {
    RcStringFile file;
    std::string error;
    EXPECT_FALSE(ParseRcStringFile(c.script, file, error)) << c.script;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.script;
  }
}

TEST(StringTables, EachScriptIsUtf8UnderItsOwnLanguage) {
  for (const auto& info : kStringTables) {
    SCOPED_TRACE(info.file);
    const RcStringFile file = Load(info);
    EXPECT_EQ(file.codePage, 65001u);
    ASSERT_FALSE(file.tables.empty());
    for (const auto& table : file.tables) EXPECT_EQ(table.LangId(), info.langId);
  }
}

TEST(StringTables, EnglishHoldsEveryTextNumberTheProgramUses) {
  std::set<int> expected;
  for (const auto& [first, last] :
       {std::pair{0, 16}, {50, 54}, {56, 56}, {100, 110}, {150, 169}, {200, 247}, {300, 329}}) {
    for (int n = first; n <= last; ++n) expected.insert(n);
  }
  std::set<int> numbers;
  for (const auto& [n, text] : InterfaceTexts(Load(English()), 0)) numbers.insert(n);
  EXPECT_EQ(numbers, expected);
}

TEST(StringTables, EveryTableHasExactlyTheEnglishNumbers) {
  const Texts english = InterfaceTexts(Load(English()), 0);
  for (const auto& info : kStringTables) {
    SCOPED_TRACE(info.file);
    const Texts texts = InterfaceTexts(Load(info), info.offset);
    for (const auto& [n, text] : english) {
      EXPECT_TRUE(texts.count(n)) << "missing text " << n << " (string "
                                  << kTextBase + info.offset + n << ")";
    }
    for (const auto& [n, text] : texts) {
      EXPECT_TRUE(english.count(n)) << "text " << n << " (string " << kTextBase + info.offset + n
                                    << ") is not in the English table";
    }
  }
}

TEST(StringTables, TranslationsKeepWhatTheProgramBuildsOn) {
  // Names of products, files and things the user types or sees elsewhere.
  static const char* const kKeptNames[] = {"Tesselkit", "Outlook",   "USB",         "DOS",
                                           "IO.SYS",    "MSDOS.SYS", "COMMAND.COM", "Autorun.inf"};
  const Texts english = InterfaceTexts(Load(English()), 0);
  for (const auto& info : kStringTables) {
    const Texts texts = InterfaceTexts(Load(info), info.offset);
    for (const auto& [n, text] : texts) {
      const auto en = english.find(n);
      if (en == english.end()) continue;  // reported by the numbering check
      SCOPED_TRACE(std::string(info.file) + " text " + std::to_string(n) + ": " + text);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(Directives(text), Directives(en->second));
      EXPECT_EQ(Count(text, '\n'), Count(en->second, '\n'));
      EXPECT_EQ(LeadingSpace(text), LeadingSpace(en->second));
      EXPECT_EQ(TrailingSpace(text), TrailingSpace(en->second));
      EXPECT_EQ(DigitRuns(text), DigitRuns(en->second));
      for (const char* name : kKeptNames) {
        if (en->second.find(name) != std::string::npos) {
          EXPECT_NE(text.find(name), std::string::npos) << "lost \"" << name << "\"";
        }
      }
      // A backslash in a text is an escape written twice ("\\n" shows as \n).
      EXPECT_EQ(text.find('\\'), std::string::npos) << "backslash";
      for (const char c : text) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "control character";
      }
    }
  }
}

TEST(StringTables, ProgramStringsAreInTheEnglishTableOnly) {
  const std::map<unsigned, std::string> expected = {
      {200, "Tessel.exe"},
      {201, "Postrel.dll"},
      {202, "RodoVezEvod.dll"},
      {203, "XceedZip.dll"},
      {204, "EMPTY"},
      {205, "EMPTY"},
      {206, "EMPTY"},
      {207, "EMPTY"},
      {300, Hex4(USB_VENDOR_ID)},
      {301, Hex4(USB_PRODUCT_ID)},
  };
  for (const auto& info : kStringTables) {
    SCOPED_TRACE(info.file);
    std::map<unsigned, std::string> program;
    for (const auto& table : Load(info).tables) {
      for (const auto& s : table.strings) {
        if (s.id < static_cast<unsigned>(kTextBase)) program[s.id] = s.text;
      }
    }
    if (info.offset == 0) {
      EXPECT_EQ(program, expected);
    } else {
      EXPECT_TRUE(program.empty());
    }
  }
}
