/*
 * Presents Qt menus, menu bars and tool bars to the add-in manager through its AddinMenu and
 * AddinToolBar interfaces. The adapters address items by their index in the widget's action list
 * and keep the command id in the action's data, where CommandOf finds it. Button images come from
 * one list shared by the whole process, which must be filled by AppendAddinImages before
 * AddinImage can return a picture. Key presses are turned into virtual-key codes for the manager's
 * accelerators, and InstallAddinMenus hooks the merge into menu building.
 */
#include "automation/addinhost/gui/addin_widgets.h"

#include <QAction>
#include <map>

#include "platform/gui/qt_text.h"
#include "platform/gui/resource_images.h"
#include "res/kelvane.h"

namespace kv::addins {

using kv::gui::CommandOf;
using kv::gui::FromQString;
using kv::gui::ToQString;

namespace {

constexpr int kAddinImageCount = 26, kAddinImageWidth = 16;

// A function-local static is created on first use, so no icon list is built before main starts.
// AppendAddinImages and AddinImage work on this one list.
std::vector<QIcon>& SharedImages() {
  static std::vector<QIcon> images;
  return images;
}

// The range check here lets the adapter methods take any index: outside the list they see a null
// action.
QAction* ActionAt(const QWidget& widget, int index) {
  const QList<QAction*> actions = widget.actions();
  return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

// removeAction only detaches the action; deleteLater waits for the event loop, so an action still
// being handled is not destroyed under its caller. Later items move down by one, so a loop that
// removes several must allow for that.
void RemoveAction(QWidget& widget, int index) {
  if (QAction* action = ActionAt(widget, index)) {
    widget.removeAction(action);
    action->deleteLater();
  }
}

}  // namespace

// ---- menus

int QtAddinMenu::ItemCount() const { return static_cast<int>(menu_.actions().size()); }

// 0 means that there is no command at this index: a separator, a submenu or an index out of range.
unsigned QtAddinMenu::ItemId(int index) const {
  QAction* action = ActionAt(menu_, index);
  if (action == nullptr || action->isSeparator() || action->menu() != nullptr) return 0;
  return CommandOf(action);
}

bool QtAddinMenu::IsSeparator(int index) const {
  QAction* action = ActionAt(menu_, index);
  return action != nullptr && action->isSeparator();
}

std::string QtAddinMenu::ItemText(int index) const {
  QAction* action = ActionAt(menu_, index);
  return action != nullptr ? FromQString(action->text()) : std::string();
}

// Each call makes a new adapter owned by this one, so the caller must not delete the result or use
// it after this object is gone. Holding them by unique_ptr keeps earlier pointers valid when the
// vector grows.
AddinMenu* QtAddinMenu::SubMenu(int index) {
  QAction* action = ActionAt(menu_, index);
  if (action == nullptr || action->menu() == nullptr) return nullptr;
  subMenus_.push_back(std::make_unique<QtAddinMenu>(*action->menu()));
  return subMenus_.back().get();
}

void QtAddinMenu::RemoveItem(int index) { RemoveAction(menu_, index); }

void QtAddinMenu::AppendSeparator() { menu_.addSeparator(); }

// No signal is connected here; the id in the action's data is what tells ItemId and the GUI layer
// which command the item stands for.
void QtAddinMenu::AppendItem(unsigned id, const std::string& text) {
  QAction* action = menu_.addAction(ToQString(text));
  action->setData(id);
}

int QtAddinMenuBar::ItemCount() const { return static_cast<int>(bar_.actions().size()); }

unsigned QtAddinMenuBar::ItemId(int index) const {
  QAction* action = ActionAt(bar_, index);
  return action != nullptr && action->menu() == nullptr ? CommandOf(action) : 0;
}

bool QtAddinMenuBar::IsSeparator(int index) const {
  QAction* action = ActionAt(bar_, index);
  return action != nullptr && action->isSeparator();
}

std::string QtAddinMenuBar::ItemText(int index) const {
  QAction* action = ActionAt(bar_, index);
  return action != nullptr ? FromQString(action->text()) : std::string();
}

// The menus below the bar get the full QtAddinMenu adapter, so they can be changed even though the
// bar itself ignores changes. Ownership is as in QtAddinMenu::SubMenu.
AddinMenu* QtAddinMenuBar::SubMenu(int index) {
  QAction* action = ActionAt(bar_, index);
  if (action == nullptr || action->menu() == nullptr) return nullptr;
  subMenus_.push_back(std::make_unique<QtAddinMenu>(*action->menu()));
  return subMenus_.back().get();
}

// ---- tool bars

int QtAddinToolBar::ButtonCount() const { return static_cast<int>(bar_.actions().size()); }

unsigned QtAddinToolBar::ButtonId(int index) const {
  QAction* action = ActionAt(bar_, index);
  return action != nullptr && !action->isSeparator() ? CommandOf(action) : 0;
}

bool QtAddinToolBar::IsSeparator(int index) const {
  QAction* action = ActionAt(bar_, index);
  return action != nullptr && action->isSeparator();
}

void QtAddinToolBar::RemoveButton(int index) { RemoveAction(bar_, index); }

void QtAddinToolBar::AppendSeparator() { bar_.addSeparator(); }

// The item's text serves as the tip when the manager has none for the id. The tip is set
// explicitly because Qt would otherwise derive one from the text.
void QtAddinToolBar::AppendButton(unsigned id, int image, const std::string& text) {
  std::string tip;
  if (!manager_.GetToolTip(id, tip)) tip = text;
  QAction* action = bar_.AddAddinButton(id, AddinImage(image), ToQString(tip));
  action->setText(ToQString(text));
  action->setToolTip(ToQString(tip));
}

// updateGeometry tells a surrounding layout that the size hint changed, while adjustSize resizes
// the bar at once.
void QtAddinToolBar::RecalcSize() {
  bar_.updateGeometry();
  bar_.adjustSize();
}

// The returned count is the list index of the first image added: 0 on an empty list, 26 on a
// second call, which appends the images again.
int AppendAddinImages() {
  std::vector<QIcon>& images = SharedImages();
  const int before = static_cast<int>(images.size());
  const QPixmap strip = kv::gui::LoadBitmap(kv::res::kelvane::IDB_ADDIN_IMAGES);
  // Null icons are added when the bitmap cannot be loaded, so the list grows by 26 either way and
  // later indexes stay the same.
  for (int k = 0; k < kAddinImageCount; ++k)
    images.push_back(strip.isNull() ? QIcon() : QIcon(kv::gui::StripImage(strip, k, kAddinImageWidth)));
  return before;
}

QIcon AddinImage(int index) {
  const std::vector<QIcon>& images = SharedImages();
  return index >= 0 && index < static_cast<int>(images.size()) ? images[static_cast<size_t>(index)] : QIcon();
}

// ---- keys

std::uint16_t VirtualKeyOf(int qtKey, bool keypad) {
  // Qt numbers the letters in sequence, as the virtual-key codes do: K is the tenth after A,
  // giving 0x41 + 10 = 0x4B.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<std::uint16_t>(0x41 + (qtKey - Qt::Key_A));
  // The digit 5 gives 0x35 on the main keys and 0x65 on the keypad.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return static_cast<std::uint16_t>((keypad ? 0x60 : 0x30) + (qtKey - Qt::Key_0));
  // F5 gives 0x70 + 4 = 0x74.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<std::uint16_t>(0x70 + (qtKey - Qt::Key_F1));
  // This must come before the table, which holds the main-keyboard meaning of the same Qt keys: a
  // keypad * is 0x6A, but the * of Shift+8 is 0x38.
  if (keypad) {
    switch (qtKey) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  // Qt reports the character typed, whereas a virtual key names the physical key, so the shifted
  // and unshifted characters share one code. Backtab is how Qt reports Shift+Tab.
  static const std::map<int, std::uint16_t> table = {
      {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Return, 0x0D},
      {Qt::Key_Enter, 0x0D}, {Qt::Key_Pause, 0x13}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20},
      {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24},
      {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28},
      {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
      // Shifted digits of a US layout.
      {Qt::Key_ParenRight, 0x30}, {Qt::Key_Exclam, 0x31}, {Qt::Key_At, 0x32}, {Qt::Key_NumberSign, 0x33},
      {Qt::Key_Dollar, 0x34}, {Qt::Key_Percent, 0x35}, {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37},
      {Qt::Key_Asterisk, 0x38}, {Qt::Key_ParenLeft, 0x39},
      // Punctuation keys (the OEM codes of a US layout).
      {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
      {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
      {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
      {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
      {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
      {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
  };
  const auto found = table.find(qtKey);
  return found != table.end() ? found->second : 0;
}

// A modifier pressed alone has no code in VirtualKeyOf and gives no key press. Ctrl+K gives 0x4B
// with control set; an exclamation mark typed with Shift gives 0x31 with shift set.
std::optional<KeyPress> KeyPressOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const std::uint16_t key = VirtualKeyOf(event.key(), (modifiers & Qt::KeypadModifier) != 0);
  if (key == 0) return std::nullopt;
  KeyPress press;
  press.virtualKey = key;
  press.shift = (modifiers & Qt::ShiftModifier) != 0;
  press.control = (modifiers & Qt::ControlModifier) != 0;
  press.alt = (modifiers & Qt::AltModifier) != 0;
  return press;
}

void InstallAddinMenus() {
  kv::gui::SetAddinMerger([](QMenu& menu, unsigned, int subMenu, const std::string& name) {
    // The manager is looked up on each menu build, so the hook survives DiscardInstance and
    // building a menu does not create a manager.
    AddinManager* manager = AddinManager::Existing();
    if (manager == nullptr) return;
    QtAddinMenu adapter(menu);
    // An empty name marks a popup of the main menu, found by its position; otherwise the name is
    // that of a context menu. The adapter lives for this call only.
    if (name.empty()) manager->MergeMenuCommands(adapter, subMenu, false);
    else manager->MergePopupCommands(adapter, name);
  });
}

}  // namespace kv::addins
