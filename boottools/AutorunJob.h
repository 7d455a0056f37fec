// The autorun job: the three forms of the job string, the reading of a
// drive's autorun.inf, and the launcher that turns a target into a command
// line. Everything here is portable; the system (files, the classes root of
// the registry, processes) is reached through IAutorunHost, which the Windows
// glue implements with the real calls and tests with a fake.
//
// Results are int 1/0 as the callers expect; nothing shows a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace autorun {

enum Mode : int { kModeAutorunInf = 1, kModeFiles = 2, kModeWeb = 3 };

inline constexpr char kAutorunInfJob[] = "Autorun.inf";
// The launcher's command-line buffer; a command line needs its ending zero too,
// so the longest one that fits has kCommandBufferSize - 1 characters.
inline constexpr size_t kCommandBufferSize = 255;
// At most this much of an autorun.inf is read.
inline constexpr size_t kAutorunInfReadSize = 1024;

// The mode a job string stands for: exactly "Autorun.inf" (any case), a text
// beginning with "http:" (any case), or otherwise a list of files.
Mode ModeOf(const std::string& job);

// The job OK stores for `mode` from the edit's text: mode 3 puts "http://"
// in front of a text that does not begin with "http:".
std::string JobOnOk(Mode mode, const std::string& editText);

// The job made of chosen files: each as a double quote, the path, a double
// quote and one space, in the order given.
std::string JoinFiles(const std::vector<std::string>& paths);

// The quoted entries of a files job, each with both quotes; text outside
// quotes is skipped and an unmatched quote ends the scan.
std::vector<std::string> QuotedEntries(const std::string& job);

// The command an autorun.inf starts, from the bytes read of it (at most
// kAutorunInfReadSize are looked at): after the first "op" (any case) and
// the four characters of "open", after the next "=" if there is one, past
// blanks and bytes of 128 and above, up to the end of the line; the drive's
// root "X:\" is put in front. False when there is no "op", nothing follows it
// or the command is empty.
bool CommandFromAutorunInf(const uint8_t* data, size_t size, char driveLetter,
                           std::string* command);

// What the launcher needs from the system.
class IAutorunHost {
 public:
  virtual ~IAutorunHost() = default;
  virtual bool PathExists(const std::string& path) = 0;  // a file or a folder
  // Reads up to `max` bytes of the file into `data`; false when it cannot be
  // opened.
  virtual bool ReadFilePrefix(const std::string& path, size_t max, std::vector<uint8_t>* data) = 0;
  // The default value of the key `key` under HKEY_CLASSES_ROOT (at most 255
  // bytes); false when the key cannot be opened.
  virtual bool ClassesRootDefault(const std::string& key, std::string* value) = 0;
  virtual std::string CurrentDirectory() = 0;
  // Starts `commandLine` as a new process with a normal window in `folder`,
  // not waiting for it; false when it cannot be started.
  virtual bool StartProcess(const std::string& commandLine, const std::string& folder) = 0;
};

// The type of a target: ".html" for a web address, else the text from the
// last "." up to the last double quote (or to the end when no quote follows).
std::string TargetType(bool isWebAddress, const std::string& target);

// The command line for `target` from its type and the registered open command
// (`registered`, empty for ".exe"). False when the result does not fit the
// command-line buffer, or the registered command names no program.
bool BuildLaunchCommand(const std::string& type, const std::string& className,
                        const std::string& registered, const std::string& target,
                        std::string* commandLine);

// The launcher and the job runner over a host.
class CAutorunRunner {
 public:
  explicit CAutorunRunner(IAutorunHost& host) : host_(host) {}

  // 1 when a command line was built and started, else 0.
  int LaunchTarget(bool isWebAddress, const std::string& target);
  // 1 when the drive's autorun.inf gave a command that was started, else 0.
  int RunAutorunInf(char driveLetter);
  // Waits 2000 ms (on the process clock), then starts the command line.
  void RunCommandLine(const std::string& commandLine, const std::string& folder);
  // Runs `job` (lower-cased in place, as the dialog's member is, for the web
  // and files forms); `secondLetter` is the other unit's letter, 0 when the
  // drive has one unit.
  void RunAutorunJob(std::string& job, char driveLetter, char secondLetter);

 private:
  IAutorunHost& host_;
};

}  // namespace autorun
