/*
 * Runs the kvidl compiler as a separate process and judges it by its exit code and printed text.
 * Compile writes one interface text to disk, starts the tool on it and returns an Outcome; the
 * tests expect 0 for a sound text, or 1 with a message naming the fault. The generated header and
 * source are deleted unread, so a pass shows that the text was accepted, not what was generated
 * from it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// status is the command's exit code, or -1 when popen fails or the command does not exit normally,
// so such an end is not mistaken for the refusal code 1.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs kvidl on a small interface file; the generated files go to a temporary folder.
Outcome Compile(const std::string& body) {
  // The process id keeps test processes that run at the same time apart. Calls within one process
  // share the folder, so they must not overlap.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kvidl_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path input = dir / "bad.kvidl";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // kvidl starts.
  std::ofstream(input) << body;
  // The quotes keep paths with spaces whole, and 2>&1 brings error messages into the pipe that is
  // read below.
  const std::string command = std::string("'") + KVIDL_PATH + "' '" + input.string() + "' --header '" +
                              (dir / "bad.h").string() + "' --source '" + (dir / "bad.cpp").string() + "' 2>&1";
  Outcome out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // fgets delivers at most 511 characters at a time; longer lines arrive in pieces and are
    // joined in output.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out.output += buffer;
    const int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::filesystem::remove_all(dir);
  return out;
}

// Leaves the brace open, so a body appended to it must supply the closing one. The range declares
// slots 7 to 9, and a sound body has to account for all three.
const char* const kHead = "interface IBad : IDispatch uuid(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0) slots(7, 9)\n{\n";

TEST(Kvidl, AcceptsASoundFile) {
  const Outcome out = Compile(std::string(kHead) +
                              "  7 get Value(out retval double v) default;\n  8 put Value(in double v);\n"
                              "  9 method Run(in optional long n = 3, out retval BSTR text);\n}\n");
  EXPECT_EQ(out.status, 0) << out.output;
}

TEST(Kvidl, RefusesBadFilesWithAMessage) {
  // message is a fragment to be found in the output. In the first case members at 7 and 9 leave
  // slot 8 unexplained; in the last, the default is beyond 9223372036854775807, the largest signed
  // 64-bit value.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"  7 get A(out retval long v);\n  9 get B(out retval long v);\n}\n", "slot 8 is neither a member nor reserved"},
      {"  7 get A(out retval long v);\n  8 get a(out retval long v);\n  9 method C();\n}\n", "only in case"},
      {"  7 method Run();\n  8 method RUN(in long n);\n  9 method C();\n}\n", "only in case"},
      {"  7 get A(out retval long v) default;\n  8 get B(out retval long v) default;\n  9 method C();\n}\n",
       "more than one default member"},
      {"  7 method A();\n  7 method B();\n  8 method C();\n  9 method D();\n}\n", "slot 7 used twice"},
      {"  7 method A();\n  reserved 8..10;\n}\n", "reserved 8..10 outside"},
      {"  7 method A();\n  8 method B();\n  10 method C();\n}\n", "slot 10 outside"},
      {"  7 method A(out retval long v, in long n);\n  8 method B();\n  9 method C();\n}\n", "must be the last"},
      {"  7 method A(in optional long n);\n  8 method B();\n  9 method C();\n}\n", "must be a VARIANT"},
      {"  7 method A(in widget w);\n  8 method B();\n  9 method C();\n}\n", "unknown type"},
      {"  7 method A(in IMissing* p);\n  8 method B();\n  9 method C();\n}\n", "unknown interface"},
      {"  7 method A(in optional BSTR s = 5);\n  8 method B();\n  9 method C();\n}\n", "does not suit"},
      {"  7 method A() dispid(3);\n  8 method B();\n  9 method C();\n}\n", "needs dispids(explicit)"},
      {"  7 method A(;\n", "error"},
      {"  7 method A(in long default);\n  8 method B();\n  9 method C();\n}\n", "parameter name 'default' cannot be used"},
      {"  7 method Info();\n  8 method B();\n  9 method C();\n}\n", "member name 'Info' cannot be used"},
      {"  7 method IBad();\n  8 method B();\n  9 method C();\n}\n", "the name of its interface"},
      {"  7 method 9Lives();\n  8 method B();\n  9 method C();\n}\n", "member name '9Lives' cannot be used"},
      {"  7 method A(in optional long n = 0x10);\n  8 method B();\n  9 method C();\n}\n", "does not suit"},
      {"  7 method A(in optional double d = inf);\n  8 method B();\n  9 method C();\n}\n", "does not suit"},
      {"  7 method A(in optional hyper n = 99999999999999999999);\n  8 method B();\n  9 method C();\n}\n",
       "does not suit"},
  };
  for (const auto& c : cases) {
    const Outcome out = Compile(std::string(kHead) + c.body);
    EXPECT_EQ(out.status, 1) << c.body << out.output;
    EXPECT_NE(out.output.find(c.message), std::string::npos) << c.body << "\n" << out.output;
    // The file name with its colon shows that the message points to a place in the input.
    EXPECT_NE(out.output.find("bad.kvidl:"), std::string::npos) << out.output;
  }
}

TEST(Kvidl, ReadsByteOrderMarkAndCrLfAndRefusesBadImports) {
  // The text starts with the UTF-8 byte order mark and ends its lines with CR LF; neither may
  // disturb the parser, not even after a line comment.
  Outcome out = Compile("\xEF\xBB\xBFinterface I : IDispatch uuid(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0) slots(7, 7)\r\n"
                        "{\r\n  7 method A(); // a comment\r\n}\r\n");
  EXPECT_EQ(out.status, 0) << out.output;
  out = Compile("import \"no/such/file.kvidl\";\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("cannot read imported file"), std::string::npos) << out.output;
  out = Compile("import \"" + std::string(5000, 'a') + ".kvidl\";\n");  // a name no file system takes
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("cannot read imported file"), std::string::npos) << out.output;
  // This is a cycle because Compile stores its input under the name bad.kvidl.
  out = Compile("import \"bad.kvidl\";\n");  // itself
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("import cycle"), std::string::npos) << out.output;
  out = Compile("{ 7 method A(); }\n");  // no block keyword: a message, not an abort
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("bad.kvidl:1: error: expected a name"), std::string::npos) << out.output;
  out = Compile("interface I : IDispatch uuid(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0) slots(7, 999999)\n{ 7 method A(); }\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("slots beyond"), std::string::npos) << out.output;
}

TEST(Kvidl, RefusesWrongFirstSlotAndUnknownBase) {
  // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so the first free slot is 7.
  Outcome out = Compile("interface I : IDispatch uuid(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0) slots(3, 3)\n{ 3 method A(); }\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("must start at 7"), std::string::npos) << out.output;
  out = Compile("interface I : IOther uuid(0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0) slots(7, 7)\n{ 7 method A(); }\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("not declared before"), std::string::npos) << out.output;
  out = Compile("interface I : IDispatch uuid(not-a-guid) slots(7, 7)\n{ 7 method A(); }\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("is not a GUID"), std::string::npos) << out.output;
}

TEST(Kvidl, RefusesARedeclaredInterfaceThatNamesItselfAsBase) {
  // If the second A replaced the first, it would be its own base, and a walk up from B would never
  // reach IDispatch. The repeated name has to be refused, and kvidl has to come to an end.
  const Outcome out = Compile(
      "interface A : IDispatch uuid(11111111-1111-1111-1111-111111111111) slots(7, 7)\n{ 7 method X(); }\n"
      "interface A : A uuid(11111111-1111-1111-1111-111111111112) slots(8, 8)\n{ 8 method Y(); }\n"
      "interface B : A uuid(11111111-1111-1111-1111-111111111113) slots(8, 8)\n{ 8 method Z(); }\n");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("interface A declared twice"), std::string::npos) << out.output;
}

}  // namespace
