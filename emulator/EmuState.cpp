#include "emulator/EmuState.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace emu {

namespace {

void Line(std::ostringstream& o, const char* key, unsigned long long v) {
  o << key << ' ' << v << '\n';
}

bool ToNumber(const std::string& s, unsigned long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtoull(s.c_str(), &end, 0);
  return end && *end == 0;
}

}  // namespace

std::string EmuState::Serialize() const {
  std::ostringstream o;
  o << "# emulated drive state; written by the emulator, one value a line\n";
  o << "family " << FamilyLetter(family) << '\n';
  o << "variant " << VariantLetter(variant) << '\n';
  Line(o, "secure", secure);
  Line(o, "mirrored", mirrored);
  Line(o, "firmware", firmwareVersion);
  Line(o, "program-code", programCode);
  o << "geometry " << int(geometry.e12) << ' ' << int(geometry.e13) << ' ' << int(geometry.e14)
    << ' ' << int(geometry.e15) << ' ' << int(geometry.e18) << '\n';
  Line(o, "user-sectors", userSectors);
  o << "aspi " << int(aspiAdapterCount) << ' ' << int(aspiAdapter) << ' ' << int(aspiTarget)
    << '\n';
  Line(o, "device-number", deviceNumber);
  if (language) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "language 0x%04X\n", language);
    o << buf;
  }
  o << "os " << osMajor << ' ' << osMinor << ' ' << osBuild << ' ' << osPlatform << '\n';
  Line(o, "disk-units", static_cast<unsigned>(diskUnits));
  for (int l = 0; l < 2; ++l) {  // both: a partition may bring the second unit
    const UnitState& u = units[l];
    o << "unit " << l << ' ' << (u.letter ? u.letter : '-') << ' ' << u.start << ' ' << u.publicSize
      << ' ' << u.privateSize << ' ' << int(u.privateIn) << ' ' << int(u.wpPublic) << ' '
      << int(u.wpPrivate) << ' ' << u.mediaChanges << '\n';
  }
  o << "cd " << (cdLetter ? cdLetter : '-') << ' ' << cdStart << ' ' << cdSize << '\n';
  Line(o, "plugged", plugged);
  Line(o, "plug-count", plugCount);
  Line(o, "user-writes", userWrites);
  o << "blocks " << activeBlock << ' ' << spareBlock << '\n';
  Line(o, "prevent-removal", preventRemoval);
  for (int l = 0; l < 3; ++l)
    if (volumeLock[l]) o << "volume-lock " << l << ' ' << volumeLock[l] << '\n';
  for (const auto& [addr, value] : ram) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "ram 0x%04X 0x%02X\n", addr, value);
    o << buf;
  }
  o << "end\n";
  return o.str();
}

bool EmuState::Parse(const std::string& text, std::string* error) {
  *this = EmuState();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  // Every line the emulator writes but the memory ones must be there, and the
  // file ends in "end": an empty or cut-short file is damaged, never a
  // default drive (which a later write would then store under the folder).
  std::set<std::string> missing = {"family", "variant", "secure", "mirrored", "firmware",
                                   "program-code", "geometry", "user-sectors", "aspi",
                                   "device-number", "os", "disk-units", "unit 0", "unit 1",
                                   "cd", "plugged", "plug-count", "blocks", "prevent-removal"};
  bool ended = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    if (ended) return fail("text after the end line");
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "end") {
      ended = true;
      continue;
    }
    missing.erase(key == "unit" ? "unit " + line.substr(line.find_first_not_of(' ', 4), 1) : key);
    std::vector<std::string> words;
    for (std::string w; ls >> w;) words.push_back(w);
    std::vector<unsigned long long> n;
    auto numbers = [&](size_t from, size_t count) {
      if (words.size() != from + count) return false;
      n.clear();
      for (size_t i = from; i < words.size(); ++i) {
        unsigned long long v;
        if (!ToNumber(words[i], &v)) return false;
        n.push_back(v);
      }
      return true;
    };
    auto letter = [](const std::string& w) -> int {
      if (w == "-") return 0;
      if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'Z') return w[0];
      return -1;
    };
    if (key == "family") {
      if (words.size() != 1 || !ParseFamily(words[0], &family)) return fail("bad family");
    } else if (key == "variant") {
      if (words.size() != 1) return fail("bad variant");
      if (words[0] == "-")
        variant = Variant::None;
      else if (!ParseVariant(words[0], &variant))
        return fail("bad variant");
    } else if (key == "unit") {
      if (words.size() != 9) return fail("bad unit line");
      int c = letter(words[1]);
      if (c < 0 || !numbers(2, 7)) return fail("bad unit line");
      unsigned long long idx;
      if (!ToNumber(words[0], &idx) || idx > 1) return fail("bad unit index");
      UnitState& u = units[idx];
      u.letter = static_cast<char>(c);
      u.start = static_cast<uint32_t>(n[0]);
      u.publicSize = static_cast<uint32_t>(n[1]);
      u.privateSize = static_cast<uint32_t>(n[2]);
      u.privateIn = n[3] != 0;
      u.wpPublic = n[4] != 0;
      u.wpPrivate = n[5] != 0;
      u.mediaChanges = static_cast<uint32_t>(n[6]);
    } else if (key == "cd") {
      if (words.size() != 3) return fail("bad cd line");
      int c = letter(words[0]);
      if (c < 0 || !numbers(1, 2)) return fail("bad cd line");
      cdLetter = static_cast<char>(c);
      cdStart = static_cast<uint32_t>(n[0]);
      cdSize = static_cast<uint32_t>(n[1]);
    } else if (key == "geometry") {
      if (!numbers(0, 5)) return fail("bad geometry");
      for (auto v : n)
        if (v > 12) return fail("bad geometry exponent");
      geometry = {uint8_t(n[0]), uint8_t(n[1]), uint8_t(n[2]), uint8_t(n[3]), uint8_t(n[4])};
      if (!geometry.Plausible()) return fail("geometry of no flash part");
    } else if (key == "aspi") {
      if (!numbers(0, 3)) return fail("bad aspi line");
      aspiAdapterCount = uint8_t(n[0]);
      aspiAdapter = uint8_t(n[1]);
      aspiTarget = uint8_t(n[2]);
    } else if (key == "os") {
      if (!numbers(0, 4)) return fail("bad os line");
      osMajor = uint32_t(n[0]);
      osMinor = uint32_t(n[1]);
      osBuild = uint32_t(n[2]);
      osPlatform = uint32_t(n[3]);
    } else if (key == "blocks") {
      if (!numbers(0, 2)) return fail("bad blocks line");
      activeBlock = uint16_t(n[0]);
      spareBlock = uint16_t(n[1]);
    } else if (key == "volume-lock") {
      if (!numbers(0, 2) || n[0] > 2) return fail("bad volume-lock line");
      volumeLock[n[0]] = n[1];
    } else if (key == "ram") {
      if (!numbers(0, 2) || n[0] > 0xFFFF || n[1] > 0xFF) return fail("bad ram line");
      ram[uint16_t(n[0])] = uint8_t(n[1]);
    } else {
      if (!numbers(0, 1)) return fail("bad value for '" + key + "'");
      unsigned long long v = n[0];
      if (key == "secure")
        secure = v;
      else if (key == "mirrored")
        mirrored = v;
      else if (key == "firmware")
        firmwareVersion = uint16_t(v);
      else if (key == "program-code")
        programCode = uint8_t(v);
      else if (key == "user-sectors")
        userSectors = uint32_t(v);
      else if (key == "device-number")
        deviceNumber = uint32_t(v);
      else if (key == "language") {
        if (v > 0xFFFF) return fail("a language identifier has 16 bits");
        language = uint16_t(v);
      }
      else if (key == "disk-units") {
        if (v < 1 || v > 2) return fail("disk-units must be 1 or 2");
        diskUnits = int(v);
      } else if (key == "plugged")
        plugged = v;
      else if (key == "plug-count")
        plugCount = uint32_t(v);
      else if (key == "user-writes")
        userWrites = v;
      else if (key == "prevent-removal")
        preventRemoval = v;
      else
        return fail("unknown key '" + key + "'");
    }
  }
  const std::string lost = !missing.empty() ? "no '" + *missing.begin() + "' line"
                          : !ended         ? std::string("no end line")
                                           : std::string();
  if (lost.empty()) return true;
  if (error) *error = lost + " (the file is empty or cut short)";
  return false;
}

}  // namespace emu
