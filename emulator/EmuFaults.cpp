#include "emulator/EmuFaults.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace emu {

namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
constexpr KindName kKinds[] = {
    {FaultKind::Fail, "fail"},          {FaultKind::Vanish, "vanish"},
    {FaultKind::Torn, "torn"},          {FaultKind::Lock, "lock"},
    {FaultKind::Open, "open"},          {FaultKind::AspiHang, "aspi-hang"},
    {FaultKind::AspiLate, "aspi-late"}, {FaultKind::EjectVeto, "eject-veto"},
    {FaultKind::Refuse, "refuse"},      {FaultKind::Short, "short"},
};

bool ParseHexByte(const std::string& s, int* out) {
  if (s.empty() || s.size() > 2) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 16);
  if (*end) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseCount(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 10);
  return *end == 0;
}

}  // namespace

std::string FaultRule::ToString() const {
  std::string s;
  for (const auto& k : kKinds)
    if (k.kind == kind) s = k.name;
  char buf[64];
  if (opcode >= 0) {
    std::snprintf(buf, sizeof buf, " op=%02X", opcode);
    s += buf;
    if (subcode >= 0) {
      std::snprintf(buf, sizeof buf, "/%02X", subcode);
      s += buf;
    }
  }
  if (after) s += " after=" + std::to_string(after);
  s += " count=" + std::to_string(count);
  if (kind == FaultKind::Torn) s += " sectors=" + std::to_string(sectors);
  return s;
}

bool CFaultSet::ParseRule(const std::string& text, FaultRule* out, std::string* error) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word)) {
    *error = "empty fault rule";
    return false;
  }
  FaultRule r;
  bool known = false;
  for (const auto& k : kKinds)
    if (word == k.name) {
      r.kind = k.kind;
      known = true;
    }
  if (!known) {
    *error = "unknown fault '" + word +
             "' (fail, vanish, torn, lock, open, aspi-hang, "
             "aspi-late, eject-veto, refuse, short)";
    return false;
  }
  while (in >> word) {
    auto eq = word.find('=');
    std::string key = word.substr(0, eq),
                value = eq == std::string::npos ? "" : word.substr(eq + 1);
    long long n = 0;
    if (key == "op") {
      auto slash = value.find('/');
      if (!ParseHexByte(value.substr(0, slash), &r.opcode) ||
          (slash != std::string::npos && !ParseHexByte(value.substr(slash + 1), &r.subcode))) {
        *error = "bad op '" + value + "' (hex opcode, optionally /subcode: 2A, D8/08)";
        return false;
      }
    } else if (key == "after" && ParseCount(value, &n) && n >= 0) {
      r.after = static_cast<uint32_t>(n);
    } else if (key == "count" && ParseCount(value, &n) && n >= -1 && n != 0) {
      r.count = static_cast<int32_t>(n);
    } else if (key == "sectors" && ParseCount(value, &n) && n >= 0) {
      r.sectors = static_cast<uint32_t>(n);
    } else {
      *error = "bad fault option '" + word + "' (op=, after=N, count=N|-1, sectors=N)";
      return false;
    }
  }
  *out = r;
  return true;
}

bool CFaultSet::Parse(const std::string& text, std::string* error) {
  rules_.clear();
  changed_ = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    FaultRule r;
    if (!ParseRule(line, &r, error)) return false;
    rules_.push_back(r);
  }
  return true;
}

std::string CFaultSet::Serialize() const {
  std::string s;
  for (const auto& r : rules_) s += r.ToString() + "\n";
  return s;
}

bool CFaultSet::Fire(FaultKind kind, const uint8_t* cdb, FaultRule* fired) {
  for (size_t i = 0; i < rules_.size(); ++i) {
    FaultRule& r = rules_[i];
    if (r.kind != kind) continue;
    if (r.opcode >= 0 && (!cdb || cdb[0] != r.opcode)) continue;
    if (r.subcode >= 0 && (!cdb || cdb[1] != r.subcode)) continue;
    changed_ = true;
    if (r.after) {
      --r.after;
      continue;
    }
    if (fired) *fired = r;
    if (r.count > 0 && --r.count == 0) rules_.erase(rules_.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

}  // namespace emu
