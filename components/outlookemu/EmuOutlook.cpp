#include "components/outlookemu/EmuOutlook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/Bytes.h"
#include "postrel/pst/PstCheck.h"
#include "postrel/pst/PstWriter.h"

namespace {

constexpr char kStamp[] = "TESSELEM";  // 8 bytes, then the store's uid
constexpr size_t kStampSize = 16;
constexpr char kStoreFileMagic[] = "TESSEL-EMU-STORE 1";

[[noreturn]] void Fail(const char* what) {
  throw ol::COutlookError(what);
}

uint64_t RandomUid() {
  std::random_device rd;
  uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  return v ? v : 1;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

void RemoveFrom(EmuFolder& folder, const EmuItem* item) {
  auto& v = folder.items;
  // Copies land at the end and leave soonest: search from the back.
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i].get() == item) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// ---- the seam objects ------------------------------------------------------

class CEmuFolderObj;

class CEmuItemObj : public ol::IItem {
 public:
  CEmuItemObj(CEmuOutlook& emu, std::shared_ptr<EmuItem> item)
      : emu_(emu), item_(std::move(item)) {}
  long Class() override { return Live().cls; }
  std::string EntryID() override { return Live().entryId; }
  double LastModificationTime() override { return Live().modified; }
  ol::ItemPtr Copy() override;
  ol::ItemPtr Move(const ol::FolderPtr& target) override;
  void Delete() override {
    EmuItem& it = Live();
    EmuFolder* bin = it.folder->store->Bin();
    if (bin && bin != it.folder) bin->AddItem(it.cls, it.subject, it.modified);
    RemoveFrom(*it.folder, &it);
    it.folder = nullptr;
  }

 private:
  EmuItem& Live() {
    if (!item_->folder || !item_->folder->store->attached) Fail("the item is no longer there");
    return *item_;
  }
  CEmuOutlook& emu_;
  std::shared_ptr<EmuItem> item_;
};

class CEmuItemsObj : public ol::IItems {
 public:
  CEmuItemsObj(CEmuOutlook& emu, std::shared_ptr<EmuStore> store, EmuFolder* folder)
      : emu_(emu), store_(std::move(store)), folder_(folder) {}
  ol::ItemPtr GetFirst() override {
    pos_ = 0;
    order_.clear();
    if (emu_.ItemsShuffled() && store_->attached) {
      // A fixed shuffle of the items there now, so runs repeat.
      order_ = folder_->items;
      std::mt19937 rng(static_cast<unsigned>(order_.size()) * 2654435761u);
      std::shuffle(order_.begin(), order_.end(), rng);
    }
    return At();
  }
  ol::ItemPtr GetNext() override {
    ++pos_;
    return At();
  }

 private:
  ol::ItemPtr At() {
    if (!store_->attached) Fail("the store is detached");
    if (emu_.ItemsShuffled()) {
      // Items gone since GetFirst are passed over.
      while (pos_ < order_.size() && order_[pos_]->folder != folder_) ++pos_;
      if (pos_ >= order_.size()) return nullptr;
      return std::make_shared<CEmuItemObj>(emu_, order_[pos_]);
    }
    if (pos_ >= folder_->items.size()) return nullptr;
    return std::make_shared<CEmuItemObj>(emu_, folder_->items[pos_]);
  }
  CEmuOutlook& emu_;
  std::shared_ptr<EmuStore> store_;
  EmuFolder* folder_;
  size_t pos_ = 0;
  std::vector<std::shared_ptr<EmuItem>> order_;  // the shuffled walk
};

class CEmuFoldersObj : public ol::IFolders {
 public:
  // The subfolders of folder, or (folder null) the top folders of the profile.
  CEmuFoldersObj(CEmuOutlook& emu, std::shared_ptr<EmuStore> store, EmuFolder* folder)
      : emu_(emu), store_(std::move(store)), folder_(folder) {}
  ol::FolderPtr GetFirst() override { return At(pos_ = 0); }
  ol::FolderPtr GetNext() override { return At(++pos_); }
  ol::FolderPtr GetLast() override {
    if (!Count()) return nullptr;
    return At(pos_ = Count() - 1);
  }
  ol::FolderPtr GetPrevious() override { return pos_ == 0 ? nullptr : At(--pos_); }
  ol::FolderPtr Add(const std::string& name, std::optional<long> type) override;

 private:
  size_t Count() const;
  ol::FolderPtr At(size_t i);

  CEmuOutlook& emu_;
  std::shared_ptr<EmuStore> store_;
  EmuFolder* folder_;
  size_t pos_ = 0;
};

class CEmuFolderObj : public ol::IFolder {
 public:
  CEmuFolderObj(CEmuOutlook& emu, std::shared_ptr<EmuStore> store, EmuFolder* folder)
      : emu_(emu), store_(std::move(store)), folder_(folder) {}
  std::string Name() override { return Live().name; }
  ol::FolderPtr Parent() override {
    EmuFolder& f = Live();
    return f.parent ? std::make_shared<CEmuFolderObj>(emu_, store_, f.parent) : nullptr;
  }
  ol::FoldersPtr Folders() override {
    return std::make_shared<CEmuFoldersObj>(emu_, store_, &Live());
  }
  ol::ItemsPtr Items() override { return std::make_shared<CEmuItemsObj>(emu_, store_, &Live()); }

  EmuFolder& Live() {
    if (!store_->attached) Fail("the store is detached");
    return *folder_;
  }
  const std::shared_ptr<EmuStore>& Store() const { return store_; }

 private:
  CEmuOutlook& emu_;
  std::shared_ptr<EmuStore> store_;
  EmuFolder* folder_;
};

EmuFolder& TargetFolder(const ol::FolderPtr& target) {
  auto* obj = dynamic_cast<CEmuFolderObj*>(target.get());
  if (!obj) Fail("not a folder of this profile");
  return obj->Live();
}

std::shared_ptr<EmuStore> StoreOf(const ol::FolderPtr& folder) {
  auto* obj = dynamic_cast<CEmuFolderObj*>(folder.get());
  if (!obj) Fail("not a folder of this profile");
  return obj->Store();
}

ol::ItemPtr CEmuItemObj::Copy() {
  EmuItem& it = Live();
  it.folder->AddItem(it.cls, it.subject, emu_.Now());
  return std::make_shared<CEmuItemObj>(emu_, it.folder->items.back());
}

ol::ItemPtr CEmuItemObj::Move(const ol::FolderPtr& target) {
  EmuItem& it = Live();
  EmuFolder& into = TargetFolder(target);
  if (into.store != it.folder->store && !emu_.TakeMoveAcrossStores())
    Fail("the target store cannot take the item");
  into.AddItem(it.cls, it.subject, it.modified);
  auto moved = into.items.back();
  RemoveFrom(*it.folder, &it);
  it.folder = nullptr;
  return std::make_shared<CEmuItemObj>(emu_, moved);
}

size_t CEmuFoldersObj::Count() const {
  if (folder_) return folder_->folders.size();
  return 1 + emu_.AttachedStores().size();
}

ol::FolderPtr CEmuFoldersObj::At(size_t i) {
  if (folder_) {
    if (!store_->attached) Fail("the store is detached");
    if (i >= folder_->folders.size()) return nullptr;
    return std::make_shared<CEmuFolderObj>(emu_, store_, folder_->folders[i].get());
  }
  // The profile's top folders: the default store first, then the attached
  // ones in the order they were attached.
  if (i == 0)
    return std::make_shared<CEmuFolderObj>(emu_, emu_.DefaultStorePtr(),
                                           emu_.DefaultStore().top.get());
  if (i - 1 >= emu_.AttachedStores().size()) return nullptr;
  const auto& store = emu_.AttachedStores()[i - 1];
  return std::make_shared<CEmuFolderObj>(emu_, store, store->top.get());
}

ol::FolderPtr CEmuFoldersObj::Add(const std::string& name, std::optional<long> type) {
  if (!folder_) Fail("stores are added with AddStore");
  if (!store_->attached) Fail("the store is detached");
  if (name.empty() || folder_->Sub(name)) Fail("a folder of that name exists");
  EmuFolder& f = folder_->AddFolder(name, type.value_or(folder_->type));
  return std::make_shared<CEmuFolderObj>(emu_, store_, &f);
}

class CEmuNameSpaceObj : public ol::INameSpace {
 public:
  explicit CEmuNameSpaceObj(CEmuOutlook& emu) : emu_(emu) {}
  ol::FoldersPtr Folders() override {
    return std::make_shared<CEmuFoldersObj>(emu_, nullptr, nullptr);
  }
  ol::FolderPtr GetDefaultFolder(long number) override {
    EmuFolder* f = emu_.DefaultFolder(number);
    if (!f) return nullptr;
    return std::make_shared<CEmuFolderObj>(emu_, emu_.DefaultStorePtr(), f);
  }
  void AddStore(const std::string& path) override { emu_.Attach(path); }
  void RemoveStore(const ol::FolderPtr& top) override {
    auto store = StoreOf(top);
    if (!store->attached || TargetFolder(top).parent) Fail("not the top folder of a store");
    emu_.Detach(store->top.get());
  }

 private:
  CEmuOutlook& emu_;
};

class CEmuApplicationObj : public ol::IApplication {
 public:
  explicit CEmuApplicationObj(CEmuOutlook& emu) : emu_(emu) {}
  ol::NameSpacePtr GetNamespace(const std::string& type) override {
    if (type != "MAPI") Fail("unknown namespace type");
    return std::make_shared<CEmuNameSpaceObj>(emu_);
  }

 private:
  CEmuOutlook& emu_;
};

}  // namespace

// ---- records ---------------------------------------------------------------

EmuFolder::~EmuFolder() {
  for (auto& item : items) item->folder = nullptr;
}

EmuFolder* EmuFolder::Sub(const std::string& childName) const {
  for (const auto& f : folders)
    if (f->name == childName) return f.get();
  return nullptr;
}

EmuFolder& EmuFolder::AddFolder(const std::string& childName, long childType) {
  auto f = std::make_unique<EmuFolder>();
  f->name = childName;
  f->type = childType;
  f->parent = this;
  f->store = store;
  folders.push_back(std::move(f));
  return *folders.back();
}

EmuItem& EmuFolder::AddItem(long itemClass, const std::string& itemSubject, double itemModified) {
  auto item = std::make_shared<EmuItem>();
  item->cls = itemClass;
  item->entryId = store->NewEntryID();
  item->modified = itemModified;
  item->subject = itemSubject;
  item->folder = this;
  items.push_back(std::move(item));
  return *items.back();
}

EmuItem* EmuFolder::FindItem(const std::string& itemSubject) const {
  for (const auto& i : items)
    if (i->subject == itemSubject) return i.get();
  return nullptr;
}

EmuStore::EmuStore() : uid(RandomUid()), top(std::make_unique<EmuFolder>()) {
  top->store = this;
}

EmuFolder* EmuStore::Bin() const {
  auto it = defaults.find(3);
  return it == defaults.end() ? nullptr : it->second;
}

std::string EmuStore::NewEntryID() {
  char id[48];
  std::snprintf(id, sizeof id, "00000000%016llX%08llX", static_cast<unsigned long long>(uid),
                static_cast<unsigned long long>(++nextId));
  return id;
}

EmuFolder* EmuStore::Find(const std::string& path) const {
  EmuFolder* f = top.get();
  size_t pos = 0;
  while (f && pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    f = f->Sub(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return f;
}

namespace {
size_t CountItems(const EmuFolder& f) {
  size_t n = f.items.size();
  for (const auto& sub : f.folders) n += CountItems(*sub);
  return n;
}
}  // namespace

size_t EmuStore::ItemCount() const {
  return CountItems(*top);
}

std::shared_ptr<EmuStore> NewDefaultStore() {
  auto store = std::make_shared<EmuStore>();
  store->displayName = "Personal Folders";
  store->top->name = store->displayName;
  const std::pair<long, const char*> folders[] = {
      {3, "Deleted Items"}, {6, "Inbox"},    {4, "Outbox"}, {5, "Sent Items"}, {9, "Calendar"},
      {10, "Contacts"},     {11, "Journal"}, {12, "Notes"}, {13, "Tasks"},     {16, "Drafts"}};
  for (auto [number, name] : folders) {
    // Deleted Items, Outbox and Sent Items hold mail like the Inbox.
    long holds = number <= 5 ? 6 : number;
    store->defaults[number] = &store->top->AddFolder(name, holds);
  }
  return store;
}

// ---- store files -----------------------------------------------------------

namespace {

void SaveFolder(std::ostream& out, const EmuFolder& f, int depth, const EmuStore& store) {
  long defaultNumber = 0;
  for (auto [number, folder] : store.defaults)
    if (folder == &f) defaultNumber = number;
  out << "F " << depth << ' ' << f.type << ' ' << defaultNumber << ' ' << Escape(f.name) << '\n';
  char modified[40];
  for (const auto& i : f.items) {
    std::snprintf(modified, sizeof modified, "%.17g", i->modified);
    out << "I " << i->cls << ' ' << modified << ' ' << i->entryId << ' ' << Escape(i->subject)
        << '\n';
  }
  for (const auto& sub : f.folders) SaveFolder(out, *sub, depth + 1, store);
}

}  // namespace

bool SaveEmuStore(const EmuStore& store, const std::string& path) {
  std::ostringstream out;
  char uid[24];
  std::snprintf(uid, sizeof uid, "%016llX", static_cast<unsigned long long>(store.uid));
  out << kStoreFileMagic << '\n'
      << "uid " << uid << '\n'
      << "next " << store.nextId << '\n'
      << "name " << Escape(store.displayName) << '\n';
  SaveFolder(out, *store.top, 0, store);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << out.str();
  return static_cast<bool>(f.flush());
}

std::shared_ptr<EmuStore> LoadEmuStore(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kStoreFileMagic) return nullptr;
  auto store = std::make_shared<EmuStore>();
  std::vector<EmuFolder*> stack;  // the open folder of every depth
  EmuFolder* current = nullptr;
  while (std::getline(in, line)) {
    auto rest = [&](size_t words) {
      size_t pos = 0;
      for (size_t w = 0; w < words && pos != std::string::npos; ++w) {
        pos = line.find(' ', pos);
        if (pos != std::string::npos) ++pos;
      }
      return pos == std::string::npos ? std::string() : line.substr(pos);
    };
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "uid") {
      store->uid = std::stoull(rest(1), nullptr, 16);
    } else if (tag == "next") {
      words >> store->nextId;
    } else if (tag == "name") {
      store->displayName = Unescape(rest(1));
    } else if (tag == "F") {
      size_t depth = 0;
      long type = 6, defaultNumber = 0;
      words >> depth >> type >> defaultNumber;
      std::string name = Unescape(rest(4));
      if (depth == 0) {
        current = store->top.get();
        current->name = name;
        current->type = type;
        stack.assign(1, current);
      } else {
        if (depth > stack.size()) return nullptr;
        stack.resize(depth);
        current = &stack.back()->AddFolder(name, type);
        stack.push_back(current);
      }
      if (defaultNumber) store->defaults[defaultNumber] = current;
    } else if (tag == "I") {
      if (!current) return nullptr;
      long cls = 0;
      double modified = 0;
      std::string id;
      words >> cls >> modified >> id;
      EmuItem& item = current->AddItem(cls, Unescape(rest(4)), modified);
      item.entryId = id;
    }
  }
  return store;
}

std::string EmuStoreFileOf(const std::string& pstPath) {
  return pstPath + ".emustore";
}

double OleDateFromUnix(double seconds) {
  return 25569.0 + seconds / 86400.0;
}

// ---- the profile -----------------------------------------------------------

CEmuOutlook::CEmuOutlook(PathMap map) : map_(std::move(map)), default_(NewDefaultStore()) {
  now_ = [] {
    using namespace std::chrono;
    return OleDateFromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
  };
}

CEmuOutlook::~CEmuOutlook() = default;

ol::ApplicationPtr CEmuOutlook::Application() {
  return std::make_shared<CEmuApplicationObj>(*this);
}

EmuFolder* CEmuOutlook::DefaultFolder(long number) const {
  auto it = default_->defaults.find(number);
  return it == default_->defaults.end() ? nullptr : it->second;
}

void CEmuOutlook::Flush() {
  for (const auto& s : attached_) SaveEmuStore(*s, EmuStoreFileOf(s->file));
}

void CEmuOutlook::Attach(const std::string& path) {
  std::string file = HostPath(path);
  for (const auto& s : attached_)
    if (s->file == file) return;  // attached already: Outlook takes it as done

  std::vector<uint8_t> image;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // As Outlook does: a file that is not there is created as a new, empty
    // store of its own name, when its folder exists.
    std::string error;
    pst::TemplateOptions fresh;
    fresh.storeName = "Personal Folders";
    if (!std::filesystem::is_directory(std::filesystem::path(file).parent_path(), ec) ||
        !pst::BuildEmptyStore(fresh, image, error))
      Fail("the personal folder file cannot be created");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush()) Fail("the personal folder file cannot be created");
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("the personal folder file cannot be opened");
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (image.size() < 512 || std::memcmp(image.data(), "!BDN", 4) != 0)
    Fail("not a personal folder file");

  std::shared_ptr<EmuStore> store;
  bool stamped = image.size() >= kStampSize &&
                 std::memcmp(image.data() + image.size() - kStampSize, kStamp, 8) == 0;
  if (stamped) {
    uint64_t uid = bytes::Get64LE(image.data() + image.size() - 8);
    store = LoadEmuStore(EmuStoreFileOf(file));
    if (store && store->uid != uid) store.reset();
  }
  if (!store) {
    // A fresh file: an empty store named as the file says.
    store = std::make_shared<EmuStore>();
    if (stamped) image.resize(image.size() - kStampSize);
    store->displayName = PstStoreDisplayName(image);
    if (store->displayName.empty()) Fail("the personal folder file is damaged");
    store->top->name = store->displayName;
    // The template's IPM subtree holds Deleted Items (under that name,
    // whatever the profile's own Deleted Items is called).
    store->defaults[3] = &store->top->AddFolder("Deleted Items", 6);
    uint8_t stamp[kStampSize];
    std::memcpy(stamp, kStamp, 8);
    bytes::Put64LE(stamp + 8, store->uid);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.write(reinterpret_cast<const char*>(stamp), kStampSize);
    if (!out.flush() || !SaveEmuStore(*store, EmuStoreFileOf(file)))
      Fail("the personal folder file cannot be written");
  }
  store->file = file;
  store->attached = true;
  attached_.push_back(std::move(store));
}

void CEmuOutlook::Detach(EmuFolder* top) {
  for (auto it = attached_.begin(); it != attached_.end(); ++it) {
    if ((*it)->top.get() != top) continue;
    bool saved = SaveEmuStore(**it, EmuStoreFileOf((*it)->file));
    (*it)->attached = false;
    attached_.erase(it);
    if (!saved) Fail("the store could not be written back");
    return;
  }
  Fail("no such store");
}

// The project's own structural reader knows where the message store keeps
// its display name.
std::string PstStoreDisplayName(std::span<const uint8_t> file) {
  return pst::CheckPstFile(file).storeName;
}
