/*
 * Stores the help pane's settings, builds the docked pane around a help browser control and
 * answers requests for help. A request reaches DesktopHelp, which makes sure a pane exists and
 * then asks the pane's control for a topic or page. A clicked link travels the other way: the
 * control hands it to SwitchUrl, which decides what becomes of it. CreatePane must succeed before
 * InitialUpdate picks the first topic, and both ends share the context that DesktopHelp owns.
 */
#include "shell/gui/help_pane.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include "common/program_settings.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/gui/qt_text.h"
#include "shell/help/help_links.h"
#include "shell/language.h"

namespace kv::shellgui {
namespace {

constexpr unsigned kApplicationName = 57344;
constexpr char kProgramFile[] = "KelvaneFennic";
constexpr unsigned kSettingsSection = 560, kShownEntry = 561, kOptionsEntry = 562, kCaption = 4103;

kv::common::ProfileSection HelpSection() { return kv::common::ProfileSection(kv::base::LoadResString(kSettingsSection)); }

}  // namespace

// A missing entry reads as 1, so the pane counts as shown until a 0 is stored.
bool ReadHelpPaneVisible() { return HelpSection().GetInt(kv::base::LoadResString(kShownEntry), 1) != 0; }
void WriteHelpPaneVisible(bool shown) { HelpSection().WriteInt(kv::base::LoadResString(kShownEntry), shown ? 1 : 0); }
std::uint32_t ReadHelpPaneOptions() {
  return HelpSection().GetInt(kv::base::LoadResString(kOptionsEntry), kHelpDefaultOptions);
}
void WriteHelpPaneOptions(std::uint32_t options) {
  HelpSection().WriteInt(kv::base::LoadResString(kOptionsEntry), static_cast<int>(options));
}

// ---- pane

CEmbeddedHelpFrame::CEmbeddedHelpFrame(HelpServices services, QWidget* parent)
    : DockPane(kv::gui::ToQString(kv::base::LoadResString(kCaption)), kHelpPaneId, parent),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("help-pane"));
}

CEmbeddedHelpFrame::~CEmbeddedHelpFrame() = default;

// control_ is set only once the help file has opened. After a failure it stays null, IsShown() is
// false and the pane is not docked.
bool CEmbeddedHelpFrame::CreatePane(QMainWindow* mainFrame, const std::string& helpFile,
                                    const std::filesystem::path& programFolder) {
  auto* control = new CHHCtrl(this);
  if (!control->SetHelpFile(helpFile, programFolder)) {
    delete control;
    return false;
  }
  control_ = control;
  control_->Create(this, true, kv::shell::kHomeTopicId);
  setWidget(control_);
  options_ = ReadHelpPaneOptions();
  created_ = true;
  resize(320, 600);
  if (mainFrame != nullptr) mainFrame->addDockWidget(Qt::RightDockWidgetArea, this);
  show();
  return true;
}

void CEmbeddedHelpFrame::InitialUpdate(kv::shell::CEmbeddedHelpContext& context) {
  // With the default word 0x1101 the opened bit 0x1 is already set and 0x10000 is not, so the
  // context's topic comes first and 0x1101 is written back.
  options_ |= kHelpOpened;
  if (control_ != nullptr) {
    control_->SetHomeId(kv::shell::kHomeTopicId);
    const std::uint32_t first = (options_ & kHelpOpenAtHome) ? kv::shell::kHomeTopicId : context.GetTopicId();
    // A first topic that is not mapped (nothing published yet) shows the home page instead of
    // an empty pane.
    if (control_->ShowTopicById(first) != kv::shell::kHelpOk) control_->ShowTopicById(kv::shell::kHomeTopicId);
  }
  WriteHelpPaneOptions(options_);
}

// True tells the browser to leave the link alone. Only a page link without a scheme returns false,
// so the browser resolves it itself.
bool CEmbeddedHelpFrame::SwitchUrl(const std::string& url, const std::string& currentPage) {
  const std::filesystem::path folder = services_.defaultProblemFolder ? services_.defaultProblemFolder() : std::filesystem::path();
  const kv::shell::HelpLinkDecision d = kv::shell::DecideHelpLink(url, currentPage, folder);
  using Action = kv::shell::HelpLinkDecision::Action;
  switch (d.action) {
    case Action::ShowPage:
      // Pages of the help are the browser's; a mainhelp page is shown here too.
      if (kv::shell::URLParser(url).GetSchemeId() == kv::shell::kSchemeNone) return false;
      // Target "a.htm" with fragment "x" is passed on as "a.htm#x".
      if (control_ != nullptr) control_->NavigateInHelpFile(d.fragment.empty() ? d.target : d.target + "#" + d.fragment);
      return true;
    case Action::OpenExample:
      if (services_.openDocument) services_.openDocument(d.target);
      return true;
    case Action::OpenUrl: {
      const QUrl target(kv::gui::ToQString(d.target));
      if (services_.openUrl) services_.openUrl(target);
      else QDesktopServices::openUrl(target);
      return true;
    }
    // A refused link also counts as taken, which keeps the page in place; only the trace tells
    // why.
    case Action::Refuse:
      kv::base::TraceLine("help: link " + url + " refused: " + d.reason);
      return true;
  }
  return true;
}

void CEmbeddedHelpFrame::closeEvent(QCloseEvent* event) {
  // The close button: the owner closes and deletes the pane once this event is over.
  event->accept();
  // onClose deletes this pane, so it must wait until the close event has returned. With the pane
  // as the timer's context, the call is dropped if the pane is destroyed first.
  if (onClose) QTimer::singleShot(0, this, [this] {
      if (onClose) onClose();
    });
}

// ---- the desktop's help

DesktopHelp::DesktopHelp(QMainWindow* mainFrame, std::filesystem::path helpFile, std::filesystem::path programFolder,
                         HelpServices services)
    : mainFrame_(mainFrame),
      helpFile_(std::move(helpFile)),
      programFolder_(std::move(programFolder)),
      services_(std::move(services)) {
  // The context follows the windows the user works in, but the pane keeps the page being read
  // until the user asks for help (F1, a help button, opening the pane).
  context_.SetShowTopic({});
  previous_ = kv::ui::HelpContext::Current();
  kv::ui::HelpContext::SetCurrent(this);
}

DesktopHelp::~DesktopHelp() {
  // Restores the earlier context only while this one is still current, so a context installed
  // later is not displaced.
  if (kv::ui::HelpContext::Current() == this) kv::ui::HelpContext::SetCurrent(previous_);
  // The QPointer is null if the main window has already deleted the pane, and deleting null does
  // nothing.
  delete pane_.data();
}

void DesktopHelp::ShowHelpPane(bool show) {
  // An existing pane is always discarded, even for show = true, so opening starts from a fresh
  // pane and reads the stored options again.
  delete pane_.data();
  pane_.clear();
  if (!show) return;
  pane_ = new CEmbeddedHelpFrame(services_, mainFrame_);
  pane_->onClose = [this] {
    ShowHelpPane(false);
    // ShowHelpPane stores no setting itself, so closing by the button records the hidden state
    // here.
    WriteHelpPaneVisible(false);
  };
  // Without the start-up's choice (a window made without the start-up), the same search.
  if (helpFile_.empty())
    helpFile_ = kv::shell::FindHelpFile(programFolder_, kv::base::LoadResString(kApplicationName), kProgramFile).path;
  // The fallback gives CreatePane a file name to report when the search found nothing.
  const std::string name = helpFile_.empty() ? std::string("Kelvane.help") : helpFile_.string();
  if (pane_->CreatePane(mainFrame_, name, programFolder_)) pane_->InitialUpdate(context_);
}

void DesktopHelp::TogglePane() {
  ShowHelpPane(pane_ == nullptr);
  WriteHelpPaneVisible(pane_ != nullptr);
}

// A pane whose help file did not open is not IsShown(), so it is rebuilt and the file tried again
// on the next request.
void DesktopHelp::EnsurePane() {
  if (pane_ != nullptr && pane_->IsShown()) {
    pane_->show();
    pane_->raise();
    return;
  }
  ShowHelpPane(true);
  if (pane_ != nullptr) WriteHelpPaneVisible(true);
}

void DesktopHelp::ShowContextHelp() {
  EnsurePane();
  // The check is needed after EnsurePane because Control() is null when the help file could not be
  // opened.
  if (IsPaneShown()) pane_->Control()->ShowTopicById(context_.GetTopicId());
}

void DesktopHelp::OpenHelp(unsigned long id) {
  EnsurePane();
  if (!IsPaneShown()) return;
  // An unmapped id leaves the page in place, so the result decides whether the context's topic is
  // tried. Ids outside the command band get no second try.
  const bool found =
      pane_->Control()->ShowTopicById(kv::shell::TopicIdOf(static_cast<std::uint32_t>(id))) == kv::shell::kHelpOk;
  // A command (a menu item) without a topic of its own: the topic of the window in use.
  if (!found && id >= kv::shell::kHelpBandStep && id < kv::shell::kResourceHelpBase) ShowContextHelp();
}

void DesktopHelp::ShowMainHelpTopic(const std::string& page) {
  EnsurePane();
  if (!IsPaneShown()) return;
  if (page.empty()) pane_->Control()->ShowTopicById(kv::shell::kHomeTopicId);
  else pane_->Control()->NavigateInHelpFile(page);
}

}  // namespace kv::shellgui
