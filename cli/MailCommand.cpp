// tesselctl mail: the mail library's files without Outlook.
//   mail template FILE   writes the empty personal folder file the library embeds
//   mail index FILE      prints the records of an index file, read as the library reads it
#include <cstdio>
#include <fstream>
#include <iterator>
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

int PrintIndex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  CIndexList list;
  uint32_t version = 0;
  if (!in.good() && !in.eof()) image.clear();
  if (!in.is_open() || !ParseIndexFile(image, list, &version)) {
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
