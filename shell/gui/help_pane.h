#pragma once
// The embedded help pane and the desktop's help context. The pane (CEmbeddedHelpFrame, id 144,
// docked at the right) holds a help browser control and takes the program's own links: pages
// of the help show in it, "mainhelp" shows a page of the guide, "examplepath" opens a problem of
// the default problem folder through the document manager, http and https go to the desktop's
// URL handler, and every other link is refused, the page staying as it is.
//
// DesktopHelp is what the main frame owns: the help context that frames, dialogs and pages
// publish their ids into (it answers the dialog kit's HelpContext), the pane while it is shown,
// its two settings (shown, options word) and the requests to show help (F1, the help buttons,
// help topics named by other windows).

#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/frames.h"
#include "shell/gui/help_browser.h"
#include "shell/help/help_ids.h"
#include "ui/gui/dialogs/kv_dialog.h"

class QMainWindow;
class QUrl;

namespace kv::shellgui {

/// The pane's window id and the main frame's command that shows or hides it.
inline constexpr unsigned kHelpPaneId = 144;
inline constexpr unsigned kCommandHelpPane = 20060;

/// Bits of the pane's options word. They are kept as stored; the pane does not follow the
/// context by itself whatever kHelpFollowContext says, so a page being read stays until the
/// user asks for help.
inline constexpr std::uint32_t kHelpFollowContext = 0x100, kHelpOpenAtHome = 0x10000, kHelpOpened = 0x1;
inline constexpr std::uint32_t kHelpDefaultOptions = 0x1101;

/// What the pane's links reach outside it.
struct HelpServices {
  /// Opens a program document (an example problem).
  std::function<void(const std::filesystem::path&)> openDocument;
  /// The desktop's URL handler (QDesktopServices::openUrl when empty).
  std::function<void(const QUrl&)> openUrl;
  /// Where "examplepath" links point.
  std::function<std::filesystem::path()> defaultProblemFolder;
};

/// The pane-shown setting (string 561 in the section of string 560); true by default.
bool ReadHelpPaneVisible();
void WriteHelpPaneVisible(bool shown);
/// The options word (string 562); kHelpDefaultOptions by default.
std::uint32_t ReadHelpPaneOptions();
void WriteHelpPaneOptions(std::uint32_t options);

class CEmbeddedHelpFrame : public kv::gui::DockPane, public ISwitchableUrl {
public:
  CEmbeddedHelpFrame(HelpServices services, QWidget* parent = nullptr);
  ~CEmbeddedHelpFrame() override;

  /// Opens the help file and docks the pane at the main window's right; false (and a warning
  /// that names the file) when the file is missing or damaged: the pane then has no control.
  bool CreatePane(QMainWindow* mainFrame, const std::string& helpFile, const std::filesystem::path& programFolder);
  /// Marks the pane opened and stores its options word; the first topic is the home topic with
  /// kHelpOpenAtHome, else the context's.
  void InitialUpdate(kv::shell::CEmbeddedHelpContext& context);
  bool IsShown() const { return control_ != nullptr && created_; }
  std::uint32_t Options() const { return options_; }
  CHHCtrl* Control() const { return control_; }

  bool SwitchUrl(const std::string& url, const std::string& currentPage) override;
  /// The pane's own close button asks its owner to close it (the pane is then deleted).
  std::function<void()> onClose;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  HelpServices services_;
  CHHCtrl* control_ = nullptr;
  bool created_ = false;
  std::uint32_t options_ = kHelpDefaultOptions;
};

class DesktopHelp : public kv::ui::HelpContext {
public:
  /// mainFrame: where the pane docks; helpFile: the help file the start-up chose (may be empty).
  DesktopHelp(QMainWindow* mainFrame, std::filesystem::path helpFile, std::filesystem::path programFolder,
              HelpServices services);
  virtual ~DesktopHelp();
  DesktopHelp(const DesktopHelp&) = delete;
  DesktopHelp& operator=(const DesktopHelp&) = delete;

  kv::shell::CEmbeddedHelpContext& Context() { return context_; }

  // The dialog kit's help context.
  void Notify(unsigned long id) override { context_.Notify(id); }
  void PushHelpId() override { context_.Enter(); }
  unsigned long PopHelpId() override { return context_.Leave(); }
  /// The help buttons: the pane (opened when hidden) at the topic of the id; a command's id
  /// (a menu item's, 0x10000 + command) without a topic shows the context's topic instead.
  void OpenHelp(unsigned long id) override;

  /// Opens (true) or closes (false) the pane.
  void ShowHelpPane(bool show);
  /// The pane command: toggles the pane and stores the new state.
  void TogglePane();
  CEmbeddedHelpFrame* Pane() const { return pane_; }
  bool IsPaneShown() const { return pane_ != nullptr && pane_->IsShown(); }
  /// F1: the pane (opened when hidden) at the topic of the window the user works in.
  void ShowContextHelp();
  /// A page of the guide ("getting-started.htm"; empty: the home page) in the pane, opened
  /// when hidden.
  void ShowMainHelpTopic(const std::string& page);

private:
  void EnsurePane();

  QMainWindow* mainFrame_;
  std::filesystem::path helpFile_, programFolder_;
  HelpServices services_;
  kv::shell::CEmbeddedHelpContext context_;
  QPointer<CEmbeddedHelpFrame> pane_;
  kv::ui::HelpContext* previous_ = nullptr;
};

}  // namespace kv::shellgui
