/*
 * Stores a help topic number on a window as a Qt property, finds it again by walking up from a
 * widget, and shows the matching page in a separate window. Open comes before ShowTopic, because
 * it gives the help control its file and creates it.
 */
#include "variation/gui/help_window.h"

#include <QVBoxLayout>

#include "platform/base/res/resource_module.h"
#include "res/tvl.h"
#include "shell/gui/help_browser.h"
#include "shell/language.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"

namespace tvl::gui {

namespace {
constexpr char kTopicProperty[] = "tvlHelpTopic";
}

void SetHelpTopic(QWidget* window, int resourceId) {
  // Resource id 151 is stored as 0x20000 + 0x97 = 0x20097.
  window->setProperty(kTopicProperty, static_cast<qulonglong>(kHelpTopicBase + static_cast<std::uint32_t>(resourceId)));
}

std::uint32_t HelpTopicOf(const QWidget* widget) {
  // The walk starts at the widget itself, so a button without a topic takes that of its dialog,
  // and a dialog without one that of its parent.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant topic = w->property(kTopicProperty);
    if (topic.isValid()) return static_cast<std::uint32_t>(topic.toULongLong());
  }
  return 0;
}

std::filesystem::path ToolHelpFile() { return FindTvlHelpFile(kv::shell::ProgramFolder(), "TVL", LoadResString(57344)); }

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  // The help control reads its texts from the program's table.
  if (!kv::base::ProgramModule()) kv::res::tvl::RegisterAsProgram();
  setWindowTitle(QString::fromStdString(LoadResString(57344) + " Help"));
  setObjectName("tvl-help");
  control_ = new kv::shellgui::CHHCtrl(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control_);
  resize(640, 600);
}

HelpWindow::~HelpWindow() = default;

bool HelpWindow::Open(const std::filesystem::path& file) {
  if (!control_->SetHelpFile(file.empty() ? std::string("TVL.help") : file.string(), kv::shell::ProgramFolder())) return false;
  control_->Create(nullptr, true, kHelpTopicBase + kMainWindowHelp);
  return true;
}

kv::shell::HelpResult HelpWindow::ShowTopic(std::uint32_t topic) {
  kv::shell::HelpResult shown = control_->ShowTopicById(topic);
  // A topic that fails falls back to the home page, but the first result is still returned, so the
  // caller can tell.
  if (shown != kv::shell::kHelpOk) control_->ShowTopicById(kHelpTopicBase + kMainWindowHelp);
  show();
  raise();
  activateWindow();
  return shown;
}

std::string HelpWindow::CurrentPage() const { return control_->CurrentPage(); }

}  // namespace tvl::gui
