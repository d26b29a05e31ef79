#pragma once
// The tool's help: every window and dialog names its help topic (its resource id + 0x20000),
// Help Topics shows the help file's home page and F1 the page of the window in use, in one
// help window that the main window keeps.

#include <QWidget>
#include <cstdint>
#include <filesystem>

#include "shell/help/help_file.h"

namespace kv::shellgui {
class CHHCtrl;
}

namespace tvl::gui {

inline constexpr std::uint32_t kHelpTopicBase = 0x20000;
/// The main window's topic while no study is open: the help's home page.
inline constexpr int kMainWindowHelp = 128;

/// The window's help topic is that of the resource id.
void SetHelpTopic(QWidget* window, int resourceId);
/// The topic of the widget or of the nearest of its parents that has one; 0 when none has.
std::uint32_t HelpTopicOf(const QWidget* widget);

/// The help file of the program, found in its places beside the program (empty when none).
std::filesystem::path ToolHelpFile();

class HelpWindow : public QWidget {
public:
  explicit HelpWindow(QWidget* parent = nullptr);
  ~HelpWindow() override;
  /// Opens the help file; false (with the warning of the help control) when it cannot.
  bool Open(const std::filesystem::path& file);
  /// Shows and raises the window with the page of the topic (the home page when the topic is
  /// not mapped).
  kv::shell::HelpResult ShowTopic(std::uint32_t topic);
  /// The path inside the help of the page shown.
  std::string CurrentPage() const;
  kv::shellgui::CHHCtrl* Control() const { return control_; }

private:
  kv::shellgui::CHHCtrl* control_ = nullptr;
};

}  // namespace tvl::gui
