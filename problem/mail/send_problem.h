#pragma once
// Sending a problem by e-mail: which of the problem's files may go along, copies of them (fresh
// ones for documents with unsaved changes) in a private outbox folder, the MIME message that
// carries them, and the hand-off to the desktop's mail handler as an argument vector.

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class CProblemDoc;

namespace ProblemMail {

/// The files of the send dialog, in the order of its check boxes.
enum MailFile : int { kProblemFile = 0, kModelFile, kDataFile, kLibraryFile, kResultsFile, kCircuitFile, kMailFileCount };

struct MailChoice {
  bool enabled = false;
  bool ticked = false;
  std::string path;   ///< the resolved full path shown beside the box (empty when not set)
};
using SendChoices = std::array<MailChoice, kMailFileCount>;

/// The initial state of the send dialog: the problem file always ticked; model when named and
/// the file exists or a model document is attached; data and library when named; results when
/// up to date; circuit when the problem has one and the file exists or a document is attached.
/// A box that is not enabled is not ticked. Loads the problem's label libraries first.
SendChoices InitialSendChoices(CProblemDoc& problem);

struct Attachment {
  std::filesystem::path file;   ///< the copy in the outbox
  std::string displayName;      ///< the name the receiver sees
};

struct PreparedMail {
  std::filesystem::path folder;    ///< the private outbox folder (mode 0700)
  std::vector<Attachment> attachments;
  std::filesystem::path message;   ///< message.eml in that folder
};

/// The outbox root: $XDG_CACHE_HOME/kelvane/outbox (~/.cache when unset).
std::filesystem::path DefaultOutboxRoot();

/// Copies the ticked files into a fresh folder under outboxRoot and writes the MIME message
/// there. A modified problem, model or circuit document is written afresh (the problem with its
/// names relative to its own folder); a copy that cannot be written is left out; stored files
/// that do not exist are left out. None, with the reason in *error, when the folder or the
/// message cannot be written.
std::optional<PreparedMail> PrepareMail(CProblemDoc& problem, const SendChoices& choices,
                                        const std::filesystem::path& outboxRoot, std::string* error);

/// A multipart/mixed message with one base64 application/octet-stream part per attachment,
/// file names in RFC 2231 form. Empty with *error set when an attachment cannot be read.
std::string BuildMimeMessage(const std::vector<Attachment>& attachments, const std::string& boundary,
                             std::string* error);

/// The mail handler's argument vector: "xdg-email", then "--attach" and a path per file.
std::vector<std::string> MailHandlerArguments(const PreparedMail& mail);

/// Starts a program by its argument vector (no shell; looked up on PATH); -1 when it could not
/// be started.
pid_t SpawnProgram(const std::vector<std::string>& arguments);
/// The exit status of a started program once it has ended (-1 when it died by a signal or was
/// lost); none while it runs. Never blocks.
std::optional<int> PollProgram(pid_t pid);

/// Removes outbox folders older than maxAge (the mail client may still read the newer ones).
void RemoveOldOutboxFolders(const std::filesystem::path& outboxRoot, std::chrono::seconds maxAge);

/// Copies the message to where the user chose (written atomically); the failure text or empty.
std::string SaveMessageAs(const PreparedMail& mail, const std::filesystem::path& target);

}  // namespace ProblemMail
