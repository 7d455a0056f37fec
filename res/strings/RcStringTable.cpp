#include "res/strings/RcStringTable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace {

// The language names the tables use, with their values from the platform's
// headers. A name missing here is reported, never guessed.
const std::map<std::string, unsigned, std::less<>> kLanguageNames = {
    {"LANG_NEUTRAL", 0x00},
    {"LANG_CHINESE", 0x04},
    {"LANG_GERMAN", 0x07},
    {"LANG_ENGLISH", 0x09},
    {"LANG_SPANISH", 0x0A},
    {"LANG_FRENCH", 0x0C},
    {"LANG_ITALIAN", 0x10},
    {"LANG_JAPANESE", 0x11},
    {"LANG_KOREAN", 0x12},
    {"LANG_PORTUGUESE", 0x16},
    {"LANG_RUSSIAN", 0x19},
    {"SUBLANG_NEUTRAL", 0x00},
    {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_ENGLISH_US", 0x01},
    {"SUBLANG_CHINESE_TRADITIONAL", 0x01},
    {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
    {"SUBLANG_KOREAN", 0x01},
    {"SUBLANG_SPANISH_MODERN", 0x03},
    {"SUBLANG_PORTUGUESE", 0x02},
    {"SUBLANG_PORTUGUESE_BRAZILIAN", 0x01},
    {"SUBLANG_ITALIAN", 0x01},
    {"SUBLANG_FRENCH", 0x01},
    {"SUBLANG_GERMAN", 0x01},
};

enum class Tok { End, Word, Number, String, Comma, Open, Close };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // the word, or the decoded string
  unsigned long value = 0;
  int line = 0;
};

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  unsigned codePage = 0;

  // Reads the next token; false with `error` set on malformed input.
  bool Next(Token& tok, std::string& error) {
    if (!SkipBlanks(error)) return false;
    tok = Token{};
    tok.line = line_;
    if (pos_ >= src_.size()) return true;
    const char c = src_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const size_t start = pos_;
      while (pos_ < src_.size() &&
             (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) {
        ++pos_;
      }
      tok.kind = Tok::Word;
      tok.text = std::string(src_.substr(start, pos_ - start));
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Number(tok, error);
    if (c == '"') return String(tok, error);
    ++pos_;
    switch (c) {
      case ',':
        tok.kind = Tok::Comma;
        return true;
      case '{':
        tok.kind = Tok::Open;
        return true;
      case '}':
        tok.kind = Tok::Close;
        return true;
      default:
        return Fail(error, std::string("unexpected character '") + c + "'");
    }
  }

 private:
  bool Fail(std::string& error, const std::string& what) const {
    error = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  bool SkipBlanks(std::string& error) {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        atLineStart_ = true;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (src_.compare(pos_, 2, "//") == 0) {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (src_.compare(pos_, 2, "/*") == 0) {
        const size_t end = src_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return Fail(error, "unterminated comment");
        for (size_t i = pos_; i < end; ++i) line_ += src_[i] == '\n';
        pos_ = end + 2;
      } else if (c == '#' && atLineStart_) {
        if (!Directive(error)) return false;
      } else {
        atLineStart_ = false;
        return true;
      }
    }
    return true;
  }

  // Preprocessor lines: headers are left to the resource compiler and the
  // code page is recorded; conditionals and macros would change what the
  // compiler sees without this reader noticing, so they are refused.
  bool Directive(std::string& error) {
    const size_t end = std::min(src_.find('\n', pos_), src_.size());
    std::string line(src_.substr(pos_, end - pos_));
    pos_ = end;
    std::istringstream in(line.substr(1));
    std::string word;
    in >> word;
    if (word == "include") return true;
    if (word == "pragma") {
      std::string rest;
      std::getline(in, rest);
      unsigned cp = 0;
      char tail = 0;
      if (std::sscanf(rest.c_str(), " code_page ( %u ) %c", &cp, &tail) == 1) {
        codePage = cp;
        return true;
      }
    }
    return Fail(error, "unsupported preprocessor line: " + line);
  }

  bool Number(Token& tok, std::string& error) {
    const size_t start = pos_;
    int base = 10;
    if (src_.compare(pos_, 2, "0x") == 0 || src_.compare(pos_, 2, "0X") == 0) {
      base = 16;
      pos_ += 2;
    }
    while (pos_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    if (pos_ < src_.size() &&
        (std::isalpha(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) {
      return Fail(error, "malformed number");
    }
    const std::string digits(src_.substr(start, pos_ - start));
    size_t used = 0;
    try {
      tok.value = std::stoul(digits, &used, base);
    } catch (...) {
      return Fail(error, "malformed number " + digits);
    }
    if (used != digits.size()) return Fail(error, "malformed number " + digits);
    tok.kind = Tok::Number;
    return true;
  }

  bool String(Token& tok, std::string& error) {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') return Fail(error, "unterminated string");
      const char c = src_[pos_++];
      if (c == '"') {
        // A doubled quote stands for one quote inside the text.
        if (pos_ < src_.size() && src_[pos_] == '"') {
          out += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= src_.size()) return Fail(error, "unterminated string");
      const char e = src_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        default:
          return Fail(error, std::string("unsupported escape \\") + e);
      }
    }
    if (!IsValidUtf8(out)) return Fail(error, "text is not valid UTF-8");
    for (const char ch : out) {
      if (static_cast<unsigned char>(ch) >= 0x80 && codePage != 65001) {
        return Fail(error, "non-ASCII text before #pragma code_page(65001)");
      }
    }
    tok.kind = Tok::String;
    tok.text = std::move(out);
    return true;
  }

  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  bool atLineStart_ = true;
};

class Parser {
 public:
  explicit Parser(std::string_view src) : lex_(src) {}

  bool Run(RcStringFile& out, std::string& error) {
    if (!Advance(error)) return false;
    unsigned primary = 0;
    unsigned sub = 0;
    std::set<std::pair<unsigned, unsigned>> seen;  // (language id, string id)
    while (tok_.kind != Tok::End) {
      if (IsWord("LANGUAGE")) {
        if (!Advance(error) || !LangValue(primary, error)) return false;
        if (!Expect(Tok::Comma, "',' between the language values", error)) return false;
        if (!LangValue(sub, error)) return false;
      } else if (IsWord("STRINGTABLE")) {
        RcStringTable table;
        table.primaryLang = primary;
        table.subLang = sub;
        if (!Advance(error) || !Block(table, seen, error)) return false;
        out.tables.push_back(std::move(table));
      } else {
        return Fail(error, "expected LANGUAGE or STRINGTABLE");
      }
    }
    out.codePage = lex_.codePage;
    return true;
  }

 private:
  bool Advance(std::string& error) { return lex_.Next(tok_, error); }
  bool IsWord(std::string_view w) const { return tok_.kind == Tok::Word && tok_.text == w; }
  bool Fail(std::string& error, const std::string& what) const {
    error = "line " + std::to_string(tok_.line) + ": " + what;
    return false;
  }
  bool Expect(Tok kind, const char* what, std::string& error) {
    if (tok_.kind != kind) return Fail(error, std::string("expected ") + what);
    return Advance(error);
  }

  bool LangValue(unsigned& value, std::string& error) {
    if (tok_.kind == Tok::Number) {
      value = static_cast<unsigned>(tok_.value);
    } else if (tok_.kind == Tok::Word) {
      const auto it = kLanguageNames.find(tok_.text);
      if (it == kLanguageNames.end()) return Fail(error, "unknown language name " + tok_.text);
      value = it->second;
    } else {
      return Fail(error, "expected a language value");
    }
    return Advance(error);
  }

  bool Block(RcStringTable& table, std::set<std::pair<unsigned, unsigned>>& seen,
             std::string& error) {
    if (!IsWord("BEGIN") && tok_.kind != Tok::Open) return Fail(error, "expected BEGIN");
    if (!Advance(error)) return false;
    for (;;) {
      if (IsWord("END") || tok_.kind == Tok::Close) return Advance(error);
      if (tok_.kind == Tok::End) return Fail(error, "STRINGTABLE without END");
      if (tok_.kind != Tok::Number) return Fail(error, "expected a string id");
      RcString entry;
      entry.line = tok_.line;
      if (tok_.value > 0xFFFF) return Fail(error, "string id out of range");
      entry.id = static_cast<unsigned>(tok_.value);
      if (!Advance(error)) return false;
      if (tok_.kind == Tok::Comma && !Advance(error)) return false;
      if (tok_.kind != Tok::String) return Fail(error, "expected the text of the string");
      entry.text = tok_.text;
      if (!Advance(error)) return false;
      if (tok_.kind == Tok::String) return Fail(error, "one text per string id");
      if (!seen.insert({table.LangId(), entry.id}).second) {
        error = "line " + std::to_string(entry.line) + ": string id " + std::to_string(entry.id) +
                " defined twice";
        return false;
      }
      table.strings.push_back(std::move(entry));
    }
  }

  Lexer lex_;
  Token tok_;
};

}  // namespace

bool ParseRcStringFile(std::string_view script, RcStringFile& out, std::string& error) {
  out = RcStringFile{};
  // A byte-order mark would be taken as text by the resource compiler.
  if (script.substr(0, 3) == "\xEF\xBB\xBF") {
    error = "line 1: byte-order mark";
    return false;
  }
  return Parser(script).Run(out, error);
}

bool LoadRcStringFile(const std::string& path, RcStringFile& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseRcStringFile(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
