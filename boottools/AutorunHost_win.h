// The autorun job's system on Windows: files, the classes root of the
// registry and processes, and the launcher the menu's Help and User Manual
// entries use too.
#pragma once

#include <string>

#include "boottools/AutorunJob.h"

class CWinAutorunHost : public autorun::IAutorunHost {
 public:
  bool PathExists(const std::string& path) override;
  bool ReadFilePrefix(const std::string& path, size_t max, std::vector<uint8_t>* data) override;
  bool ClassesRootDefault(const std::string& key, std::string* value) override;
  std::string CurrentDirectory() override;
  bool StartProcess(const std::string& commandLine, const std::string& folder) override;
};

// 1 when a command line was built and started, else 0.
int LaunchTarget(bool isWebAddress, const std::string& target);
// Waits 2000 ms, then starts the command line in `folder` (normal window).
void RunCommandLine(const std::string& commandLine, const std::string& folder);
