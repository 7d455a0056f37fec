// What the private-zone flows need from the system besides the drive object
// and the flow UI: texts, the program's own path, the shell link, files and
// folders of the PC. The program implements it with Win32 and the shell
// (ZoneHost_win.cpp), tesselctl with the terminal, tests with a fake.
#pragma once

#include <cstdint>
#include <string>

class IZoneHost {
 public:
  virtual ~IZoneHost() = default;

  // Interface text `number` of the language in use (string 2000 + offset +
  // number); empty when the table lacks it.
  virtual std::string Text(int number) = 0;
  // Full path of the running program, the target of the logout shortcut.
  virtual std::string ProgramPath() = 0;
  // Saves a shell link at `linkPath` starting `target` with `arguments`;
  // false leaves no link.
  virtual bool SaveShellLink(const std::string& linkPath, const std::string& target,
                             const std::string& arguments) = 0;
  // Whether `path` (a drive root such as "G:\") can be reached.
  virtual bool PathExists(const std::string& path) = 0;
  virtual std::string CurrentDirectory() = 0;
  // Makes the system folder the current directory, so the process holds
  // nothing open on the drive.
  virtual void LeaveDrive() = 0;
  // Volume label of the drive root "X:\"; empty when it has none or cannot
  // be read.
  virtual std::string VolumeLabel(char letter) = 0;
  // Copies the program from its home folder onto the root of `letter`
  // (a re-formatted public zone); false when there was nothing to copy or
  // the copy failed.
  virtual bool CopyProgramToDrive(char letter) = 0;
};
