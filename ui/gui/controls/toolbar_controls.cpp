/*
 * Wraps a combo box, a labelled number edit and a menu button for use in tool bars. A widget with
 * a parent belongs to that parent; one without is deleted by its wrapper, and QPointers tell when
 * it has already gone. User actions leave by different routes: a choice in the drop-down goes to
 * its observer, while the menu button's commands go to a sink or else to the frame above it.
 */
#include "ui/gui/controls/toolbar_controls.h"

#include <QEvent>

#include "ui/gui/controls/edit_commands.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <cfloat>
#include <charconv>

#include "common/resource_texts.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/controls/value_combo.h"

namespace kv::ui {

CDropDownControl::CDropDownControl(unsigned commandId, int height, std::uint64_t minWidth, QWidget* parent)
    : dropDownHeight(height), minimumWidth(minWidth), commandId_(commandId) {
  combo_ = new QComboBox(parent);
  combo_->setEditable(false);
  combo_->setMaxVisibleItems(std::max(1, dropDownHeight));
  // activated is emitted for the user's choices only, even when the same item is picked again; an
  // index set by the program tells the observer nothing.
  connect(combo_, QOverload<int>::of(&QComboBox::activated), this, [this] { NotifyCommand(9); });
}

CDropDownControl::CDropDownControl(const std::vector<std::string>& texts, const std::vector<std::uint32_t>& data,
                                   unsigned commandId, int height, std::uint64_t minWidth, QWidget* parent)
    : CDropDownControl(commandId, height, minWidth, parent) {
  SetItems(texts, data);
}

void CDropDownControl::Serialize(kv::base::Archive& archive) {
  SerializeComboRecord(archive, *combo_);
  // Both branches must keep the same order and sizes, so the height passes through a 32-bit
  // variable whatever the size of int.
  if (archive.IsStoring()) {
    archive << std::int32_t(dropDownHeight) << minimumWidth;
    return;
  }
  std::int32_t height = 0;
  archive >> height >> minimumWidth;
  dropDownHeight = height;
  combo_->setMaxVisibleItems(std::max(1, dropDownHeight));
}

// Copies the two sizes only; items, command, sink and observer stay this object's own.
void CDropDownControl::CopyFrom(const CDropDownControl& other) {
  dropDownHeight = other.dropDownHeight;
  minimumWidth = other.minimumWidth;
  combo_->setMaxVisibleItems(std::max(1, dropDownHeight));
}

CDropDownControl::~CDropDownControl() {
  // combo_ is null here when a parent has already destroyed the combo.
  if (combo_ && !combo_->parent()) delete combo_.data();
}

void CDropDownControl::SetItems(const std::vector<std::string>& texts, const std::vector<std::uint32_t>& data) {
  combo_->clear();
  std::size_t longest = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Texts beyond the end of data get 0: with three texts and two data the third item carries 0.
    combo_->addItem(kv::gui::ToQString(texts[i]), QVariant::fromValue(i < data.size() ? data[i] : 0u));
    longest = std::max(longest, texts[i].size());
  }
  // Both widths count characters, taken as bytes of the text: a longest text of 12 and a minimum
  // of 10 give max(72, 60) = 72 pixels.
  width_ = int(std::max<std::uint64_t>(6 * longest, minimumWidth * 6));
  combo_->setFixedWidth(std::max(width_, 1));
}

// Without a current item the variant is invalid and reads as 0, the same as an item whose data is
// 0.
std::uint32_t CDropDownControl::GetCurrentData() const { return combo_->currentData().toUInt(); }

std::uint32_t CDropDownControl::NotifyObserver() {
  std::uint32_t data = GetCurrentData();
  selectionObservable.Notify(data);
  return data;
}

void CDropDownControl::NotifyCommand(int code) {
  // A command id of 0 means that no command is sent.
  if (code != 9 && commandSink && commandId_) commandSink(commandId_);
  if (code == 9) NotifyObserver();
}

CLabeledEditControl::CLabeledEditControl(unsigned commandId, QIcon label, int width, QWidget* parent) : commandId_(commandId) {
  box_ = new QWidget(parent);
  auto* layout = new QHBoxLayout(box_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel(box_);
  icon->setPixmap(label.pixmap(16, 16));
  edit_ = new QLineEdit(box_);
  edit_->setFixedWidth(width);
  layout->addWidget(icon);
  layout->addWidget(edit_);
  edit_->installEventFilter(this);
}

bool CLabeledEditControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::Enter && !toolTipPending) {
    // Asks OnUpdateToolTip for the title line; that method clears the flag, so a call from
    // elsewhere gives the tip without the title.
    toolTipPending = true;
    OnUpdateToolTip();
  }
  return QObject::eventFilter(watched, event);
}

// edit_ is a plain pointer to a child of box_, so box_, which turns null on destruction, tells
// whether edit_ is still valid.
bool CLabeledEditControl::OnEditCommand(unsigned id) { return edit_ && box_ && RunEditCommand(*edit_, id); }
bool CLabeledEditControl::OnUpdateEditCommand(kv::doc::CmdUI& ui) { return edit_ && box_ && UpdateEditCommand(*edit_, ui); }

bool CLabeledEditControl::OnUpdateToolTip() {
  if (!box_) return false;
  edit_->setToolTip(CommandToolTip(commandId_, toolTipPending));
  toolTipPending = false;
  return true;
}

CLabeledEditControl::~CLabeledEditControl() {
  if (box_ && !box_->parent()) delete box_.data();
}

// The marker is the smallest positive normal float rather than 0, so a typed 0 counts as a value.
// HasValue compares exactly, so the marker must be passed on unchanged.
float CLabeledEditControl::NoValue() { return FLT_MIN; }

float CLabeledEditControl::GetValue() const {
  // "%g": a leading number, locale-free; what follows it does not matter.
  std::string text = kv::gui::FromQString(edit_->text());
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return NoValue();
  // from_chars takes no leading '+', so it is skipped here: " +12.5 mm" gives 12.5, while "mm" has
  // no number to read and gives NoValue().
  const char* first = text.data() + b + (text[b] == '+');
  float v = 0;
  auto [p, ec] = std::from_chars(first, text.data() + text.size(), v);
  if (p == first || (ec != std::errc() && ec != std::errc::result_out_of_range)) return NoValue();
  return v;
}

void CLabeledEditControl::SetValue(float value) {
  edit_->setText(kv::gui::ToQString(kv::common::FormatNumberString(value, -8, 6)));
}

CMenuButtonControl::CMenuButtonControl(unsigned commandId, int menuId, QIcon image, QWidget* parent) {
  button_ = new QToolButton(parent);
  button_->setIcon(image);
  button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button_->setProperty("kvCommand", commandId);
  if (menuId != -1) {
    // The menu's commands go through Send like the button's own click, so both reach the same
    // receiver.
    kv::gui::MenuBuilder builder({}, [this](kv::doc::CommandId id) { Send(id); });
    if (QMenu* menu = builder.BuildPopup(unsigned(menuId), 0, button_)) {
      button_->setMenu(menu);
      // In this mode only the arrow opens the menu; a click on the button itself still sends
      // commandId.
      button_->setPopupMode(QToolButton::MenuButtonPopup);
    }
  }
  ShowMenuImages();
  connect(button_, &QToolButton::clicked, this, [this, commandId] { Send(commandId); });
  button_->installEventFilter(this);
  // Finds the frame for a button that already has its parent; the event filter repeats the search
  // when the button is given another.
  FindFrame();
}

CMenuButtonControl::CMenuButtonControl(unsigned commandId, int menuId, unsigned imageCommand, QWidget* parent)
    : CMenuButtonControl(commandId, menuId, kv::gui::CommandImage(imageCommand), parent) {}

void CMenuButtonControl::ShowMenuImages() {
  QMenu* menu = Menu();
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    QIcon icon = kv::gui::CommandImage(kv::gui::CommandOf(action));
    // An item whose command has no image keeps the icon it had.
    if (icon.isNull()) continue;
    action->setIcon(icon);
    // Set per action, as the application or platform style may hide icons in menus.
    action->setIconVisibleInMenu(true);
  }
}

bool CMenuButtonControl::eventFilter(QObject* watched, QEvent* event) {
  // Only the button is watched; a button being destroyed is no tool button any more and is
  // left alone.
  if (event->type() == QEvent::ParentChange && qobject_cast<QToolButton*>(watched) != nullptr) FindFrame();
  return QObject::eventFilter(watched, event);
}

void CMenuButtonControl::FindFrame() {
  // Cleared first, so that a button moved out of every frame does not keep the old one.
  frame_ = nullptr;
  frameWidget_ = nullptr;
  for (QWidget* w = button_ ? button_->parentWidget() : nullptr; w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) {
      frame_ = frame;
      // The same object as frame_, kept as a QPointer because frame_ alone could not tell that the
      // frame was destroyed; TargetFrame relies on it.
      frameWidget_ = w;
      return;
    }
}

kv::doc::Frame* CMenuButtonControl::TargetFrame() const { return frameWidget_ ? frame_ : nullptr; }

void CMenuButtonControl::Send(unsigned id) {
  // The sink takes precedence and is looked up at each call, so it can be set after construction;
  // with neither sink nor frame the command is dropped.
  if (commandSink) commandSink(id);
  else if (kv::doc::Frame* frame = TargetFrame()) frame->OnCommand(id, 0);
}

CMenuButtonControl::~CMenuButtonControl() {
  if (!button_) return;
  // Removed before the button is deleted, so its last events do not reach this object during its
  // own destruction.
  button_->removeEventFilter(this);
  if (!button_->parent()) delete button_.data();
}

QMenu* CMenuButtonControl::Menu() const { return button_ ? button_->menu() : nullptr; }

}  // namespace kv::ui
