// Sending a problem by e-mail: the files offered, the copies in the outbox, the MIME message
// read back by an independent reader (Python's email package), and the hand-off's arguments.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "problem/mail/send_problem.h"
#include "problem/tests/problem_fixture.h"

namespace {

using namespace problem_testing;
using namespace ProblemMail;
namespace fs = std::filesystem;

// Every byte value, so base64 and line breaks are exercised.
std::string AllBytes(int repeat) {
  // Appends 256 × repeat bytes in ascending order, so the content is predictable. The cast keeps
  // the bit pattern of values above 127.
  std::string bytes;
  for (int r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Parses the message with Python's email package and returns display name -> hex of the bytes.
std::map<std::string, std::string> ReadBackAttachments(const fs::path& message) {
  // Prints two hex words per attachment, the name and then the bytes. Hex keeps a blank or a
  // non-ASCII letter in a name from upsetting the word-wise reading below. Both words must be
  // non-empty, because the reader takes them in pairs.
  const std::string script =
      "import sys, email, email.policy\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
      "assert m.get_content_type() == 'multipart/mixed', m.get_content_type()\n"
      "for part in m.iter_attachments():\n"
      "    print(part.get_filename().encode('utf-8').hex(), part.get_payload(decode=True).hex())\n";
  const fs::path scriptFile = message.parent_path() / "read.py";
  WriteBytes(scriptFile.string(), script);
  const std::string command = "python3 '" + scriptFile.string() + "' '" + message.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::map<std::string, std::string> parts;
  if (pipe == nullptr) return parts;
  std::string output;
  // The output is drained until fread returns 0 before the pipe is closed, so the child never
  // blocks on a full pipe or loses its reader halfway.
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // A failed assert in the script or an interpreter that cannot be started shows up here as a
  // non-zero status.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  fs::remove(scriptFile);
  std::istringstream lines(output);
  std::string nameHex, bytesHex;
  while (lines >> nameHex >> bytesHex) {
    std::string name;
    // Turns two hex digits at a time into one byte of the UTF-8 name: "63" gives 99, which is 'c'.
    for (std::size_t i = 0; i + 1 < nameHex.size(); i += 2) name.push_back(static_cast<char>(std::stoi(nameHex.substr(i, 2), nullptr, 16)));
    // A repeated name overwrites the earlier entry, so the size of the map counts distinct names.
    parts[name] = bytesHex;
  }
  return parts;
}

// Uses lower-case digits because the result is compared with what Python's hex() prints.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Reading as unsigned char matters: a plain char above 127 may be negative and would index
  // outside kHex. Byte 0xFC gives 'f' and then 'c'.
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

class SendProblemTest : public ProblemTest {
protected:
  // Names a data file with a blank and a non-ASCII letter but does not create it; a test that
  // wants it attached writes it. The document is returned saved and with its modified flag
  // cleared.
  CProblemDoc* SavedProblem(const std::string& name, int kind) {
    CProblemDoc* doc = NewProblem(name, kind);
    doc->files[kDataSlot] = (folder / "data ü.des").string();
    EXPECT_TRUE(doc->OnSaveDocument(folder / name));
    doc->SetModifiedFlag(false);
    return doc;
  }
  fs::path outbox() const { return folder / "outbox"; }
};

TEST_F(SendProblemTest, AttachmentsReadBackByteForByteWithTheirNames) {
  CProblemDoc* doc = SavedProblem("coil.pbm", 0);
  // 768 bytes divide evenly by three and become 1024 base64 characters, while 260 bytes leave a
  // remainder of two and need one padding sign. Both endings of the encoding are covered.
  const std::string model = AllBytes(3), data = AllBytes(1) + "tail";
  WriteBytes((folder / "model.mod").string(), model);
  WriteBytes((folder / "data ü.des").string(), data);
  // The files have to be on disk before this call, because what is offered depends on what exists.
  const SendChoices choices = InitialSendChoices(*doc);
  std::string error;
  const std::optional<PreparedMail> mail = PrepareMail(*doc, choices, outbox(), &error);
  ASSERT_TRUE(mail) << error;
  // The mask drops the special mode bits and leaves the nine access bits, which must be 0700: the
  // copies are readable by the owner alone.
  EXPECT_EQ(fs::status(mail->folder).permissions() & fs::perms::all, fs::perms::owner_all);

  const std::map<std::string, std::string> parts = ReadBackAttachments(mail->message);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts.at("coil.pbm"), Hex(ReadBytes((folder / "coil.pbm").string())));
  EXPECT_EQ(parts.at("model.mod"), Hex(model));
  EXPECT_EQ(parts.at("data ü.des"), Hex(data));

  // One argument per path, never a command text: names with blanks and quotes stay whole.
  const std::vector<std::string> argv = MailHandlerArguments(*mail);
  // One program name plus an option and a path for each of the three attachments: 1 + 3 × 2 = 7.
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], "xdg-email");
  for (std::size_t k = 1; k < argv.size(); k += 2) {
    EXPECT_EQ(argv[k], "--attach");
    EXPECT_TRUE(fs::exists(argv[k + 1])) << argv[k + 1];
  }
}

TEST_F(SendProblemTest, AModifiedUnsavedProblemGoesAsACopyNamedAfterItsTitle) {
  auto* doc = new CProblemDoc();
  problemTemplate->AddDocument(doc);
  doc->SetTitle("Untitled");
  doc->SetModifiedFlag(true);
  SendChoices choices = InitialSendChoices(*doc);
  std::string error;
  const std::optional<PreparedMail> mail = PrepareMail(*doc, choices, outbox(), &error);
  ASSERT_TRUE(mail) << error;
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_EQ(mail->attachments[0].displayName, "Untitled.pbm");
  EXPECT_TRUE(doc->IsModified()) << "writing the copy leaves the document's state alone";
  EXPECT_TRUE(doc->GetPathName().empty());
  const std::map<std::string, std::string> parts = ReadBackAttachments(mail->message);
  ASSERT_EQ(parts.count("Untitled.pbm"), 1u);
  // Four hex digits are the first two bytes of the file, "4550" for "EP".
  EXPECT_EQ(parts.at("Untitled.pbm").substr(0, 4), Hex("EP"));
}

TEST_F(SendProblemTest, WhatTheDialogOffers) {
  // The first three flags set the scene on disk and in the document; the last two are the expected
  // answers for the model and the circuit.
  struct Case {
    const char* what;
    int kind;
    bool modelExists, circuitNamed, circuitExists;
    bool model, circuit;
  };
  const Case cases[] = {
      {"kind 1 never offers a circuit", 1, true, true, true, true, false},
      {"kind 6 with its circuit file", 6, true, true, true, true, true},
      {"kind 6 whose circuit file is missing", 6, true, true, false, true, false},
      {"a missing model without a document", 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Yields p1k.pbm, p6k.pbm and p0a.pbm; the two rows of kind 6 share a name because both
    // descriptions start with 'k'.
    CProblemDoc* doc = SavedProblem(std::string("p") + std::to_string(c.kind) + c.what[0] + ".pbm", c.kind);
    // Clears what the previous row left behind. Removing a file that is not there is no error.
    fs::remove(folder / "model.mod");
    fs::remove(folder / "c.kcr");
    if (c.modelExists) WriteBytes((folder / "model.mod").string(), "EM 300");
    if (c.circuitNamed) doc->files[kCircuitSlot] = (folder / "c.kcr").string();
    if (c.circuitExists) WriteBytes((folder / "c.kcr").string(), "EY");
    const SendChoices choices = InitialSendChoices(*doc);
    EXPECT_TRUE(choices[kProblemFile].ticked);
    EXPECT_EQ(choices[kModelFile].enabled, c.model);
    EXPECT_EQ(choices[kCircuitFile].enabled, c.circuit);
    EXPECT_EQ(choices[kCircuitFile].ticked, c.circuit);
    EXPECT_FALSE(choices[kLibraryFile].enabled) << "no library named";
    EXPECT_FALSE(choices[kResultsFile].enabled) << "never solved";
  }
}

TEST_F(SendProblemTest, AProblemFileDeletedOnDiskIsSimplyLeftOut) {
  CProblemDoc* doc = SavedProblem("gone.pbm", 0);
  fs::remove(folder / "gone.pbm");
  std::string error;
  const std::optional<PreparedMail> mail = PrepareMail(*doc, InitialSendChoices(*doc), outbox(), &error);
  ASSERT_TRUE(mail) << error;
  // A missing problem file is not a failure: the message is still built and can be parsed, with
  // nothing attached.
  EXPECT_TRUE(mail->attachments.empty());
  EXPECT_TRUE(ReadBackAttachments(mail->message).empty());
}

TEST_F(SendProblemTest, TheHandOffStartsAProgramByItsArgumentsAndReportsItsStatus) {
  // A file name that a shell would split or run is one argument here.
  const std::string odd = (folder / "a b; touch pwned").string();
  // With sh -c the word after the script becomes $0, so the two copies of the odd name arrive as
  // $1 and $2. Exit status 0 means both came through whole and equal.
  const pid_t pid = SpawnProgram({"sh", "-c", "test \"$1\" = \"$2\"", "sh", odd, odd});
  ASSERT_GT(pid, 0);
  std::optional<int> status;
  // Polls for at most 500 × 10 ms, about five seconds. The loop tests whether a status is present,
  // not its value, so an exit status of 0 ends it too.
  for (int k = 0; k < 500 && !(status = PollProgram(pid)); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  // A program that cannot be found is reported by the spawn itself, so there is no process to
  // poll.
  EXPECT_EQ(SpawnProgram({"kelvane-no-such-program-here"}), -1);
}

TEST_F(SendProblemTest, OldOutboxFoldersGoNewOnesStay) {
  fs::create_directories(outbox() / "old");
  fs::create_directories(outbox() / "new");
  // Thirty hours lies beyond the limit of 24 used below; the other folder keeps the time of its
  // creation a moment ago.
  fs::last_write_time(outbox() / "old", fs::file_time_type::clock::now() - std::chrono::hours(30));
  RemoveOldOutboxFolders(outbox(), std::chrono::hours(24));
  EXPECT_FALSE(fs::exists(outbox() / "old"));
  EXPECT_TRUE(fs::exists(outbox() / "new"));
}

}  // namespace
