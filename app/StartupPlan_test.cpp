#include "app/StartupPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SwitchCase {
  std::vector<std::string> args;
  bool restart;
  uint8_t launchMode;
  bool logout;
  int ejects;
};

TEST(ProcessSwitches, ProcessesEachSwitchInOrder) {
  const SwitchCase cases[] = {
      {{}, false, LAUNCH_NORMAL, false, 0},
      {{"-p"}, true, LAUNCH_NORMAL, false, 0},
      {{"-k"}, true, LAUNCH_EJECTED, false, 1},
      {{"-r"}, true, LAUNCH_REMOVED, false, 0},
      {{"-k", "-r"}, true, LAUNCH_REMOVED, false, 1},  // the later mode wins
      {{"-r", "-k"}, true, LAUNCH_EJECTED, false, 1},
      {{"-k", "-k"}, true, LAUNCH_EJECTED, false, 2},
      {{"-o"}, false, LAUNCH_NORMAL, true, 0},
      {{"-o", "-k", "-p"}, false, LAUNCH_NORMAL, true, 0},  // nothing after -o counts
      {{"-r", "-o", "-k"}, true, LAUNCH_REMOVED, true, 0},
      {{"-P", "-R", "-K"}, false, LAUNCH_NORMAL, false, 0},    // case-sensitive
      {{"-pr"}, true, LAUNCH_NORMAL, false, 0},                // only the second character
      {{"p", "/r", "-", ""}, false, LAUNCH_NORMAL, false, 0},  // not switches
      {{"C:\\dir", "-r"}, true, LAUNCH_REMOVED, false, 0},
  };
  for (const SwitchCase& c : cases) {
    int ejects = 0;
    const SwitchOutcome out = ProcessSwitches(c.args, [&] { ++ejects; });
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    EXPECT_EQ(out.restart, c.restart) << name;
    EXPECT_EQ(out.launchMode, c.launchMode) << name;
    EXPECT_EQ(out.logout, c.logout) << name;
    EXPECT_EQ(ejects, c.ejects) << name;
  }
}

TEST(StartupPaths, FoldersTargetsAndJoins) {
  EXPECT_EQ(FolderOf("E:\\Tessel.exe"), "E:");
  EXPECT_EQ(FolderOf("C:\\a\\b\\Tessel.exe"), "C:\\a\\b");
  EXPECT_EQ(FolderOf("Tessel.exe"), "");
  EXPECT_EQ(JoinPath("E:\\", "Tessel.exe"), "E:\\Tessel.exe");  // drive root
  EXPECT_EQ(JoinPath("C:\\work", "Tessel.exe"), "C:\\work\\Tessel.exe");
  EXPECT_EQ(TargetPath("C:\\AppData\\Tessel", "E:\\tools\\Tessel.exe"),
            "C:\\AppData\\Tessel\\Tessel.exe");
  EXPECT_EQ(TargetPath("C:\\AppData\\Tessel", "Tessel.exe"), "C:\\AppData\\Tessel\\Tessel.exe");
}

TEST(CopySteps, ProgramIntoTmpThenEveryNamedFileThenTesselMain) {
  const std::vector<std::string> names = {
      "Tessel.exe", "Postrel.dll", "RodoVezEvod.dll", "XceedZip.dll", "EMPTY", "EMPTY",
      "",           "EMPTY"};
  const auto jobs = CopySteps(names, "E:", "E:\\", "H:\\Tessel");
  const std::vector<CopyJob> expected = {
      {"E:\\Tessel.exe", "H:\\Tessel\\tmp\\Tessel.exe", true},
      {"E:\\Tessel.exe", "H:\\Tessel\\Tessel.exe", true},
      {"E:\\Postrel.dll", "H:\\Tessel\\Postrel.dll", true},
      {"E:\\RodoVezEvod.dll", "H:\\Tessel\\RodoVezEvod.dll", true},
      {"E:\\XceedZip.dll", "H:\\Tessel\\XceedZip.dll", true},
      {"H:\\Tessel\\tmp\\TesselMain.exe", "H:\\Tessel\\TesselMain.exe", false},
  };
  ASSERT_EQ(jobs.size(), expected.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].from, expected[i].from) << i;
    EXPECT_EQ(jobs[i].to, expected[i].to) << i;
    EXPECT_EQ(jobs[i].clearAttributes, expected[i].clearAttributes) << i;
  }
}

TEST(CopySteps, AnEmptyFirstSlotCopiesNothingIntoTmp) {
  const auto jobs = CopySteps({"EMPTY", "Postrel.dll"}, "E:\\x", "C:\\cwd", "H:");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].from, "E:\\x\\Postrel.dll");
  EXPECT_EQ(jobs[1].to, "H:\\TesselMain.exe");
}

TEST(ParseVendorId, FourHexDigitsOrTheBuiltInValue) {
  const struct {
    const char* text;
    uint16_t value;
  } cases[] = {{"13FE", 0x13FE}, {"13fe", 0x13FE},  {"0000", 0x0000}, {"FFFF", 0xFFFF},
               {"13F", 0x1234},  {"13FE0", 0x1234}, {"", 0x1234},     {"13G0", 0x1234},
               {" 13F", 0x1234}, {"0x13", 0x1234}};
  for (const auto& c : cases) EXPECT_EQ(ParseVendorId(c.text, 0x1234), c.value) << c.text;
}

TEST(RegistryText, TakesTheReturnedBytesUpToAnEarlierZero) {
  const uint8_t lock[] = {'L', 'o', 'c', 'k', 'X'};
  EXPECT_EQ(RegistryText(lock, 4), "Lock");  // no terminating zero stored
  const uint8_t zero[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(RegistryText(zero, 4), "ab");
  EXPECT_EQ(RegistryText(zero, 0), "");
}

TEST(RestartSwitch, NamesWhyThePanelClosed) {
  EXPECT_STREQ(RestartSwitch(LAUNCH_EJECTED), " -k");
  EXPECT_STREQ(RestartSwitch(LAUNCH_REMOVED), " -r");
  EXPECT_EQ(RestartSwitch(LAUNCH_NORMAL), nullptr);
  EXPECT_EQ(RestartSwitch(7), nullptr);
}

}  // namespace
