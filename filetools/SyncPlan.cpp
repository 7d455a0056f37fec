#include "filetools/SyncPlan.h"

std::string ISyncFileSystem::FoldCase(const std::string& path) const {
  std::string folded = path;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

const char* SyncMarker(SyncDirection direction) {
  switch (direction) {
    case SyncDirection::ToDrive:
      return "=>";
    case SyncDirection::ToPc:
      return "<=";
    case SyncDirection::Equal:
      break;
  }
  return "=";
}

bool SameLastWrite(int64_t a, int64_t b, bool coarseTimes) {
  if (!coarseTimes) return a == b;
  const int64_t d = a > b ? a - b : b - a;
  return d <= 2 * kFileTimeSecond;
}

void SyncPlan::Build(const std::string& pcRoot, const std::string& driveRoot) {
  items_.clear();
  listed_.clear();
  ListFolderPair(pcRoot, pcRoot, driveRoot, 0);
  ListFolderPair(driveRoot, driveRoot, pcRoot, 1);
}

void SyncPlan::ListFolderPair(const std::string& folder, const std::string& root,
                              const std::string& otherRoot, int pass) {
  const char sep = fs_.Separator();
  const SyncDirection thisWay = pass == 0 ? SyncDirection::ToDrive : SyncDirection::ToPc;
  const SyncDirection otherWay = pass == 0 ? SyncDirection::ToPc : SyncDirection::ToDrive;
  for (const ISyncFileSystem::Entry& e : fs_.List(folder)) {
    const std::string here = folder + e.name + (e.folder ? std::string(1, sep) : std::string());
    const std::string there = otherRoot + here.substr(root.size());
    const std::string& pcPath = pass == 0 ? here : there;
    if (listed_.insert(fs_.FoldCase(pcPath)).second) {
      SyncItem item{pcPath, pass == 0 ? there : here, thisWay};
      int64_t otherTime = 0;
      if (!e.folder && fs_.LastWriteTime(there, otherTime)) {
        if (SameLastWrite(e.lastWrite, otherTime, coarseTimes_))
          item.direction = SyncDirection::Equal;
        else
          item.direction = e.lastWrite > otherTime ? thisWay : otherWay;
      }
      items_.push_back(std::move(item));
    }
    if (e.folder) ListFolderPair(here, root, otherRoot, pass);
  }
}

SyncFailure RunSyncCopy(ISyncFileSystem& fs, const std::vector<SyncItem>& items,
                        const std::function<void(int)>& progress) {
  const char sep = fs.Separator();
  for (size_t i = 0; i < items.size(); ++i) {
    const SyncItem& item = items[i];
    if (item.direction != SyncDirection::Equal) {
      const bool toDrive = item.direction == SyncDirection::ToDrive;
      if (item.IsFolder(sep)) {
        fs.CreateFolder(toDrive ? item.drivePath : item.pcPath);
      } else {
        // The drive file loses read-only either way: overwritten when it is
        // the target, and not passing the flag on when it is the source.
        fs.SetNormalAttributes(item.drivePath);
        const std::string& from = toDrive ? item.pcPath : item.drivePath;
        const std::string& to = toDrive ? item.drivePath : item.pcPath;
        if (uint32_t error = fs.CopyFileOver(from, to)) return {error, to};
      }
    }
    if (progress) progress(static_cast<int>(i * 128 / items.size()));
  }
  if (progress) progress(128);
  return {};
}

std::string SyncResultMessage(uint32_t error, const std::string& path,
                              const std::function<std::string(int)>& text) {
  switch (error) {
    case 0:
      return text(219);
    case 5:
      return path + "  " + text(217);
    case 19:
      return path + "  " + text(215);
    case 112:
      return text(216);
    default:
      return path + "  " + text(218);
  }
}
