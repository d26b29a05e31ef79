/*
 * Sends a problem's files by mail, or saves the message when that does not work. The dialog turns
 * the initial choices into the user's ticks, SendProblemByMail prepares the message from them and
 * starts the handler program, and a timer then watches that process. A handler that cannot start
 * and one that ends with a non-zero status both lead to OfferToSave. The handler arguments, save
 * path question and outbox root come from one shared hand-off struct, read at the time of sending.
 */
#include "problem/gui/send_problem_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"

namespace ProblemGui {
namespace {

using kv::gui::ToQString;
using namespace ProblemMail;

// Resource string that heads both failure messages; the detailed error text follows on the next
// line.
constexpr unsigned kMailFailed = 61842;

void Tell(const std::string& text, kv::base::Icon icon) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = icon;
  kv::base::AskPrompt(prompt);
}

std::string AskSavePathWithDialog(const std::string& suggested) {
  return kv::gui::FromQString(QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save the Message"), ToQString(suggested),
                                                           QStringLiteral("E-mail messages (*.eml)")));
}

// A save function set in the hand-off takes the place of the file dialog. SaveMessageAs answers an
// empty string for success, so any text is a failure to show.
void OfferToSave(const PreparedMail& mail, const std::string& suggested) {
  const MailHandOff& handOff = CurrentMailHandOff();
  const std::string target = handOff.askSavePath ? handOff.askSavePath(suggested) : AskSavePathWithDialog(suggested);
  if (target.empty()) return;   // the user's cancel
  if (std::string failure = SaveMessageAs(mail, target); !failure.empty())
    Tell(kv::base::LoadResString(kMailFailed) + "\n" + failure, kv::base::Icon::Error);
}

}  // namespace

CSendProblemDialog::CSendProblemDialog(CProblemDoc& problem, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Send Problem"));
  choices_ = InitialSendChoices(problem);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Attach these files:")));
  // The order must follow the MailFile values, because k indexes the names, the choices and the
  // boxes alike.
  static const char* const kNames[kMailFileCount] = {"&Problem file", "&Model file", "&Data file",
                                                     "&Library data file", "&Results file", "&Circuit file"};
  for (int k = 0; k < kMailFileCount; ++k) {
    const MailChoice& choice = choices_[static_cast<std::size_t>(k)];
    QString text = QString::fromLatin1(kNames[k]);
    if (!choice.path.empty()) text += QStringLiteral(": ") + ToQString(choice.path);
    auto* box = new QCheckBox(text, this);
    // The id follows the position: the data file, at k = 2, gets 1224 + 2 = 1226.
    box->setProperty("kvId", kFirstBox + k);
    box->setChecked(choice.ticked);
    // The problem file is always offered.
    box->setEnabled(k == kProblemFile || choice.enabled);
    boxes_[k] = box;
    layout->addWidget(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// A box that is ticked but disabled counts as not chosen, so PrepareMail sees only files the user
// could have unticked. After Cancel the initial choices remain.
void CSendProblemDialog::accept() {
  for (int k = 0; k < kMailFileCount; ++k)
    choices_[static_cast<std::size_t>(k)].ticked = boxes_[k]->isEnabled() && boxes_[k]->isChecked();
  QDialog::accept();
}

// One instance for the whole process; a change made through the reference holds for later sends.
MailHandOff& CurrentMailHandOff() {
  static MailHandOff handOff;
  return handOff;
}

void SendProblemByMail(CProblemDoc& problem) {
  CSendProblemDialog dialog(problem, kv::gui::StableParentWindow());
  if (dialog.exec() != QDialog::Accepted) return;
  const MailHandOff& handOff = CurrentMailHandOff();
  std::string error;
  const std::optional<PreparedMail> mail =
      PrepareMail(problem, dialog.Choices(), handOff.outboxRoot.empty() ? DefaultOutboxRoot() : handOff.outboxRoot, &error);
  if (!mail) {
    Tell(kv::base::LoadResString(kMailFailed) + "\n" + error, kv::base::Icon::Error);
    return;
  }
  // Proposes the problem's own folder and its title with the extension replaced: a title
  // "motor.abc" in /work gives /work/motor.eml. A problem without a path gives just the file name.
  const std::string suggested = (std::filesystem::path(problem.GetPathName()).parent_path() /
                                 (std::filesystem::path(problem.GetTitle()).stem().string() + ".eml")).string();
  // A negative pid means that no process was started, so there is nothing to poll.
  const pid_t pid = SpawnProgram(handOff.arguments(*mail));
  if (pid < 0) {
    OfferToSave(*mail, suggested);
    return;
  }
  // The handler may keep running while the mail client is open: poll, never wait.
  auto* timer = new QTimer(qApp);
  // The function returns before the handler ends, so the timer's callback needs its own copy of
  // the mail; the timer belongs to the application for the same reason.
  auto shared = std::make_shared<PreparedMail>(*mail);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, shared, suggested] {
    const std::optional<int> status = PollProgram(pid);
    if (!status) return;
    // Stopped before the offer, whose dialog runs an event loop in which further ticks would poll
    // the finished process again. deleteLater is used because this code runs inside the timer's
    // own signal.
    timer->stop();
    timer->deleteLater();
    if (*status != 0) OfferToSave(*shared, suggested);
  });
  timer->start(100);
}

void InstallMailService() {
  RemoveOldOutboxFolders(DefaultOutboxRoot(), std::chrono::hours(24));
  // Reads the current services, replaces one entry and writes them back, so the other services
  // stay installed.
  ProblemDocumentServices services = GetProblemDocumentServices();
  services.sendByMail = SendProblemByMail;
  SetProblemDocumentServices(std::move(services));
}

}  // namespace ProblemGui
