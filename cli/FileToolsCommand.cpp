// tesselctl encrypt | decrypt | sync: the file tools over the portable core.
//   encrypt FILE... [--hint TEXT] [--replace] [--password-stdin]
//   decrypt CONTAINER... [--replace] [--password-stdin]
//   sync PCDIR DRIVEDIR [--dry-run] [--fat-times]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "filetools/ContainerNames.h"
#include "filetools/SyncFileSystem_posix.h"
#include "filetools/SyncPlan.h"
#include "filetools/ZipContainer.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::vector<std::string> files;
  std::string hint;
  bool replace = false;
  bool passwordStdin = false;
  bool dryRun = false;
  bool fatTimes = false;
  bool bad = false;
};

Options Parse(const Args& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--hint" && i + 1 < args.size())
      o.hint = args[++i];
    else if (a == "--replace")
      o.replace = true;
    else if (a == "--password-stdin")
      o.passwordStdin = true;
    else if (a == "--dry-run")
      o.dryRun = true;
    else if (a == "--fat-times")
      o.fatTimes = true;
    else if (a.size() > 1 && a[0] == '-')
      o.bad = true;
    else
      o.files.push_back(a);
  }
  return o;
}

bool ReadPassword(const Options& o, const char* prompt, std::string& password) {
  return ReadSecret(o.passwordStdin, prompt, password);
}

void Report(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "tesselctl: %s: %s\n", file.c_str(), message.c_str());
}

// The batch ends with the names of the files that failed, never with a
// plain success when one did.
int EndBatch(const char* done, const std::vector<std::string>& failed) {
  if (failed.empty()) {
    std::printf("%s\n", done);
    return 0;
  }
  std::fprintf(stderr, "tesselctl: Operation Incomplete: %zu file(s) failed:\n", failed.size());
  for (const auto& f : failed) std::fprintf(stderr, "  %s\n", f.c_str());
  return 1;
}

bool EncryptOne(const std::string& source, const Options& o, const std::string& password) {
  const std::string container = ContainerName(source);
  std::error_code ec;
  if (fs::exists(container, ec)) {
    Report(source, container + " exists already; it is not overwritten");
    return false;
  }
  if (!fs::is_regular_file(source, ec)) {
    Report(source, "not a file");
    return false;
  }
  // Made under a work name beside the container, so no half-written
  // container is ever left under the real name.
  fs::path work = container + ".~tmp";
  zipfile::WriteRequest request{source, work, fs::path(source).filename().string(), password,
                                o.hint};
  zipfile::ZipResult r = zipfile::WriteContainer(request);
  if (r && fs::exists(container, ec))
    r = {zipfile::ZipStatus::Exists, container + " appeared meanwhile"};
  if (r) {
    fs::rename(work, container, ec);
    if (ec)
      r = {zipfile::ZipStatus::IoError, "cannot rename to " + container + ": " + ec.message()};
  }
  if (!r) {
    fs::remove(work, ec);
    Report(source, r.message);
    return false;
  }
  if (o.replace && !fs::remove(source, ec))
    Report(source, "the source could not be removed: " + ec.message());
  std::printf("%s -> %s\n", source.c_str(), container.c_str());
  return true;
}

int Encrypt(const Options& o) {
  std::string password, again;
  if (!ReadPassword(o, "Password: ", password)) return 1;
  if (!o.passwordStdin && (!ReadPassword(o, "Password again: ", again) || again != password)) {
    std::fputs("tesselctl: the passwords differ\n", stderr);
    return 1;
  }
  if (password.empty()) {
    std::fputs("tesselctl: Null password. Please input password.\n", stderr);
    return 1;
  }
  std::vector<std::string> failed;
  for (const auto& f : o.files)
    if (!EncryptOne(f, o, password)) failed.push_back(f);
  return EndBatch("Encryption completely", failed);
}

bool DecryptOne(const std::string& container, const Options& o, std::string& password) {
  const std::string target = TargetName(container);
  if (target.empty() || fs::path(target).filename().empty()) {
    Report(container, "no target name (the name has no extension)");
    return false;
  }
  zipfile::ZipReader reader;
  zipfile::ZipResult r = reader.Open(container);
  if (r && reader.MemberCount() != 1)
    r = {zipfile::ZipStatus::Refused,
         "the archive holds " + std::to_string(reader.MemberCount()) + " members"};
  if (r && reader.MemberFileName() != fs::path(target).filename().string())
    r = {zipfile::ZipStatus::Refused,
         "the member \"" + reader.MemberFileName() + "\" would not come out as " + target};
  if (!r) {
    Report(container, r.message);
    return false;
  }
  std::error_code ec;
  bool movedAside = false;
  if (!o.replace && fs::exists(target, ec)) {
    const std::string backup = BackupName(target);
    if (fs::exists(backup, ec)) {
      Report(container, backup + " exists already; " + target + " is left as it is");
      return false;
    }
    fs::rename(target, backup, ec);
    if (ec) {
      Report(container, "cannot move " + target + " to " + backup + ": " + ec.message());
      return false;
    }
    movedAside = true;
  }
  int tries = 0;
  zipfile::PasswordPrompt prompt = [&](const std::string& member, std::string& next) {
    if (++tries > 3) return false;
    if (tries > 1) std::fputs("Incorrect Password\n", stderr);
    if (!reader.Comment().empty()) std::fprintf(stderr, "Hint: %s\n", reader.Comment().c_str());
    return ReadPassword(o, ("Password for " + member + ": ").c_str(), next);
  };
  zipfile::ExtractOptions options;
  options.replace = true;  // the target was moved aside, or may be replaced
  r = reader.Extract(
      fs::path(container).parent_path().empty() ? fs::path(".") : fs::path(container).parent_path(),
      password, o.passwordStdin ? nullptr : prompt, options);
  if (!r) {
    // A file that did not come back leaves the old one where it was.
    if (movedAside) fs::rename(BackupName(target), target, ec);
    Report(container, r.message);
    return false;
  }
  fs::remove(container, ec);
  std::printf("%s -> %s\n", container.c_str(), target.c_str());
  return true;
}

int Decrypt(const Options& o) {
  std::string password;
  if (o.passwordStdin && !ReadPassword(o, "", password)) password.clear();
  std::vector<std::string> failed;
  for (const auto& f : o.files)
    if (!DecryptOne(f, o, password)) failed.push_back(f);
  return EndBatch("Decryption completely", failed);
}

// The closing texts of a sync, in English.
std::string SyncText(int number) {
  switch (number) {
    case 215:
      return "USB drive is write protected";
    case 216:
      return "USB drive is Full";
    case 217:
      return "The files are read only";
    case 218:
      return "Write data error";
    default:
      return "Files synchronize OK";
  }
}

int RunSyncCommand(std::string pc, std::string drive, bool dryRun, bool fatTimes) {
  std::error_code ec;
  for (std::string* root : {&pc, &drive}) {
    if (root->back() != '/') *root += '/';
    if (!fs::is_directory(*root, ec) && !fs::create_directory(*root, ec)) {
      std::fprintf(stderr, "tesselctl: %s: The folder name is not correct\n", root->c_str());
      return 1;
    }
  }
  CPosixSyncFileSystem files;
  SyncPlan plan(files, fatTimes || KeepsCoarseTimes(pc) || KeepsCoarseTimes(drive));
  plan.Build(pc, drive);
  for (const SyncItem& item : plan.Items())
    std::printf("%s\t%s\t%s\n", item.pcPath.c_str(), SyncMarker(item.direction),
                item.drivePath.c_str());
  if (dryRun) return 0;
  SyncFailure failure = RunSyncCopy(files, plan.Items(), nullptr);
  const std::string message = SyncResultMessage(failure.error, failure.path, SyncText);
  if (!failure.error) {
    std::printf("%s\n", message.c_str());
    return 0;
  }
  std::fprintf(stderr, "tesselctl: %s (%s)\n", message.c_str(), std::strerror(files.LastErrno()));
  return 1;
}

}  // namespace

int RunFileToolsCommand(const std::string& command, const Args& args) {
  Options o = Parse(args);
  if (command == "encrypt" && !o.bad && !o.files.empty()) return Encrypt(o);
  if (command == "decrypt" && !o.bad && !o.files.empty()) return Decrypt(o);
  if (command == "sync" && !o.bad && o.files.size() == 2)
    return RunSyncCommand(o.files[0], o.files[1], o.dryRun, o.fatTimes);
  std::fputs(
      "usage: tesselctl encrypt FILE... [--hint TEXT] [--replace] [--password-stdin]\n"
      "       tesselctl decrypt CONTAINER... [--replace] [--password-stdin]\n"
      "       tesselctl sync PCDIR DRIVEDIR [--dry-run] [--fat-times]\n",
      stderr);
  return 2;
}
