// tesselctl mail: the mail library's files without Outlook.
//   mail template FILE   writes the empty personal folder file the library embeds
//   mail index FILE      prints the records of an index file, read as the library reads it
#include <cstdio>
#include <fstream>
#include <vector>

#include "cli/Commands.h"
#include "postrel/IndexFile.h"
#include "postrel/PstTemplateData.h"

namespace {

int WriteTemplate(const std::string& path) {
  auto image = EmbeddedPstTemplate();
  if (image.empty()) {
    std::fputs("tesselctl: Create Outlook personal file failed. (no template in this build)\n",
               stderr);
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "tesselctl: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes\n", path.c_str(), image.size());
  return 0;
}

// The whole file, or false when it cannot be read (a folder, say, whose
// read fails: the stream reader would throw there).
bool ReadWhole(const std::string& path, std::vector<uint8_t>* image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) image->insert(image->end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int PrintIndex(const std::string& path) {
  std::vector<uint8_t> image;
  CIndexList list;
  uint32_t version = 0;
  if (!ReadWhole(path, &image) || !ParseIndexFile(image, list, &version)) {
    std::fputs("tesselctl: Open Personal Folder Index file failed.\n", stderr);
    return 1;
  }
  std::printf("version %u, %zu records\n", version, list.Records().size());
  for (const auto& r : list.Records()) {
    bool shadowed = list.Lookup(r->strUsbEntryID) != r.get();
    std::printf("pc %s  %.10f  drive %s  %.10f%s\n", r->strPcEntryID.c_str(), r->dtPcModified,
                r->strUsbEntryID.c_str(), r->dtUsbModified, shadowed ? "  (shadowed)" : "");
  }
  return 0;
}

}  // namespace

int RunMailCommand(const Args& args) {
  if (args.size() == 2 && args[0] == "template") return WriteTemplate(args[1]);
  if (args.size() == 2 && args[0] == "index") return PrintIndex(args[1]);
  std::fputs("usage: tesselctl mail template FILE | mail index FILE\n", stderr);
  return 2;
}
