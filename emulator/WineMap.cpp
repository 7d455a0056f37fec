#include "emulator/WineMap.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "emulator/EmuDrive.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

// Quotes a word for the shell: single quotes, with embedded ones escaped.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool MapDriveIntoWine(const std::string& dir, const std::string& prefix, bool registry,
                      std::string* error) {
#ifdef _WIN32
  (void)dir, (void)prefix, (void)registry;
  *error = "drive letters are mapped from the Linux side (tesselctl emu wine-map)";
  return false;
#endif
  CEmuDrive drive(dir);
  EmuState s;
  if (!drive.Snapshot(&s, error)) return false;
  std::error_code ec;
  fs::path devices = fs::path(prefix) / "dosdevices";
  if (!fs::is_directory(devices, ec)) {
    *error = "'" + prefix + "' is not a Wine prefix (no dosdevices folder)";
    return false;
  }
  struct Letter {
    char letter;
    int unit;
  };
  std::vector<Letter> letters;
  for (int l = 0; l < s.diskUnits; ++l)
    if (s.units[l].letter) letters.push_back({s.units[l].letter, l});
  if (s.cdSize && s.cdLetter) letters.push_back({s.cdLetter, kCdUnit});
  for (const Letter& l : letters) {
    std::string name(1, static_cast<char>(std::tolower(l.letter)));
    fs::path link = devices / (name + ":");
    fs::remove(link, ec);
    fs::create_directory_symlink(fs::absolute(UnitViewFolder(dir, l.unit)), link, ec);
    if (ec) {
      *error = "cannot link " + link.string() + ": " + ec.message();
      return false;
    }
    if (!registry) continue;
    std::string cmd = "WINEPREFIX=" + ShellQuote(prefix) +
                      " wine reg add 'HKLM\\Software\\Wine\\Drives' /v " + name + ": /d " +
                      (l.unit == kCdUnit ? "cdrom" : "floppy") + " /f >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      *error = "could not register drive " + name + ": in the prefix's registry (is wine on PATH?)";
      return false;
    }
  }
  return true;
}

}  // namespace emu
