// The autorun job natively: the reading of autorun.inf, the job's forms and
// the launcher's command lines, against a fake system.
#include "boottools/AutorunJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/Clock.h"

namespace {

using namespace autorun;

std::string FromInf(const std::string& text, char letter = 'E') {
  std::string command;
  if (!CommandFromAutorunInf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), letter,
                             &command))
    return "<none>";
  return command;
}

TEST(AutorunInf, CommandAsTheStepsRead) {
  const std::string far(1100, ' ');
  struct Row {
    std::string inf, command;
  } rows[] = {
      {"[autorun]\r\nopen=setup.exe\r\nicon=setup.ico\r\n", "E:\\setup.exe"},
      {"[autorun]\r\nopen = tools\\app.exe -x\r\n", "E:\\tools\\app.exe -x"},
      {"[AutoRun]\nOPEN=Setup.EXE", "E:\\Setup.EXE"},  // any case, end of data
      {"open \t run.exe\r\n", "E:\\run.exe"},          // no "=": blanks skipped
      {"open=\xA0\xA0go.exe\xFFrest", "E:\\go.exe"},   // upper half skipped, then ends it
      {"label=Topaz\r\nopen=x.exe", "E:\\x.exe"},      // the first "op" is in "Topaz"
      {"[autorun]\r\nicon=a.ico\r\n", "<none>"},       // no "op"
      {"ope", "<none>"},                               // nothing after "open"
      {"open=", "<none>"},
      {"open=\r\nicon=a.ico", "E:\\icon=a.ico"},  // line ends are skipped too
      {"open=  \r\n", "E:\\  "},                  // only blanks: from after "="
      {"open=\r\n", "<none>"},                    // an empty command starts nothing
      {far + "open=late.exe", "<none>"},          // beyond the 1024 bytes read
  };
  for (const Row& r : rows) EXPECT_EQ(FromInf(r.inf), r.command) << r.inf;
  EXPECT_EQ(FromInf("open=a.exe", 'F'), "F:\\a.exe");
}

TEST(AutorunJobForms, ModesAndWhatOkStores) {
  EXPECT_EQ(ModeOf("Autorun.inf"), kModeAutorunInf);
  EXPECT_EQ(ModeOf("AUTORUN.INF"), kModeAutorunInf);
  EXPECT_EQ(ModeOf("Autorun.inf2"), kModeFiles);
  EXPECT_EQ(ModeOf("HTTP://Example.com"), kModeWeb);
  EXPECT_EQ(ModeOf(""), kModeFiles);
  EXPECT_EQ(ModeOf("\"E:\\a.exe\" "), kModeFiles);

  EXPECT_EQ(JobOnOk(kModeWeb, "www.example.com"), "http://www.example.com");
  EXPECT_EQ(JobOnOk(kModeWeb, "HTTP://www.example.com"), "HTTP://www.example.com");
  EXPECT_EQ(JobOnOk(kModeAutorunInf, "anything"), "Autorun.inf");
  EXPECT_EQ(JobOnOk(kModeFiles, "\"E:\\a.exe\" "), "\"E:\\a.exe\" ");

  EXPECT_EQ(JoinFiles({"E:\\a.exe", "E:\\b c.pps"}), "\"E:\\a.exe\" \"E:\\b c.pps\" ");
  EXPECT_EQ(QuotedEntries("junk \"E:\\a.exe\" mid \"E:\\b.pps\" \"E:\\cut"),
            (std::vector<std::string>{"\"E:\\a.exe\"", "\"E:\\b.pps\""}));
}

class FakeSystem : public IAutorunHost {
 public:
  bool PathExists(const std::string& path) override { return paths.count(path) > 0; }
  bool ReadFilePrefix(const std::string& path, size_t max, std::vector<uint8_t>* data) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    data->assign(it->second.begin(), it->second.begin() + std::min(max, it->second.size()));
    return true;
  }
  bool ClassesRootDefault(const std::string& key, std::string* value) override {
    auto it = classes.find(key);
    if (it == classes.end()) return false;
    *value = it->second;
    return true;
  }
  std::string CurrentDirectory() override { return "C:\\home"; }
  bool StartProcess(const std::string& line, const std::string& folder) override {
    started.push_back(line + " | " + folder);
    return true;
  }
  std::set<std::string> paths;
  std::map<std::string, std::string> files, classes;
  std::vector<std::string> started;
};

class Launcher : public ::testing::Test {
 protected:
  Launcher() : scope_(clock) {
    sys.classes = {
        {".pps", "PowerShow.Show"},
        {"PowerShow.Show\\shell\\open\\command", "\"C:\\Show\\view.exe\" /n \"%1\""},
        {".txt", "txtfile"},
        {"txtfile\\shell\\open\\command", "notepad.exe %1"},
        {".html", "FireFoxHTML"},
        {"FireFoxHTML\\shell\\open\\command", "\"C:\\Fox\\fox.exe\" -osint -url \"%1\""},
        {".doc", "NoCommand"},
        {".htm", "BadCommand"},
        {"BadCommand\\shell\\open\\command", "   "},
    };
  }
  CVirtualClock clock;
  FakeSystem sys;
  CAutorunRunner runner{sys};

 private:
  CScopedClock scope_;
};

TEST_F(Launcher, CommandLinesFromTheRegisteredClasses) {
  struct Row {
    bool web;
    std::string target, started;  // "" when nothing may start
  } rows[] = {
      {false, "\"E:\\setup.exe\"", "\"E:\\setup.exe\""},
      {false, "\"E:\\show.pps\"", "\"C:\\Show\\view.exe\" -s \"E:\\show.pps\""},
      {false, "\"E:\\notes.txt\"", "notepad.exe \"E:\\notes.txt\""},  // no quoted part
      {true, "http://www.example.com",
       "\"C:\\Fox\\fox.exe\" -osint -url \"http://www.example.com\""},
      {false, "\"E:\\letter.doc\"", ""},   // class without an open command
      {false, "\"E:\\page.htm\"", ""},     // open command without a program
      {false, "\"E:\\unknown.xyz\"", ""},  // type not registered
      {false, "\"E:\\README\"", ""},       // no type at all
  };
  for (const Row& r : rows) {
    sys.started.clear();
    EXPECT_EQ(runner.LaunchTarget(r.web, r.target), r.started.empty() ? 0 : 1) << r.target;
    EXPECT_EQ(sys.started, r.started.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{r.started + " | C:\\home"});
  }
}

TEST_F(Launcher, CommandLineBufferNeverOverflows) {
  // 255 bytes with the ending zero: a command line of 254 characters starts,
  // one of 255 fails cleanly.
  const std::string fits = "\"E:\\" + std::string(254 - 9, 'a') + ".exe\"";
  const std::string tooLong = "\"E:\\" + std::string(255 - 9, 'a') + ".exe\"";
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_EQ(runner.LaunchTarget(false, fits), 1);
  EXPECT_EQ(runner.LaunchTarget(false, tooLong), 0);
  const std::string longPps = "\"E:\\" + std::string(300, 'p') + ".pps\"";
  EXPECT_EQ(runner.LaunchTarget(false, longPps), 0);
  EXPECT_EQ(sys.started.size(), 1u);
}

TEST_F(Launcher, JobsStartWhatStillExistsEachAfterTwoSeconds) {
  sys.paths = {"e:\\a.exe", "e:\\b.pps"};
  std::string job = "\"E:\\A.exe\" \"E:\\gone.exe\" \"E:\\B.pps\" ";
  runner.RunAutorunJob(job, 'E', 0);
  EXPECT_EQ(sys.started,
            (std::vector<std::string>{"\"e:\\a.exe\" | C:\\home",
                                      "\"C:\\Show\\view.exe\" -s \"e:\\b.pps\" | C:\\home"}));
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{2000, 2000}));
  EXPECT_EQ(job, "\"e:\\a.exe\" \"e:\\gone.exe\" \"e:\\b.pps\" ");  // the member is lower-cased

  sys.started.clear();
  std::string web = "HTTP://WWW.Example.COM/Start";
  runner.RunAutorunJob(web, 'E', 0);
  EXPECT_EQ(sys.started,
            (std::vector<std::string>{
                "\"C:\\Fox\\fox.exe\" -osint -url \"http://www.example.com/start\" | C:\\home"}));
}

TEST_F(Launcher, AutorunInfOnTheFirstOrTheSecondUnit) {
  sys.files["F:\\autorun.inf"] = "[autorun]\r\nopen=setup.exe\r\n";
  sys.paths = {"F:\\autorun.inf"};
  std::string job = "AUTORUN.INF";
  runner.RunAutorunJob(job, 'E', 'F');
  EXPECT_EQ(sys.started, std::vector<std::string>{"F:\\setup.exe | F:\\"});
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{2000});

  sys.started.clear();
  runner.RunAutorunJob(job, 'E', 0);  // one unit: E: has none, nothing starts
  EXPECT_TRUE(sys.started.empty());
  EXPECT_EQ(runner.RunAutorunInf('G'), 0);
}

}  // namespace
