#pragma once
// Further tool-bar controls: a drop-down list of texts with data that tells one observer the
// chosen data, an edit box labelled by a command's image that holds a number, and a button that
// drops down sub-menu 0 of a menu resource.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/io/archive.h"
#include "platform/doc/command.h"
#include "platform/doc/frame.h"
#include "kit/observers/observable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace kv::ui {

class CDropDownControl : public QObject {
public:
  CDropDownControl(unsigned commandId, int dropDownHeight = 10, std::uint64_t minimumWidth = 0, QWidget* parent = nullptr);
  CDropDownControl(const std::vector<std::string>& texts, const std::vector<std::uint32_t>& data, unsigned commandId,
                   int dropDownHeight = 10, std::uint64_t minimumWidth = 0, QWidget* parent = nullptr);
  ~CDropDownControl() override;
  QComboBox* Combo() const { return combo_; }
  /// The width becomes 6 pixels per character of the longest text, at least the minimum width.
  void SetItems(const std::vector<std::string>& texts, const std::vector<std::uint32_t>& data);
  int Width() const { return width_; }
  std::uint32_t GetCurrentData() const;
  std::uint32_t NotifyObserver();
  /// CBN_SELENDOK (9) issues no command; the observer is told the current data.
  void NotifyCommand(int code);
  /// The combo's record, then the drop-down height (32-bit) and the minimum width (64-bit).
  void Serialize(kv::base::Archive& archive);
  void CopyFrom(const CDropDownControl& other);
  int dropDownHeight;
  std::uint64_t minimumWidth;
  SinglyObservable<unsigned> selectionObservable;
  std::function<void(unsigned)> commandSink;

private:
  QPointer<QComboBox> combo_;
  unsigned commandId_;
  int width_ = 0;
};

class CLabeledEditControl : public QObject {
public:
  CLabeledEditControl(unsigned commandId, QIcon label, int width, QWidget* parent = nullptr);
  ~CLabeledEditControl() override;
  QLineEdit* Edit() const { return edit_; }
  QWidget* Widget() const { return box_; }
  /// The contents read as a number ("%g"), else NoValue().
  float GetValue() const;
  void SetValue(float value);
  static float NoValue();
  static bool HasValue(float value) { return value != NoValue(); }
  unsigned CommandId() const { return commandId_; }
  /// The edit commands on the edit, as a combo's edit has them.
  bool OnEditCommand(unsigned id);
  bool OnUpdateEditCommand(kv::doc::CmdUI& ui);
  /// The edit's tool tip from the command's string (with its title after the mouse entered).
  bool OnUpdateToolTip();
  bool toolTipPending = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> box_;
  QLineEdit* edit_;
  unsigned commandId_;
};

class CMenuButtonControl : public QObject {
public:
  /// menuId -1: no drop-down menu.
  CMenuButtonControl(unsigned commandId, int menuId, QIcon image, QWidget* parent = nullptr);
  /// The image is the one the tool bars show for imageCommand.
  CMenuButtonControl(unsigned commandId, int menuId, unsigned imageCommand, QWidget* parent = nullptr);
  ~CMenuButtonControl() override;
  QToolButton* Button() const { return button_; }
  QMenu* Menu() const;
  /// Gives every item of the menu whose command has an image that image, shown in the menu.
  void ShowMenuImages();
  /// The receiver of the button's and the menu's commands; without one, the first frame found
  /// above the button's parent.
  std::function<void(unsigned)> commandSink;
  kv::doc::Frame* TargetFrame() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Send(unsigned id);
  void FindFrame();
  QPointer<QToolButton> button_;
  kv::doc::Frame* frame_ = nullptr;
  QPointer<QWidget> frameWidget_;
};

}  // namespace kv::ui
