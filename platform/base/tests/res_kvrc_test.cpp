/*
 * Runs the built kvrc program as a separate process on small input folders and checks its exit
 * status, its messages and the C++ source and header it writes. A test writes input files with
 * Write, calls Run, and searches the returned texts for fragments. Two tests check accepted input
 * and the form of the output; two walk through tables of bad input, where status 1 and a telling
 * message are expected.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Outcome of one run. status stays -1 when the process did not exit normally, and source or header
// stays empty when kvrc wrote no such file.
struct KvrcRun {
  int status = -1;
  std::string messages;
  std::string source;
  std::string header;
};

// Gives the bytes unchanged, and an empty string when the file cannot be opened.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs kvrc on a folder made of the given files (name, content).
class Kvrc : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders. A folder left by an earlier run under the same name is removed first.
    folder_ = fs::temp_directory_path() / ("kv-kvrc-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "in");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Replaces a file of the same name. A subfolder in the name must exist already, since the stream
  // does not create it. The temporary stream closes at the end of the statement, so the content is
  // on disk before Run starts kvrc.
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / "in" / name, std::ios::binary) << content;
  }

  KvrcRun Run() {
    const fs::path source = folder_ / "out.cpp";
    const fs::path header = folder_ / "out.h";
    const fs::path log = folder_ / "log.txt";
    // The paths are quoted for the shell because they may hold spaces. The log redirection comes
    // before 2>&1 so that standard error follows standard output into the log; the other way round
    // it would miss it.
    const std::string command = std::string("'") + KV_BINARY_DIR + "/bin/kvrc' --module test-mod --input '" +
                                (folder_ / "in").string() + "' --source '" + source.string() + "' --header '" +
                                header.string() + "' >'" + log.string() + "' 2>&1";
    KvrcRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status and not the exit code, so the code is unpacked here. A
    // process ended by a signal gives -1, which equals neither the 0 nor the 1 the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.messages = ReadAll(log);
    if (fs::exists(source)) run.source = ReadAll(source);
    if (fs::exists(header)) run.header = ReadAll(header);
    return run;
  }

  fs::path folder_;
};

TEST_F(Kvrc, CompilesIdsAndSeveralStringFilesSorted) {
  // One name may carry several kinds on its line, as IDR_MAIN does with menu, toolbar and icon.
  Write("ids.txt", "# name number kind\nID_FILE_NEW 57600 command\nIDR_MAIN 128 menu toolbar icon\n");
  // Quoted pieces after a number are joined, also across lines: "three ", "hundred" and " and
  // more" become one text. The numbers are out of order on purpose.
  Write("strings.txt", "300 \"three \" \"hundred\"\n     \" and more\"\n# comment\n100 \"a\\tb\\\\\\\"\\x41\"  # trailing\n");
  // Starts with a byte order mark and uses CRLF line ends. The C++ literals are split after \xBF
  // and \x9F because a hex escape takes every hex digit that follows; unsplit, the 2 of 200 and
  // the final e would be drawn into it.
  Write("strings-extra.txt", "\xEF\xBB\xBF" "200 \"%d of %s\"\r\n150 \"Gr\xC3\xBC\xC3\x9F""e\"\r\n");
  const KvrcRun run = Run();
  ASSERT_EQ(run.status, 0) << run.messages;
  // The hyphen of the module name test-mod becomes an underscore to make a valid namespace.
  EXPECT_NE(run.header.find("namespace kv::res::test_mod"), std::string::npos);
  EXPECT_NE(run.header.find("inline constexpr unsigned ID_FILE_NEW = 57600;"), std::string::npos);
  EXPECT_NE(run.header.find("inline constexpr unsigned IDR_MAIN = 128;"), std::string::npos);
  // The tab and the UTF-8 bytes come out as three-digit octal escapes. Octal escapes stop after
  // three digits, so a following digit cannot change them. The input's \x41 is plain A by now.
  const size_t p100 = run.source.find("{100, \"a\\011b\\\\\\\"A\"sv, \"\"sv}");
  const size_t p150 = run.source.find("{150, \"Gr\\303\\274\\303\\237e\"sv");
  // The second text of an entry is the argument signature worked out from the format: %d then %s
  // gives "is".
  const size_t p200 = run.source.find("{200, \"%d of %s\"sv, \"is\"sv}");
  const size_t p300 = run.source.find("{300, \"three hundred and more\"sv");
  ASSERT_NE(p100, std::string::npos) << run.source;
  ASSERT_NE(p150, std::string::npos) << run.source;
  ASSERT_NE(p200, std::string::npos) << run.source;
  ASSERT_NE(p300, std::string::npos) << run.source;
  // Order comes from the numbers and not from the files: 150 and 200 from strings-extra.txt fall
  // between 100 and 300 from strings.txt.
  EXPECT_LT(p100, p150);
  EXPECT_LT(p150, p200);
  EXPECT_LT(p200, p300);
}

TEST_F(Kvrc, RefusesBadInputWithFileAndLine) {
  // An empty ids, strings or extra means that the file is not written at all. message is a
  // fragment that must occur somewhere in the output.
  struct Case {
    const char* name;
    std::string ids;
    std::string strings;
    std::string extra;  // strings-2.txt
    std::string message;
  };
  const Case cases[] = {
      {"duplicate across files", "", "10 \"a\"\n", "\n10 \"b\"\n", "strings.txt:1"},
      {"duplicate in one file", "", "10 \"a\"\n11 \"b\"\n10 \"c\"\n", "", "string 10 already defined"},
      {"bad escape", "", "10 \"a\\qb\"\n", "", "strings.txt:1: error: unknown escape \\q"},
      {"short hex escape", "", "10 \"a\\x4\"\n", "", "two hexadecimal digits"},
      {"invalid UTF-8", "", "1 \"ok\"\n2 \"caf\xE9\"\n", "", "strings.txt:2: error: text of 2 is not valid UTF-8"},
      {"overlong UTF-8", "", "2 \"\\xC0\\xAF\"\n", "", "not valid UTF-8"},
      {"unterminated text", "", "2 \"open\n", "", "not closed"},
      {"bad conversion", "", "5 \"50%y\"\n", "", "text of 5: bad conversion"},
      {"orphan continuation", "", "\"floating\"\n", "", "without a string number"},
      {"number too large", "", "70000 \"x\"\n", "", "larger than 65535"},
      {"duplicate name", "A 1 command\nA 2 command\n", "", "", "name A already defined at"},
      {"number twice in a kind", "A 1 command\nB 1 command\nC 1 string\n", "", "", "command number 1 already used by A"},
      {"unknown kind", "A 1 widget\n", "", "", "unknown kind 'widget'"},
      {"bad name", "A-B 1 command\n", "", "", "'A-B' is not a valid name"},
  };
  for (const Case& c : cases) {
    // A fresh input folder for each case, since a file left from the case before would be compiled
    // along with the new ones.
    fs::remove_all(folder_ / "in");
    fs::create_directories(folder_ / "in");
    if (!c.ids.empty()) Write("ids.txt", c.ids);
    if (!c.strings.empty()) Write("strings.txt", c.strings);
    if (!c.extra.empty()) Write("strings-2.txt", c.extra);
    const KvrcRun run = Run();
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.name << ": " << run.messages;
  }
}

// A PNG header of a size (enough for kvrc, which reads only the signature and IHDR).
std::string PngHeader(unsigned width, unsigned height) {
  // Both lengths are given because the second piece starts with zero bytes, which would otherwise
  // end the string at once. Those four bytes are the chunk length 13, most significant byte first.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
  // PNG numbers are big-endian, so a width of 32 is written as 00 00 00 20.
  for (unsigned v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  // Width and height fill 8 of the 13 IHDR bytes. The other 5 and the 4 bytes of the chunk
  // checksum make up the nine zeros.
  return png + std::string(9, '\0');
}

TEST_F(Kvrc, CompilesMenusAcceleratorsToolBarsAndImages) {
  Write("ids.txt", "ID_NEW 57600 command\nID_OPEN 57601 command\nIDR_MAIN 128 menu toolbar bitmap\n");
  // Items may name a command by its name or its number; both forms appear here and both come out
  // as numbers.
  Write("menus.txt", "MENU IDR_MAIN\n  POPUP \"&File\"\n    ITEM ID_NEW \"&New\\tCtrl+N\"\n    SEPARATOR\n"
                     "    ITEM 57601 \"&Open\"\n  END\nEND\n");
  Write("accelerators.txt", "ACCELERATORS 128\n  \"Ctrl+N\" ID_NEW\n  \"Ctrl+Shift+F5\" 57601\nEND\n");
  // The strip's width must be a multiple of the button width. 32 by 16 leaves no remainder.
  Write("toolbars.txt", "TOOLBAR 128 BITMAP 128 BUTTON 16 15\n  ID_NEW SEPARATOR ID_OPEN PLACEHOLDER\nEND\n");
  // Has to come before the write below, which cannot create the folder itself.
  fs::create_directories(folder_ / "in" / "images");
  Write("images/strip.png", PngHeader(32, 15));
  Write("images.txt", "BITMAP 128 \"images/strip.png\" MASK \"#800080\"\n");
  const KvrcRun run = Run();
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_NE(run.source.find("{kv::base::ResMenuItem::Popup, 0, \"&File\"sv}"), std::string::npos) << run.source;
  EXPECT_NE(run.source.find("{kv::base::ResMenuItem::Item, 57600, \"&New\\011Ctrl+N\"sv}"), std::string::npos);
  EXPECT_NE(run.source.find("{128, \"Ctrl+Shift+F5\"sv, 57601}"), std::string::npos);
  // PLACEHOLDER changes the kind of the button before it, so ID_OPEN appears as a Placeholder with
  // its command number 57601.
  EXPECT_NE(run.source.find("{kv::base::ResToolBarButton::Placeholder, 57601}"), std::string::npos);
  // 0x800080 is 128 * 65536 + 128 = 8388736; the table holds the colour in decimal.
  EXPECT_NE(run.source.find(", 8388736, 0, 0}"), std::string::npos);  // the mask 0x800080
}

TEST_F(Kvrc, RefusesBadUserInterfaceTables) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    std::string message;
  };
  // In the menu without end, the one END closes the POPUP and the MENU stays open. A strip 32 wide
  // with buttons of 15 leaves 2 over. The references to commands 999 and 1 and to bitmap 129 fail
  // because the loop below defines just command 57600 and bitmap 128.
  const Case cases[] = {
      {"unknown command in a menu", "menus.txt", "MENU 128\nPOPUP \"&File\"\nITEM 999 \"x\"\nEND\nEND\n",
       "menus.txt:3: error: menu item names command 999"},
      {"menu without end", "menus.txt", "MENU 128\nPOPUP \"&File\"\nEND\n", "has no END"},
      {"bad key sequence", "accelerators.txt", "ACCELERATORS 128\n\"Ctlr+N\" 57600\nEND\n", "is not a key sequence"},
      {"unknown accelerator command", "accelerators.txt", "ACCELERATORS 128\n\"Ctrl+N\" 1\nEND\n", "accelerator names command 1"},
      {"missing strip", "toolbars.txt", "TOOLBAR 128 BITMAP 129 BUTTON 16 15\n57600\nEND\n", "names bitmap 129"},
      {"strip not a multiple", "toolbars.txt", "TOOLBAR 128 BITMAP 128 BUTTON 15 15\n57600\nEND\n", "not a multiple of the button width"},
      {"missing image file", "images.txt", "CURSOR 5 \"images/none.png\" HOTSPOT 1 1\n", "does not exist"},
      {"image outside the folder", "images.txt", "ICON 5 \"../x.png\"\n", "must lie inside the module folder"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_ / "in");
    fs::create_directories(folder_ / "in" / "images");
    // Sound ids and a sound strip go in first, so the only fault kvrc can meet is the one in the
    // case's own file.
    Write("ids.txt", "ID_NEW 57600 command\n");
    Write("images/strip.png", PngHeader(32, 15));
    // A case about images.txt brings its own text and needs no bitmap 128.
    if (std::string(c.file) != "images.txt") Write("images.txt", "BITMAP 128 \"images/strip.png\"\n");
    Write(c.file, c.content);
    const KvrcRun run = Run();
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.name << ": " << run.messages;
  }
}

}  // namespace
