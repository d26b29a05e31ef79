#pragma once
// Tool-bar combo boxes for numeric settings: CComboTool (items with data, saved selection,
// stepping), CFloatingControl (items that are floats, shown through a value format whose
// precision can follow the spacing of the values, reported to one observer) and the
// AngleNormalizer that keeps an angle inside one turn.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/io/archive.h"
#include "platform/doc/command.h"
#include "kit/observers/observable.h"

#include <QComboBox>

namespace kv::ui {

/// The tool-bar combo's own part of the saved tool-bar state: width, the list flag, the items
/// with their data and the current index. Loading replaces the items; a count beyond the bytes
/// left raises the archive's end-of-file error.
void SerializeComboRecord(kv::base::Archive& archive, QComboBox& combo);

struct FloatFormat {
  FloatFormat() : format("%lf") {}
  FloatFormat(int width, int digits, bool automatic)
      : format("%f"), width(width), digits(digits), minimumDigits(digits < 0 ? -digits : digits), useFormatter(true),
        automaticPrecision(automatic) {}
  explicit FloatFormat(std::string printfFormat) : format(std::move(printfFormat)) {}
  std::string format;
  int width = 0;
  int digits = 0;
  int minimumDigits = 0;
  bool useFormatter = false;
  bool automaticPrecision = false;
  std::string Format(double value) const;
  void AdjustDigits(int n);
  bool IsAutoPrecision() const { return automaticPrecision; }
};

class CComboTool : public QObject {
public:
  /// listOnly: a drop-down list; otherwise the combo has an edit.
  CComboTool(unsigned commandId, bool listOnly, int width, QWidget* parent = nullptr);
  ~CComboTool() override;
  QComboBox* Combo() const { return combo_; }
  unsigned CommandId() const { return commandId_; }
  int AddItem(const std::string& text, std::uint32_t data);
  void SetItems(const std::vector<unsigned>& stringIds, const std::vector<std::uint32_t>& data);
  void SelectNextItem();
  void SaveSelection();
  void RestoreSelection();
  bool IsListOnly() const { return listOnly_; }
  /// The framework's notifications (CBN_SELCHANGE 1, CBN_KILLFOCUS 4, CBN_EDITCHANGE 5, CBN_SELENDOK 9).
  virtual void NotifyCommand(int code);
  /// Receives the combo's command when the framework would send it to the tool bar's owner.
  std::function<void(unsigned commandId)> commandSink;
  /// The edit commands on the combo's edit; false without an edit or for another command.
  bool OnEditCommand(unsigned id);
  bool OnUpdateEditCommand(kv::doc::CmdUI& ui);
  /// Sets the edit's tool tip from the command's string (with its title once the mouse has
  /// entered the edit); false for a combo without an edit.
  virtual bool OnUpdateToolTip();
  bool toolTipPending = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void BaseNotify(int code);
  QPointer<QComboBox> combo_;
  unsigned commandId_;
  bool listOnly_;
  int savedSelection_ = 0;
  int lastIndex_ = -1;
};

class CFloatingControl : public CComboTool {
public:
  CFloatingControl(unsigned commandId, FloatFormat format, int visibleItems = 10, bool listOnly = false, int width = 80,
                   QWidget* parent = nullptr);
  FloatFormat format;
  int visibleItems;
  SinglyObservable<float> valueObservable;
  void SetValues(const std::vector<float>& values);
  float GetValue() const;
  void SetValue(float value);
  std::string FormatFloat(float value) const;
  static float ParseValue(const std::string& text);
  void NotifyCommand(int code) override;
  /// The combo's record, then the format and the visible item count. A record that ends early
  /// or fails within the format loads what it holds (the rest as before).
  void Serialize(kv::base::Archive& archive);
  /// The format and the visible item count of another float combo (the items are the combo's).
  void CopyFrom(const CFloatingControl& other);
};

class AngleNormalizer : public Observer<float> {
public:
  explicit AngleNormalizer(CFloatingControl& combo) : combo_(combo) {}
  void Notify(float value) override;

private:
  CFloatingControl& combo_;
};

}  // namespace kv::ui
