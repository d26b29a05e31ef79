#pragma once
// The add-in host on Qt: menus, menu bars and tool bars as the add-in manager changes them,
// key presses as its accelerators read them, the add-in button images, and the installation
// of the add-in items into every menu and context menu the GUI layer builds.

#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <optional>

#include "automation/addinhost/addin_manager.h"
#include "platform/gui/frames.h"

namespace kv::addins {

/// A QMenu for the manager. Items it adds carry their command id as the GUI layer's do.
class QtAddinMenu : public AddinMenu {
public:
  explicit QtAddinMenu(QMenu& menu) : menu_(menu) {}
  int ItemCount() const override;
  unsigned ItemId(int index) const override;
  bool IsSeparator(int index) const override;
  std::string ItemText(int index) const override;
  AddinMenu* SubMenu(int index) override;
  void RemoveItem(int index) override;
  void AppendSeparator() override;
  void AppendItem(unsigned id, const std::string& text) override;

private:
  QMenu& menu_;
  std::vector<std::unique_ptr<QtAddinMenu>> subMenus_;
};

/// A menu bar for the manager's menu names (read only).
class QtAddinMenuBar : public AddinMenu {
public:
  explicit QtAddinMenuBar(QMenuBar& bar) : bar_(bar) {}
  int ItemCount() const override;
  unsigned ItemId(int index) const override;
  bool IsSeparator(int index) const override;
  std::string ItemText(int index) const override;
  AddinMenu* SubMenu(int index) override;
  void RemoveItem(int) override {}
  void AppendSeparator() override {}
  void AppendItem(unsigned, const std::string&) override {}

private:
  QMenuBar& bar_;
  std::vector<std::unique_ptr<QtAddinMenu>> subMenus_;
};

/// A tool bar of the GUI layer for the manager; buttons it adds send their command through
/// the bar and show the manager's tool tip.
class QtAddinToolBar : public AddinToolBar {
public:
  QtAddinToolBar(kv::gui::ToolBarEx& bar, const AddinManager& manager) : bar_(bar), manager_(manager) {}
  int ButtonCount() const override;
  unsigned ButtonId(int index) const override;
  bool IsSeparator(int index) const override;
  void RemoveButton(int index) override;
  void AppendSeparator() override;
  void AppendButton(unsigned id, int image, const std::string& text) override;
  void RecalcSize() override;

private:
  kv::gui::ToolBarEx& bar_;
  const AddinManager& manager_;
};

/// The add-in images in the tool bars' shared list: the first call appends the 26 images of
/// bitmap 133 and returns how many the list held before.
int AppendAddinImages();
/// An image of the shared list; a null icon out of range.
QIcon AddinImage(int index);

/// The virtual-key code and modifiers of a Qt key press; none for keys without a code.
std::optional<KeyPress> KeyPressOf(const QKeyEvent& event);
/// The virtual-key code of a Qt key (letters, digits, function, editing, cursor, keypad and
/// punctuation keys of a US layout); 0 for keys without a code.
std::uint16_t VirtualKeyOf(int qtKey, bool keypad);

/// Installs the add-in merge for every menu the GUI layer builds: popups of the main menu get
/// the items of their name (MergeMenuCommands), context menus those of the name their owner
/// gives (MergePopupCommands). The shared manager is used when it exists.
void InstallAddinMenus();

}  // namespace kv::addins
