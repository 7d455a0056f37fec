#include "boottools/AutorunJob.h"

#include <algorithm>

#include "base/Clock.h"

namespace autorun {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool EqualsNoCase(const std::string& text, const char* other) {
  return StartsWithNoCase(text, other) && text.size() == std::char_traits<char>::length(other);
}

// Bytes that end an autorun.inf command: controls and the upper half.
bool EndsCommand(uint8_t b) {
  return b < 32 || b >= 128;
}

std::string Unquoted(const std::string& entry) {
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
    return entry.substr(1, entry.size() - 2);
  return entry;
}

// The program part of a registered open command: its first double-quoted
// part with both quotes, or, when it has none, its first word.
std::string RegisteredProgram(const std::string& registered) {
  const size_t open = registered.find('"');
  if (open != std::string::npos) {
    const size_t close = registered.find('"', open + 1);
    if (close != std::string::npos) return registered.substr(open, close - open + 1);
  }
  const size_t first = registered.find_first_not_of(' ');
  if (first == std::string::npos || open != std::string::npos) return {};
  return registered.substr(first, registered.find(' ', first) - first);
}

}  // namespace

Mode ModeOf(const std::string& job) {
  if (EqualsNoCase(job, kAutorunInfJob)) return kModeAutorunInf;
  if (StartsWithNoCase(job, "http:")) return kModeWeb;
  return kModeFiles;
}

std::string JobOnOk(Mode mode, const std::string& editText) {
  switch (mode) {
    case kModeAutorunInf:
      return kAutorunInfJob;
    case kModeWeb:
      return StartsWithNoCase(editText, "http:") ? editText : "http://" + editText;
    case kModeFiles:
      break;
  }
  return editText;
}

std::string JoinFiles(const std::vector<std::string>& paths) {
  std::string job;
  for (const std::string& p : paths) job += "\"" + p + "\" ";
  return job;
}

std::vector<std::string> QuotedEntries(const std::string& job) {
  std::vector<std::string> entries;
  size_t pos = 0;
  while ((pos = job.find('"', pos)) != std::string::npos) {
    const size_t end = job.find('"', pos + 1);
    if (end == std::string::npos) break;
    entries.push_back(job.substr(pos, end - pos + 1));
    pos = end + 1;
  }
  return entries;
}

bool CommandFromAutorunInf(const uint8_t* data, size_t size, char driveLetter,
                           std::string* command) {
  size = std::min(size, kAutorunInfReadSize);
  size_t o = 0;
  while (o + 1 < size && !(Lower(static_cast<char>(data[o])) == 'o' &&
                           Lower(static_cast<char>(data[o + 1])) == 'p'))
    ++o;
  if (o + 1 >= size) return false;
  size_t pos = o + 4;  // past "open"
  if (pos >= size) return false;
  const uint8_t* eq = std::find(data + pos, data + size, '=');
  if (eq != data + size) pos = static_cast<size_t>(eq - data) + 1;
  if (pos >= size) return false;
  size_t start = pos;
  while (start < size && (data[start] <= 32 || data[start] >= 128)) ++start;
  if (start == size) start = pos;
  size_t end = start;
  while (end < size && !EndsCommand(data[end])) ++end;
  if (end == start) return false;  // nothing to start
  *command = std::string(1, driveLetter) + ":\\" +
             std::string(reinterpret_cast<const char*>(data + start), end - start);
  return true;
}

std::string TargetType(bool isWebAddress, const std::string& target) {
  if (isWebAddress) return ".html";
  const size_t dot = target.rfind('.');
  if (dot == std::string::npos) return {};
  const size_t quote = target.rfind('"');
  if (quote == std::string::npos || quote < dot) return target.substr(dot);
  return target.substr(dot, quote - dot);
}

bool BuildLaunchCommand(const std::string& type, const std::string& className,
                        const std::string& registered, const std::string& target,
                        std::string* commandLine) {
  std::string line;
  if (type == ".exe") {
    line = target;
  } else if (StartsWithNoCase(className, "FireFox") && registered.find("%1") != std::string::npos) {
    // This class's command carries the target as a placeholder (often quoted
    // itself): the target takes the placeholder's place.
    line = registered;
    line.replace(line.find("%1"), 2, Unquoted(target));
  } else {
    const std::string program = RegisteredProgram(registered);
    if (program.empty()) return false;
    line = program + " " + (type == ".pps" ? "-s " : "") + target;
  }
  if (line.empty() || line.size() >= kCommandBufferSize) return false;
  *commandLine = line;
  return true;
}

int CAutorunRunner::LaunchTarget(bool isWebAddress, const std::string& target) {
  const std::string type = TargetType(isWebAddress, target);
  if (type.empty()) return 0;
  std::string className, registered;
  if (type != ".exe") {
    if (!host_.ClassesRootDefault(type, &className) || className.empty()) return 0;
    if (!host_.ClassesRootDefault(className + "\\shell\\open\\command", &registered)) return 0;
  }
  std::string line;
  if (!BuildLaunchCommand(type, className, registered, target, &line)) return 0;
  RunCommandLine(line, host_.CurrentDirectory());
  return 1;
}

void CAutorunRunner::RunCommandLine(const std::string& commandLine, const std::string& folder) {
  Clock().SleepMs(2000);
  host_.StartProcess(commandLine, folder);
}

int CAutorunRunner::RunAutorunInf(char driveLetter) {
  std::vector<uint8_t> data;
  const std::string path = std::string(1, driveLetter) + ":\\autorun.inf";
  if (!host_.ReadFilePrefix(path, kAutorunInfReadSize, &data)) return 0;
  std::string command;
  if (!CommandFromAutorunInf(data.data(), data.size(), driveLetter, &command)) return 0;
  RunCommandLine(command, std::string(1, driveLetter) + ":\\");
  return 1;
}

void CAutorunRunner::RunAutorunJob(std::string& job, char driveLetter, char secondLetter) {
  if (EqualsNoCase(job, kAutorunInfJob)) {
    for (char letter : {driveLetter, secondLetter}) {
      if (letter && host_.PathExists(std::string(1, letter) + ":\\autorun.inf")) {
        RunAutorunInf(letter);
        return;
      }
    }
    return;
  }
  std::transform(job.begin(), job.end(), job.begin(), Lower);
  if (StartsWithNoCase(job, "http:")) {
    LaunchTarget(true, job);
    return;
  }
  for (const std::string& entry : QuotedEntries(job))
    if (host_.PathExists(Unquoted(entry))) LaunchTarget(false, entry);
}

}  // namespace autorun
