// The container workflow through the real XceedZip.dll (copied beside this
// test), with the prompts answered by a script.
#include "filetools/FileEncryptor_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <set>

#include "filetools/ZipContainer.h"

namespace {

struct ScriptedUi : IFileEncryptUi {
  std::deque<std::string> answers;  // "" cancels
  std::vector<std::string> seen;    // "incorrect", or "prompt FILE HINT"
  void ShowIncorrectPassword() override { seen.push_back("incorrect"); }
  bool AskPassword(const std::string& file, const std::string& hint, std::string& pw) override {
    seen.push_back("prompt " + file + " " + hint);
    if (answers.empty() || answers.front().empty()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    pw = answers.front();
    answers.pop_front();
    return true;
  }
};

class FileEncryptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = std::string(temp) + "enc_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    Clean();
    CreateDirectoryA(dir_.c_str(), nullptr);
    g_pEncryptDlg = &enc_;
  }
  void TearDown() override { Clean(); }
  void Clean() {
    for (const std::string& f : Files()) DeleteFileA((dir_ + f).c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir_ + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
  }
  void Write(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << data;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Paths(std::initializer_list<const char*> names) {
    std::vector<std::string> p;
    for (const char* n : names) p.push_back(dir_ + n);
    return p;
  }
  std::vector<std::string> Encrypt(std::initializer_list<const char*> names, bool replace,
                                   std::vector<int>* bar = nullptr) {
    return enc_.EncryptBatch(
        Paths(names), [=] { return replace; },
        [&](int pos) {
          if (bar) bar->push_back(pos);
        });
  }
  std::vector<std::string> Decrypt(std::initializer_list<const char*> names, bool replace) {
    return enc_.DecryptBatch(
        Paths(names), [=] { return replace; }, nullptr);
  }
  static std::string Text(int n) { return "<" + std::to_string(n) + ">"; }

  ScriptedUi ui_;
  CFileEncryptor enc_{ui_};
  std::string dir_;
};

TEST_F(FileEncryptorTest, ContainerRoundTripKeepsBytesAndHint) {
  Write("notes.txt", "the notes");
  Write("README", "read me");
  enc_.password = "pw";
  enc_.hint = "cat's name";
  std::vector<int> bar;
  EXPECT_TRUE(Encrypt({"notes.txt", "README"}, false, &bar).empty());
  EXPECT_EQ(bar, (std::vector<int>{32, 64}));
  EXPECT_EQ(Files(), (std::set<std::string>{"notes.txt", "notes.txt.~sk", "README", "README.~sk"}));
  // Another tool reads the container: one member, AES, the hint.
  {
    zipfile::ZipReader reader;
    ASSERT_TRUE(reader.Open(dir_ + "notes.txt.~sk"));
    EXPECT_EQ(reader.Comment(), "cat's name");
    EXPECT_TRUE(reader.Member().Aes());
  }

  DeleteFileA((dir_ + "notes.txt").c_str());
  enc_.hint.clear();
  EXPECT_TRUE(Decrypt({"notes.txt.~sk", "README.~sk"}, true).empty());
  EXPECT_EQ(Read("notes.txt"), "the notes");
  EXPECT_EQ(Read("README"), "read me");
  EXPECT_EQ(enc_.hint, "cat's name");
  EXPECT_EQ(Files(), (std::set<std::string>{"notes.txt", "README"}));
  EXPECT_TRUE(ui_.seen.empty());
}

TEST_F(FileEncryptorTest, ReplaceLeavesOnlyContainersAndExistingOnesStay) {
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) Write(f, f);
  Write("c.txt.~sk", "an old container");
  enc_.password = "pw";
  std::vector<int> bar;
  const std::vector<std::string> failed = Encrypt({"a.txt", "b.txt", "c.txt"}, true, &bar);
  EXPECT_EQ(bar, (std::vector<int>{21, 42, 64}));
  EXPECT_EQ(Files(), (std::set<std::string>{"a.txt.~sk", "b.txt.~sk", "c.txt", "c.txt.~sk"}));
  EXPECT_EQ(Read("c.txt.~sk"), "an old container");
  // The batch does not end as if all went well.
  EXPECT_EQ(failed, Paths({"c.txt"}));
  EXPECT_EQ(BatchEndMessage(false, failed, Text), "<231>\r\nc.txt");
  EXPECT_EQ(BatchEndMessage(false, {}, Text), "<303>");
}

// The prompt's rules: asked when the password is missing or wrong, "Incorrect
// Password" only when the same file is asked for again, the typed password
// kept for the next containers, a cancel counted and the container kept.
TEST_F(FileEncryptorTest, PasswordPromptRules) {
  Write("one.txt", "1");
  Write("two.txt", "2");
  Write("three.txt", "3");
  enc_.password = "right";
  enc_.hint = "the hint";
  ASSERT_TRUE(Encrypt({"one.txt", "two.txt", "three.txt"}, true).empty());

  struct Case {
    const char* what;
    std::string boxPassword;
    std::deque<std::string> answers;
    std::vector<std::string> seen;
    std::set<std::string> left;
    uint16_t abandoned;
  } cases[] = {
      {"empty box: one prompt, no message",
       "",
       {"right"},
       {"prompt one.txt the hint"},
       {"one.txt", "two.txt", "three.txt"},
       0},
      {"a wrong answer: the message, then the prompt again",
       "",
       {"wrong", "right"},
       {"prompt one.txt the hint", "incorrect", "prompt one.txt the hint"},
       {"one.txt", "two.txt", "three.txt"},
       0},
      {"a cancel keeps that container only",
       "wrong",
       {"", "right"},
       {"prompt one.txt the hint", "prompt two.txt the hint"},
       {"one.txt.~sk", "two.txt", "three.txt"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enc_.password = c.boxPassword;
    ui_.answers = c.answers;
    ui_.seen.clear();
    const std::vector<std::string> failed =
        Decrypt({"one.txt.~sk", "two.txt.~sk", "three.txt.~sk"}, false);
    EXPECT_EQ(ui_.seen, c.seen);
    EXPECT_EQ(Files(), c.left);
    EXPECT_EQ(g_nAbandonedFiles, c.abandoned);
    EXPECT_EQ(BatchEndMessage(true, failed, Text), c.abandoned ? "<231>\r\none.txt.~sk" : "<304>");
    // Back to three containers for the next case.
    enc_.password = "right";
    for (const char* f : {"one.txt", "two.txt", "three.txt"}) {
      if (Files().count(f)) enc_.EncryptFile(dir_ + f, true);
    }
  }
}

TEST_F(FileEncryptorTest, ExistingTargetGoesToBakAndATakenBakFailsTheFile) {
  Write("doc.txt", "new");
  enc_.password = "pw";
  ASSERT_TRUE(Encrypt({"doc.txt"}, false).empty());
  Write("doc.txt", "current");
  EXPECT_TRUE(Decrypt({"doc.txt.~sk"}, false).empty());
  EXPECT_EQ(Read("doc.txt"), "new");
  EXPECT_EQ(Read("doc.txt.bak"), "current");

  ASSERT_TRUE(Encrypt({"doc.txt"}, false).empty());
  Write("doc.txt", "newest");
  EXPECT_EQ(Decrypt({"doc.txt.~sk"}, false).size(), 1u);  // doc.txt.bak is taken
  EXPECT_EQ(Read("doc.txt"), "newest");
  EXPECT_EQ(Read("doc.txt.bak"), "current");
  EXPECT_TRUE(Files().count("doc.txt.~sk"));
  // With "Replace the Existing Files" the restored file replaces it.
  EXPECT_TRUE(Decrypt({"doc.txt.~sk"}, true).empty());
  EXPECT_EQ(Read("doc.txt"), "new");
}

TEST_F(FileEncryptorTest, ContainersThatWouldWriteOtherFilesStay) {
  Write("x.txt", "x");
  Write("y.txt", "y");
  enc_.password = "pw";
  ASSERT_TRUE(Encrypt({"x.txt"}, true).empty());
  // A container renamed: its member would come out as x.txt, not as y.txt.
  MoveFileA((dir_ + "x.txt.~sk").c_str(), (dir_ + "z.txt.~sk").c_str());
  const auto before = Files();
  EXPECT_EQ(Decrypt({"z.txt.~sk"}, false).size(), 1u);
  EXPECT_EQ(Files(), before);
  // A wrong password with nobody to ask (the prompt cancelled) changes nothing.
  ASSERT_TRUE(Encrypt({"y.txt"}, false).empty());
  enc_.password = "wrong";
  ui_.answers = {""};
  EXPECT_EQ(Decrypt({"y.txt.~sk"}, false).size(), 1u);
  EXPECT_EQ(Read("y.txt"), "y");
  EXPECT_FALSE(Files().count("y.txt.bak"));
}

}  // namespace
