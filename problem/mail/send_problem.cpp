/*
 * Turns a problem and its companion files into an e-mail ready to send. InitialSendChoices()
 * proposes the files, and PrepareMail() copies the ticked ones into a fresh outbox folder and has
 * BuildMimeMessage() encode those copies into message.eml. The result can then go to the desktop's
 * mail handler through MailHandlerArguments(), SpawnProgram() and PollProgram(), or to a place of
 * the user's choice through SaveMessageAs(). The handler reads the copies after it has been
 * started, so the folders stay on disk until RemoveOldOutboxFolders() finds them old enough.
 */
#include "problem/mail/send_problem.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/io/archive.h"
#include "problem/document/problem_doc.h"
#include "problem/status/results_status.h"

// POSIX leaves the declaration of this variable to the program; SpawnProgram() passes it on.
extern char** environ;

namespace ProblemMail {
namespace {

namespace fs = std::filesystem;

// True for regular files only, so a folder does not count; the error code overload turns an
// unreadable path into false instead of an exception.
bool Exists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_regular_file(path, ignored);
}

// The stored problem file, whatever extension the document's path has; empty for a problem that
// was never saved, which copyStored() then skips.
std::string ProblemFilePath(const CProblemDoc& problem) {
  const std::string path = problem.GetPathName().string();
  if (path.empty()) return {};
  return fs::path(path).replace_extension(".pbm").string();
}

// A name unique in the outbox folder: a second file of the same name gets "-2" before its
// extension, and so on.
std::string UniqueName(std::set<std::string>& taken, const std::string& wanted) {
  std::string name = wanted.empty() ? std::string("attachment") : wanted;
  const fs::path p(name);
  // The insertion is the test for a free name. Each try starts again from the wanted name: a third
  // "a.dat" fails as "a.dat" and "a-2.dat" and becomes "a-3.dat", not "a-2-3.dat".
  for (int k = 2; !taken.insert(name).second; ++k)
    name = p.stem().string() + "-" + std::to_string(k) + p.extension().string();
  return name;
}

// Writes the document's stored form into path without changing the document.
bool WriteDocumentCopy(kv::doc::Document& document, const fs::path& path) {
  // The document is serialised in memory first, so an exception on the way leaves no partial file
  // in the outbox. The writer returns a failure text, hence empty means success.
  try {
    kv::base::MemFile memory;
    memory.SetFilePath(path);
    kv::base::Archive archive(memory, kv::base::Archive::store);
    document.Serialize(archive);
    archive.Flush();
    const std::vector<std::uint8_t> bytes = memory.Detach();
    return kv::base::WriteFileAtomically(path, bytes).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// A document without a path goes by its title, which gets the extension only if it has no dot:
// "Coil" becomes "Coil.pbm", while "Coil.v2" stays as it is.
std::string DocumentDisplayName(kv::doc::Document& document, const std::string& extension) {
  const std::string path = document.GetPathName().string();
  if (!path.empty()) return fs::path(path).filename().string();
  std::string title = document.GetTitle();
  if (title.find('.') == std::string::npos) title += extension;
  return title;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const std::string& bytes) {
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t word = 0;
    // Missing bytes at the end count as zero. The cast keeps bytes from 0x80 up from being
    // sign-extended over the bits already in word.
    for (std::size_t k = 0; k < 3; ++k)
      word = (word << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    char quad[4] = {kBase64[(word >> 18) & 63], kBase64[(word >> 12) & 63], kBase64[(word >> 6) & 63], kBase64[word & 63]};
    // One left-over byte gives two characters and "==", two give three and "=". For the single
    // byte "M" (0x4D) the indices are 19 and 16, so the output is "TQ==".
    if (n < 3) quad[3] = '=';
    if (n < 2) quad[2] = '=';
    out.append(quad, 4);
    column += 4;
    // MIME allows at most 76 characters on a base64 line, which is 19 groups or 57 input bytes.
    if (column >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  // Ends a partly filled line only; after an exact multiple of 57 bytes the break is already
  // there.
  if (column != 0) out += "\r\n";
}

// RFC 2231 extended value: UTF-8'' and percent-encoded bytes outside the attribute characters.
std::string ExtendedValue(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::strchr("!#$&+-.^_`|~", c) != nullptr;
    // strchr() also matches the terminating zero of its string, so a zero byte has to be excluded
    // here to come out as %00. A space becomes %20, and a two-byte UTF-8 character becomes two
    // escapes, such as %C3%A9.
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// 24 digits of base 36 give about 124 bits, so two messages practically never share a boundary.
std::string RandomToken() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token;
  for (int k = 0; k < 24; ++k) token += kDigits[digit(device)];
  return token;
}

// False when the file cannot be opened; an empty file succeeds with no bytes. Earlier contents of
// bytes are replaced.
bool ReadAll(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

SendChoices InitialSendChoices(CProblemDoc& problem) {
  // A running solve reads the label libraries on its worker: they are not replaced under it.
  if (!problem.IsSolving()) {
    problem.LoadDataLabels();
    problem.LoadLibraryLabels();
  }
  SendChoices choices;
  // One flag sets both members, which keeps the rule that a box that is not enabled is not ticked.
  auto set = [&](MailFile file, bool on, std::string path) {
    choices[file].enabled = on;
    choices[file].ticked = on;
    choices[file].path = std::move(path);
  };
  set(kProblemFile, true, ProblemFilePath(problem));
  const std::string model = problem.GetModelPath();
  set(kModelFile, !model.empty() && (Exists(model) || problem.GetModelDocument() != nullptr), model);
  set(kDataFile, !problem.GetDataPath().empty(), problem.GetDataPath());
  set(kLibraryFile, !problem.GetLibraryPath().empty(), problem.GetLibraryPath());
  // Only the status code counts here; the reason for stale results is dropped.
  std::string ignored;
  set(kResultsFile, CheckResultsStatus(problem, &ignored) == 0, problem.GetResultsPath());
  const std::string circuit = problem.GetCircuitPath();
  set(kCircuitFile, problem.HasCircuit() && (Exists(circuit) || problem.GetCircuitDocument() != nullptr), circuit);
  return choices;
}

fs::path DefaultOutboxRoot() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path root;
  // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask. Without a usable HOME either, the
  // root becomes /tmp/.cache/kelvane/outbox.
  if (cache != nullptr && cache[0] == '/') {
    root = cache;
  } else {
    const char* home = std::getenv("HOME");
    root = fs::path(home != nullptr && home[0] != 0 ? home : "/tmp") / ".cache";
  }
  return root / "kelvane" / "outbox";
}

std::optional<PreparedMail> PrepareMail(CProblemDoc& problem, const SendChoices& choices, const fs::path& outboxRoot,
                                        std::string* error) {
  auto fail = [&](const std::string& text) -> std::optional<PreparedMail> {
    if (error) *error = text;
    return std::nullopt;
  };
  std::error_code code;
  fs::create_directories(outboxRoot, code);
  if (code) return fail("Cannot create the folder " + outboxRoot.string() + ": " + code.message());
  const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch()).count());
  // mkdtemp() replaces the six X in place, so pattern holds the real folder name afterwards. Two
  // mails prepared within the same second still get separate folders.
  std::string pattern = (outboxRoot / (stamp + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return fail("Cannot create a folder in " + outboxRoot.string() + ": " + std::strerror(errno));
  PreparedMail mail;
  mail.folder = pattern;

  // Reserves the name of the message itself: an attached "message.eml" is stored as
  // "message-2.eml" and not overwritten later.
  std::set<std::string> taken{"message.eml"};
  auto copyStored = [&](const std::string& path, std::string display = {}) {
    if (!Exists(path)) return;
    if (display.empty()) display = fs::path(path).filename().string();
    const fs::path target = mail.folder / UniqueName(taken, display);
    std::error_code copyError;
    // Only a copy that succeeded is listed, so BuildMimeMessage() is not sent after a file that
    // was never written.
    if (fs::copy_file(path, target, fs::copy_options::overwrite_existing, copyError))
      mail.attachments.push_back({target, target.filename().string()});
  };
  auto copyDocument = [&](kv::doc::Document& document, const std::string& extension) {
    const fs::path target = mail.folder / UniqueName(taken, DocumentDisplayName(document, extension));
    if (WriteDocumentCopy(document, target)) mail.attachments.push_back({target, target.filename().string()});
  };

  if (choices[kProblemFile].ticked) {
    if (problem.IsModified()) {
      // The flag is up only while this copy is serialised, so a later normal save does not see it.
      // WriteDocumentCopy() turns a std::exception into false, so a failed write still gets to the
      // line that clears it.
      problem.emailCopy = true;
      copyDocument(problem, ".pbm");
      problem.emailCopy = false;
    } else {
      copyStored(ProblemFilePath(problem));
    }
  }
  if (choices[kModelFile].ticked) {
    ProblemModelDocument* model = problem.GetModelDocument();
    // Unsaved changes exist only in the attached document, so it is serialised; otherwise the file
    // on disk is copied byte for byte.
    if (model != nullptr && model->AsDocument().IsModified())
      copyDocument(model->AsDocument(), fs::path(problem.GetModelPath()).extension().string());
    else
      copyStored(problem.GetModelPath());
  }
  if (choices[kDataFile].ticked) copyStored(problem.GetDataPath());
  if (choices[kLibraryFile].ticked) copyStored(problem.GetLibraryPath());
  if (choices[kResultsFile].ticked) copyStored(problem.GetResultsPath());
  if (choices[kCircuitFile].ticked && problem.HasCircuit()) {
    ProblemCircuitDocument* circuit = problem.GetCircuitDocument();
    if (circuit != nullptr && circuit->AsDocument().IsModified())
      copyDocument(circuit->AsDocument(), fs::path(problem.GetCircuitPath()).extension().string());
    else
      copyStored(problem.GetCircuitPath());
  }

  std::string buildError;
  // The base64 alphabet has neither "-" nor "_", so no encoded line can be mistaken for this
  // boundary.
  const std::string message = BuildMimeMessage(mail.attachments, "=_kelvane_" + RandomToken(), &buildError);
  if (!buildError.empty()) return fail(buildError);
  mail.message = mail.folder / "message.eml";
  const std::vector<std::uint8_t> bytes(message.begin(), message.end());
  if (std::string failure = kv::base::WriteFileAtomically(mail.message, bytes); !failure.empty()) return fail(failure);
  return mail;
}

std::string BuildMimeMessage(const std::vector<Attachment>& attachments, const std::string& boundary,
                             std::string* error) {
  std::string out;
  out += "MIME-Version: 1.0\r\n";
  // Mail clients that know this header open the message as a draft to be completed and sent.
  out += "X-Unsent: 1\r\n";
  // The quotes are required because the boundary PrepareMail() passes contains "=".
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  out += "\r\n";
  // Text before the first boundary is a preamble, which MIME readers skip.
  out += "This is a message in MIME format.\r\n";
  for (const Attachment& attachment : attachments) {
    std::string bytes;
    if (!ReadAll(attachment.file, bytes)) {
      if (error) *error = "Cannot read " + attachment.file.string();
      return {};
    }
    const std::string name = ExtendedValue(attachment.displayName);
    // The line break before the dashes belongs to the delimiter, not to the part before it.
    out += "\r\n--" + boundary + "\r\n";
    out += "Content-Type: application/octet-stream; name*=" + name + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename*=" + name + "\r\n";
    out += "\r\n";
    AppendBase64(out, bytes);
  }
  // The trailing dashes mark the end of the last part; without attachments this is the only
  // delimiter written.
  out += "\r\n--" + boundary + "--\r\n";
  return out;
}

std::vector<std::string> MailHandlerArguments(const PreparedMail& mail) {
  std::vector<std::string> arguments{"xdg-email"};
  for (const Attachment& attachment : mail.attachments) {
    arguments.push_back("--attach");
    // Each path is an argument of its own, so spaces and quotes in it need no escaping.
    arguments.push_back(attachment.file.string());
  }
  return arguments;
}

pid_t SpawnProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers refer to the caller's strings, which outlive the call; posix_spawnp() does not
  // write to them, so the const_cast does no harm.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The call returns an error number instead of setting errno. A started child stays a zombie
  // after its end until PollProgram() collects it.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

std::optional<int> PollProgram(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  // The call that returns a status also reaps the child, so the caller has to keep the value:
  // asking again for the same pid gives -1.
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done == 0) return std::nullopt;
  if (done < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RemoveOldOutboxFolders(const fs::path& outboxRoot, std::chrono::seconds maxAge) {
  std::error_code code;
  if (!fs::is_directory(outboxRoot, code)) return;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(outboxRoot, code)) {
    std::error_code entryError;
    // is_directory() follows links, so links are ruled out separately and what they point to is
    // left alone.
    if (!entry.is_directory(entryError) || entry.is_symlink(entryError)) continue;
    const auto written = entry.last_write_time(entryError);
    // The age is that of the folder's own modification time; if it cannot be read, the folder is
    // kept.
    if (entryError || now - written < maxAge) continue;
    fs::remove_all(entry.path(), entryError);
  }
}

// Returns the writer's text as it is, so an empty string means the message was saved.
std::string SaveMessageAs(const PreparedMail& mail, const fs::path& target) {
  std::string bytes;
  if (!ReadAll(mail.message, bytes)) return "Cannot read " + mail.message.string();
  return kv::base::WriteFileAtomically(target, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace ProblemMail
