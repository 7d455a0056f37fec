#include "emulator/EmuFolder.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace emu {

namespace {

bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

CEmuFolder::CEmuFolder(std::string dir) : dir_(std::move(dir)) {}

std::string CEmuFolder::PathOf(const std::string& name) const {
  return (fs::path(dir_) / fs::path(name)).string();
}

bool CEmuFolder::HoldsDrive() const {
  std::error_code ec;
  return fs::is_regular_file(fs::path(PathOf("drive.state")), ec);
}

bool CEmuFolder::LoadState(EmuState* state, std::string* error) const {
  std::string text;
  if (!ReadWholeFile(PathOf("drive.state"), &text)) {
    *error = "no emulated drive in '" + dir_ + "' (drive.state missing)";
    return false;
  }
  std::string why;
  if (!state->Parse(text, &why)) {
    *error = "drive.state in '" + dir_ + "' is damaged: " + why;
    return false;
  }
  return true;
}

bool CEmuFolder::SaveState(const EmuState& state, std::string* error) const {
  return WriteFileAtomic("drive.state", state.Serialize(), error);
}

bool CEmuFolder::LoadFaults(CFaultSet* faults, std::string* error) const {
  std::string text;
  if (!ReadWholeFile(PathOf("faults.state"), &text)) return faults->Parse("", error);
  if (!faults->Parse(text, error)) {
    *error = "faults.state: " + *error;
    return false;
  }
  return true;
}

bool CEmuFolder::SaveFaults(const CFaultSet& faults, std::string* error) const {
  return WriteFileAtomic("faults.state", faults.Serialize(), error);
}

bool CEmuFolder::WriteFileAtomic(const std::string& name, const std::string& text,
                                 std::string* error) const {
  fs::path target = fs::path(PathOf(name));
  fs::path temp = target;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    if (error) *error = "cannot replace " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool CEmuFolder::CreateImage(uint64_t sectors, std::string* error) {
  image_.reset();
  fs::path p = fs::path(PathOf("flash.img"));
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = "cannot create " + p.string();
      return false;
    }
  }
  std::error_code ec;
  fs::resize_file(p, sectors * 512, ec);  // sparse: only written sectors take space
  if (ec) {
    *error = "cannot size " + p.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool CEmuFolder::OpenImage() {
  if (image_ && image_->is_open()) return true;
  image_ = std::make_unique<std::fstream>();
  // Unbuffered: another process may have written the sectors since our last read.
  image_->rdbuf()->pubsetbuf(nullptr, 0);
  image_->open(fs::path(PathOf("flash.img")), std::ios::in | std::ios::out | std::ios::binary);
  return image_->is_open();
}

uint64_t CEmuFolder::ImageSectors() {
  std::error_code ec;
  auto size = fs::file_size(fs::path(PathOf("flash.img")), ec);
  return ec ? 0 : size / 512;
}

bool CEmuFolder::ReadSectors(uint64_t sector, uint32_t count, uint8_t* out) {
  if (!OpenImage()) return false;
  image_->clear();
  image_->seekg(static_cast<std::streamoff>(sector * 512));
  image_->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count) * 512);
  return static_cast<bool>(*image_);
}

bool CEmuFolder::WriteSectors(uint64_t sector, uint32_t count, const uint8_t* in) {
  if (!OpenImage()) return false;
  image_->clear();
  image_->seekp(static_cast<std::streamoff>(sector * 512));
  image_->write(reinterpret_cast<const char*>(in), static_cast<std::streamsize>(count) * 512);
  image_->flush();
  return static_cast<bool>(*image_);
}

void CEmuFolder::TouchLock() const {
  std::error_code ec;
  fs::last_write_time(fs::path(PathOf("lock")), fs::file_time_type::clock::now(), ec);
}

CFolderLock::CFolderLock(const CEmuFolder& folder) : path_(folder.PathOf("lock")) {
  fs::path p = fs::path(path_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kStaleLockSeconds);
  for (int spin = 0;; ++spin) {
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      locked_ = true;
      return;
    }
    if (ec && !fs::exists(fs::path(folder.Dir()))) return;  // no folder: nothing to lock
    auto written = fs::last_write_time(p, ec);
    if (!ec && fs::file_time_type::clock::now() - written > std::chrono::seconds(kStaleLockSeconds))
      fs::remove(p, ec);  // left behind by a process that died holding it
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(spin < 100 ? 50 : 1000));
  }
}

CFolderLock::~CFolderLock() {
  if (!locked_) return;
  std::error_code ec;
  fs::remove(fs::path(path_), ec);
}

}  // namespace emu
