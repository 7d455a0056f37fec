#include "app/StartupPlan.h"

SwitchOutcome ProcessSwitches(const std::vector<std::string>& args,
                              const std::function<void()>& ejectUntilGone) {
  SwitchOutcome out;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '-') continue;
    switch (arg[1]) {
      case 'k':
        if (ejectUntilGone) ejectUntilGone();
        out.launchMode = LAUNCH_EJECTED;
        out.restart = true;
        break;
      case 'o':
        out.logout = true;
        return out;
      case 'p':
        out.restart = true;
        break;
      case 'r':
        out.launchMode = LAUNCH_REMOVED;
        out.restart = true;
        break;
      default:
        break;
    }
  }
  return out;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

std::string TargetPath(const std::string& home, const std::string& ownPath) {
  const size_t slash = ownPath.rfind('\\');
  if (slash == std::string::npos) return JoinPath(home, ownPath);
  return home + ownPath.substr(slash);
}

std::vector<CopyJob> CopySteps(const std::vector<std::string>& names, const std::string& ownFolder,
                               const std::string& currentDir, const std::string& home) {
  auto used = [](const std::string& name) { return !name.empty() && name != kEmptySlot; };
  const std::string tmp = home + "\\tmp";
  std::vector<CopyJob> jobs;
  if (!names.empty() && used(names[0]))
    jobs.push_back({JoinPath(currentDir, names[0]), JoinPath(tmp, names[0]), true});
  for (const std::string& name : names)
    if (used(name)) jobs.push_back({JoinPath(ownFolder, name), JoinPath(home, name), true});
  jobs.push_back({JoinPath(tmp, "TesselMain.exe"), JoinPath(home, "TesselMain.exe"), false});
  return jobs;
}

uint16_t ParseVendorId(const std::string& text, uint16_t builtIn) {
  if (text.size() != 4) return builtIn;
  uint16_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return builtIn;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

std::string RegistryText(const uint8_t* data, size_t size) {
  size_t n = 0;
  while (n < size && data[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(data), n);
}

const char* RestartSwitch(uint8_t launchMode) {
  switch (launchMode) {
    case LAUNCH_EJECTED:
      return " -k";
    case LAUNCH_REMOVED:
      return " -r";
    default:
      return nullptr;
  }
}
