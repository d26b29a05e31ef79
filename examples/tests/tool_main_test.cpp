// The command line of kelvane-examples: the usage on --help, unknown switches refused, and a
// folder argument written as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "examples/generator/tool_main.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

// Calls the command line tool as a function, with string streams for its output and messages, so
// status and text are checked without starting a process. The temporary folder becomes the current
// directory first, because the folder argument is relative and a wrongly written file would land
// there. The refused and help calls run first, while the folder must stay empty; the call that
// writes comes last.
TEST(ExamplesToolTest, SwitchesShowTheUsageOrAreRefusedAndWriteNothing) {
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  ///< expected in the output (empty: output empty)
    const char* err;  ///< expected in the messages (empty: none)
  };
  // A third argument of -2 is read as a number and refused for its value, with status 1; unknown
  // switches and extra arguments give 2.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: kelvane-examples", ""},
      {{"-h"}, 0, "Usage: kelvane-examples", ""},
      {{"out", "--help"}, 0, "Usage: kelvane-examples", ""},
      {{"--version"}, 2, "", "unknown option --version"},
      {{"-x", "coaxial_capacitor"}, 2, "", "unknown option -x"},
      {{"out", "-coaxial_capacitor"}, 2, "", "unknown option -coaxial_capacitor"},
      {{"out", "coaxial_capacitor", "-2"}, 1, "", "positive number"},
      {{"out", "coaxial_capacitor", "1", "extra"}, 2, "", "too many arguments"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(kv::examples::RunExamplesTool(c.args, out, err), c.status) << what;
    // Empty needs its own branch: searching for an empty string succeeds in any output.
    if (*c.out == '\0') EXPECT_EQ(out.str(), "") << what;
    else EXPECT_NE(out.str().find(c.out), std::string::npos) << what << ": " << out.str();
    if (*c.err == '\0') EXPECT_EQ(err.str(), "") << what;
    else EXPECT_NE(err.str().find(c.err), std::string::npos) << what << ": " << err.str();
    // The cases share one folder, so files left by one would fail those after it as well.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << what << " wrote something";
  }

  // A plain folder still gets the examples.
  std::ostringstream out, err;
  EXPECT_EQ(kv::examples::RunExamplesTool({"out", "coaxial_capacitor"}, out, err), 0) << err.str();
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "coaxial_capacitor.pbm"));
  EXPECT_NE(out.str().find("coaxial_capacitor"), std::string::npos);
  // The current directory belongs to the whole process, so later tests need it put back.
  std::filesystem::current_path(before);
}

}  // namespace
