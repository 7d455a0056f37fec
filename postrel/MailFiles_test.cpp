#include "postrel/MailFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelTestHost.h"

namespace {

class MailFiles : public ::testing::Test {
 protected:
  MailFiles() : host_(std::filesystem::path(::testing::TempDir()) / "postrel-files") {
    std::filesystem::remove_all(host_.Root());
    std::filesystem::create_directories(host_.Root());
    g_strDataFolder = "X:\\Outlook Data\\";
  }
  ~MailFiles() override { g_strDataFolder.clear(); }
  CPostrelTestHost host_;
};

TEST_F(MailFiles, AccountPaths) {
  struct Case {
    const char* account;
    std::string folder;
  } cases[] = {
      {nullptr, "X:\\Outlook Data\\PC1-ann\\"},
      {"", "X:\\Outlook Data\\PC1-ann\\"},
      {"Bob-PC", "X:\\Outlook Data\\Bob-PC\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetAccountFolder(c.account), c.folder);
    EXPECT_EQ(GetPstPath(c.account), c.folder + "~ReriZEZ.pst");
    EXPECT_EQ(GetUpiPath(c.account), c.folder + "~ReriZEZ.upi");
  }
  g_strDataFolder.clear();  // before InitSyncMail: relative to the current folder
  EXPECT_EQ(GetPstPath(nullptr), "PC1-ann\\~ReriZEZ.pst");
}

TEST_F(MailFiles, MakeDirectoriesCreatesEveryMissingFolder) {
  MakeDirectories("X:\\Outlook Data\\acct/sub\\");
  EXPECT_TRUE(std::filesystem::is_directory(host_.FilePath("X:\\Outlook Data\\acct\\sub")));
  MakeDirectories("X:\\Outlook Data\\acct\\sub\\deeper");  // existing parts are no error
  EXPECT_TRUE(std::filesystem::is_directory(host_.FilePath("X:\\Outlook Data\\acct\\sub\\deeper")));
  // A file in the way ends the walk.
  std::ofstream(host_.FilePath("X:\\blocked"));
  MakeDirectories("X:\\blocked\\below\\");
  EXPECT_FALSE(std::filesystem::exists(host_.FilePath("X:\\blocked\\below")));
}

TEST_F(MailFiles, WritePstTemplateCopiesTheTemplateByteForByte) {
  host_.pstTemplate.assign(32768, 0x5A);
  host_.pstTemplate[0] = '!';
  std::string file = host_.FilePath(GetPstPath(nullptr));
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << std::string(40000, 'x');  // an older, bigger store is replaced

  ASSERT_EQ(WritePstTemplate(), 1);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  EXPECT_EQ(written, host_.pstTemplate);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(MailFiles, WritePstTemplateFailures) {
  EXPECT_EQ(WritePstTemplate(), 0);  // no template in the library
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Create Outlook personal file failed."});

  host_.messages.clear();
  host_.pstTemplate.assign(32768, 0);
  std::filesystem::create_directories(host_.FilePath(GetPstPath(nullptr)));  // cannot be opened
  EXPECT_EQ(WritePstTemplate(), 0);
  EXPECT_EQ(host_.messages,
            std::vector<std::string>{"Please close Outlook application, then try again."});
}

}  // namespace
