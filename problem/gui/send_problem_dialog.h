#pragma once
// File Send of a problem: the dialog that chooses the files (each with the full path it will
// attach), then the outbox copies and the MIME message, handed to the desktop's mail handler by
// an argument vector; when no handler runs or it fails, the message may be saved as an .eml file.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "problem/mail/send_problem.h"

class CProblemDoc;
class QCheckBox;

namespace ProblemGui {

class CSendProblemDialog : public QDialog {
public:
  /// Control ids of the boxes, in dialog order: problem, model, data, library, results, circuit.
  static constexpr int kFirstBox = 1224;
  CSendProblemDialog(CProblemDoc& problem, QWidget* parent = nullptr);
  const ProblemMail::SendChoices& Choices() const { return choices_; }
  QCheckBox* Box(ProblemMail::MailFile file) const { return boxes_[file]; }
  void accept() override;

private:
  ProblemMail::SendChoices choices_;
  QCheckBox* boxes_[ProblemMail::kMailFileCount] = {};
};

/// What the hand-off uses; tests replace them. The handler's arguments are started as they are
/// (no shell); the save dialog answers a path or empty for cancel.
struct MailHandOff {
  std::function<std::vector<std::string>(const ProblemMail::PreparedMail&)> arguments = ProblemMail::MailHandlerArguments;
  std::function<std::string(const std::string& suggested)> askSavePath;
  std::filesystem::path outboxRoot;   ///< empty: the user's outbox
};
MailHandOff& CurrentMailHandOff();

/// The File Send command: the dialog, the outbox, the hand-off (polled, never waited for), and
/// the save offer when the handler is missing or fails.
void SendProblemByMail(CProblemDoc& problem);

/// Installs SendProblemByMail as the problem document's mail service and removes outbox
/// folders older than a day.
void InstallMailService();

}  // namespace ProblemGui
