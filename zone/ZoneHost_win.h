// The zone host of the program: the language tables, the shell link object,
// the files and folders of the PC.
#pragma once

#include "zone/ZoneHost.h"

class CWinZoneHost : public IZoneHost {
 public:
  std::string Text(int number) override;
  std::string ProgramPath() override;
  bool SaveShellLink(const std::string& linkPath, const std::string& target,
                     const std::string& arguments) override;
  bool PathExists(const std::string& path) override;
  std::string CurrentDirectory() override;
  void LeaveDrive() override;
  std::string VolumeLabel(char letter) override;
  bool CopyProgramToDrive(char letter) override;
};
