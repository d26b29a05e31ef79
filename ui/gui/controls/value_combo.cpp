/*
 * Runs tool-bar combo boxes and turns what the user picks or types into commands and float values.
 * Qt signals and the event filter both end in the virtual NotifyCommand(), whose base part sends
 * the command and whose float version then reports a value to an observer. Float items keep their
 * exact bits as item data, so a selected item gives its full value, not its rounded text. A
 * current index of -1 means that the edit's text is the value. Selecting from code does not reach
 * NotifyCommand() by itself, so callers that want a report make that call too.
 */
#include "ui/gui/controls/value_combo.h"

#include "platform/gui/frames.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/resource_texts.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/controls/edit_commands.h"
#include "kit/format/number_format.h"
#include "kit/format/rounding.h"

namespace kv::ui {

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Item data is an unsigned integer, so a float is stored and looked up by its bit pattern: 0.0 and
// -0.0 count as different values.
std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

float FromBits(std::uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

constexpr int kSelChange = 1, kKillFocus = 4, kEditChange = 5, kSelEndOk = 9;

}  // namespace

std::string FloatFormat::Format(double value) const {
  if (useFormatter) {
    std::vector<char> buffer(size_t(std::abs(width)) + 300);
    FormatNumber(buffer.data(), value, width, digits);
    return Trim(buffer.data());
  }
  char buffer[128];
  // The format is the program's own (never outside text); numbers use the C locale.
  std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  return Trim(buffer);
}

// Limits the digits to 6 and keeps the sign: 9 becomes 6, -9 becomes -6. Zero, or a count smaller
// than minimumDigits, changes nothing.
void FloatFormat::AdjustDigits(int n) {
  if (!automaticPrecision || n == 0 || std::abs(n) < minimumDigits) return;
  digits = n > 0 ? std::min(n, 6) : std::max(n, -6);
}

// ---- CComboTool --------------------------------------------------------------------------

CComboTool::CComboTool(unsigned commandId, bool listOnly, int width, QWidget* parent)
    : commandId_(commandId), listOnly_(listOnly) {
  combo_ = new QComboBox(parent);
  combo_->setEditable(!listOnly);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setFixedWidth(width);
  combo_->installEventFilter(this);
  if (combo_->lineEdit()) {
    // Keys and focus go to the inner edit, so it needs the filter as well. textEdited fires for
    // typing, not for setEditText().
    combo_->lineEdit()->installEventFilter(this);
    connect(combo_->lineEdit(), &QLineEdit::textEdited, this, [this] { NotifyCommand(kEditChange); });
  }
  connect(combo_, QOverload<int>::of(&QComboBox::activated), this, [this] { NotifyCommand(kSelChange); });
}

CComboTool::~CComboTool() {
  if (combo_ && !combo_->parent()) delete combo_.data();
}

int CComboTool::AddItem(const std::string& text, std::uint32_t data) {
  bool first = combo_->count() == 0;
  combo_->addItem(kv::gui::ToQString(text), QVariant::fromValue(data));
  if (first && combo_->isEditable() && combo_->currentText().isEmpty()) combo_->setEditText(kv::gui::ToQString(text));
  if (first) combo_->setCurrentIndex(0);
  if (combo_->lineEdit()) combo_->lineEdit()->deselect();
  return combo_->count() - 1;
}

void CComboTool::SetItems(const std::vector<unsigned>& ids, const std::vector<std::uint32_t>& data) {
  combo_->clear();
  for (size_t i = 0; i < ids.size(); ++i) AddItem(kv::common::LoadResString(ids[i]), i < data.size() ? data[i] : 0);
}

// Wraps at the end: with 3 items, index 2 goes to 0, and so does -1. The qualified call bypasses
// an override, so a list-only float combo sends its command here without reporting a value to its
// observer.
void CComboTool::SelectNextItem() {
  int n = combo_->count();
  if (n == 0) return;
  const QSignalBlocker block(combo_);
  combo_->setCurrentIndex((combo_->currentIndex() + 1) % n);
  if (listOnly_) CComboTool::NotifyCommand(kSelChange);
}

void CComboTool::SaveSelection() { savedSelection_ = combo_->currentIndex(); }

void CComboTool::RestoreSelection() {
  if (savedSelection_ >= 0) {
    combo_->setCurrentIndex(savedSelection_);
    NotifyCommand(kSelChange);
  } else {
    if (combo_->lineEdit()) combo_->setEditText(combo_->lineEdit()->text());
    kv::gui::PostKickIdle(combo_);
  }
}

void CComboTool::BaseNotify(int code) {
  // A selection change without a current item falls back to the last index, or to the first item,
  // before the command goes out. lastIndex_ is taken after the sink has run, so a selection
  // changed by the sink is remembered.
  if (code == kSelChange && combo_->currentIndex() < 0 && combo_->count()) combo_->setCurrentIndex(lastIndex_ < 0 ? 0 : lastIndex_);
  if (code == kSelChange && commandSink && commandId_) commandSink(commandId_);
  if (code == kSelChange) lastIndex_ = combo_->currentIndex();
}

void CComboTool::NotifyCommand(int code) { BaseNotify(code); }

bool CComboTool::eventFilter(QObject* watched, QEvent* event) {
  // While the combo box is destroyed its children still report events, but it is no longer a
  // combo box then (qobject_cast of the half-destroyed parent fails), so it is not touched.
  if (qobject_cast<QComboBox*>(watched) == nullptr && qobject_cast<QComboBox*>(watched->parent()) == nullptr)
    return QObject::eventFilter(watched, event);
  if (combo_ && watched == combo_->lineEdit()) {
    if (event->type() == QEvent::Enter && !toolTipPending) {
      toolTipPending = true;
      OnUpdateToolTip();
    }
    if (event->type() == QEvent::FocusOut) NotifyCommand(kKillFocus);
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      auto mods = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
        NotifyCommand(kKillFocus);  // as if the focus went to the tool bar
        return true;
      }
      switch (key->key()) {
        // Alt with one of these keys opens the list. Otherwise the page keys move one item like
        // the arrows, without wrapping: with 5 items, Down at index 4 stays there, and from -1
        // both Up and Down go to 0. The change is reported even if the index did not move.
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Up: case Qt::Key_Down: {
          if (mods == Qt::AltModifier) {
            combo_->showPopup();
            return true;
          }
          int n = combo_->count();
          if (n == 0) return true;
          int i = combo_->currentIndex();
          int k = key->key();
          int next = k == Qt::Key_Home ? 0 : k == Qt::Key_End ? n - 1
                   : (k == Qt::Key_Up || k == Qt::Key_PageUp) ? std::max(0, i - 1) : std::min(n - 1, i + 1);
          combo_->setCurrentIndex(next);
          NotifyCommand(kSelChange);
          return true;
        }
        default: break;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

bool CComboTool::OnEditCommand(unsigned id) {
  QLineEdit* edit = combo_ ? combo_->lineEdit() : nullptr;
  return edit != nullptr && RunEditCommand(*edit, id);
}

bool CComboTool::OnUpdateEditCommand(kv::doc::CmdUI& ui) {
  QLineEdit* edit = combo_ ? combo_->lineEdit() : nullptr;
  return edit != nullptr && UpdateEditCommand(*edit, ui);
}

bool CComboTool::OnUpdateToolTip() {
  QLineEdit* edit = combo_ && !listOnly_ ? combo_->lineEdit() : nullptr;
  if (edit == nullptr) return false;
  edit->setToolTip(CommandToolTip(commandId_, toolTipPending));
  toolTipPending = false;
  return true;
}

// Storing and loading must keep the same order of fields. Loading reads the whole record into
// locals first, so one that breaks off throws before the combo is touched.
void SerializeComboRecord(kv::base::Archive& archive, QComboBox& combo) {
  if (archive.IsStoring()) {
    archive << std::int32_t(combo.width()) << !combo.isEditable();
    archive.WriteCount(std::uint64_t(combo.count()));
    for (int i = 0; i < combo.count(); ++i)
      archive << kv::gui::FromQString(combo.itemText(i)) << combo.itemData(i).value<std::uint32_t>();
    archive << std::int32_t(combo.currentIndex());
    return;
  }
  std::int32_t width = 0, index = -1;
  bool listOnly = false;
  archive >> width >> listOnly;
  // Each item takes at least its text's length byte and its data.
  const std::uint64_t count = archive.ReadCountWithin(1 + 4);
  std::vector<std::pair<std::string, std::uint32_t>> items;
  items.reserve(std::size_t(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string text;
    std::uint32_t data = 0;
    archive >> text >> data;
    items.emplace_back(std::move(text), data);
  }
  archive >> index;
  combo.clear();
  for (auto& [text, data] : items) combo.addItem(kv::gui::ToQString(text), QVariant::fromValue(data));
  if (width > 0) combo.setFixedWidth(width);
  combo.setCurrentIndex(index >= -1 && index < combo.count() ? index : -1);
}

// ---- CFloatingControl --------------------------------------------------------------------

CFloatingControl::CFloatingControl(unsigned commandId, FloatFormat f, int visible, bool listOnly, int width, QWidget* parent)
    : CComboTool(commandId, listOnly, width, parent), format(std::move(f)), visibleItems(visible) {
  combo_->setMaxVisibleItems(visibleItems);
}

std::string CFloatingControl::FormatFloat(float value) const { return format.Format(value); }

// Trailing text is ignored, so " +2.5 mm" gives 2.5; the plus is skipped by hand because
// from_chars rejects it. Text without a number gives -1, the same as a typed -1. A number beyond
// float range gives 0, since from_chars then leaves v alone.
float CFloatingControl::ParseValue(const std::string& text) {
  // "%g": a leading number; what follows it does not matter.
  std::string t = Trim(text);
  const char* b = t.data() + (!t.empty() && t[0] == '+');
  float v = 0;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
  if (p == b || (ec != std::errc() && ec != std::errc::result_out_of_range)) return -1;
  return v;
}

// Automatic precision follows the smallest gap between neighbours, so the order of the values
// matters. For 0, 0.05, 0.1 the gap is 0.05, its log10 about -1.3, e is -2 and digits becomes 2,
// provided minimumDigits is no larger. Equal neighbours give a gap of 0, which has no logarithm,
// and leave the digits as they were.
void CFloatingControl::SetValues(const std::vector<float>& values) {
  combo_->clear();
  if (values.empty()) return;
  if (format.automaticPrecision) {
    float m = FLT_MAX;
    float previous = FLT_MAX;
    for (float v : values) {
      m = std::min(m, std::fabs(v - previous));
      previous = v;
    }
    if (m > 0) {
      int e = int(std::floor(std::log10(m)));  // single precision, as the spacing is a float
      if (e < 0 && -e >= format.minimumDigits) format.digits = std::min(-e, 6);
    }
  }
  for (float v : values) AddItem(FormatFloat(v), Bits(v));
}

float CFloatingControl::GetValue() const {
  if (combo_->currentIndex() < 0) return ParseValue(kv::gui::FromQString(combo_->currentText()));
  return FromBits(combo_->currentData().toUInt());
}

// Without an item of exactly this value, an editable combo shows the formatted text and a
// list-only combo keeps its selection. Nothing is reported from here, so an observer can call it
// without starting a loop.
void CFloatingControl::SetValue(float value) {
  int found = combo_->findData(QVariant::fromValue(Bits(value)));
  if (found >= 0) {
    combo_->setCurrentIndex(found);
  } else if (combo_->isEditable()) {
    // The index goes first: changing it rewrites the edit, and GetValue() parses the text only
    // when no item is current.
    combo_->setCurrentIndex(-1);
    combo_->setEditText(kv::gui::ToQString(FormatFloat(value)));
  }
  // The tool bar's command states follow once the current work is done.
  if (combo_->parentWidget()) kv::gui::PostKickIdle(combo_->parentWidget());
}

void CFloatingControl::Serialize(kv::base::Archive& archive) {
  SerializeComboRecord(archive, *combo_);
  if (archive.IsStoring()) {
    archive << format.useFormatter << std::int32_t(format.width) << std::int32_t(format.digits) << format.format
            << format.automaticPrecision << std::int32_t(format.minimumDigits) << std::int32_t(visibleItems);
    return;
  }
  // Reset before reading, so a record that ends ahead of these two fields does not leave their old
  // values in place.
  format.automaticPrecision = false;
  format.minimumDigits = 0;
  try {
    std::int32_t width = 0, digits = 0, minimum = 0, visible = 0;
    archive >> format.useFormatter >> width;
    format.width = width;
    archive >> digits;
    format.digits = digits;
    archive >> format.format >> format.automaticPrecision >> minimum;
    format.minimumDigits = minimum;
    archive >> visible;
    visibleItems = visible;
    combo_->setMaxVisibleItems(std::max(1, visibleItems));
  } catch (const kv::base::ArchiveException&) {
    // An older or cut record: what was read stays.
  } catch (const kv::base::FileException&) {
  }
}

// Items already in the combo keep their texts; SetValues() has to run again for them to follow the
// new format.
void CFloatingControl::CopyFrom(const CFloatingControl& other) {
  format = other.format;
  visibleItems = other.visibleItems;
  combo_->setMaxVisibleItems(std::max(1, visibleItems));
}

void CFloatingControl::NotifyCommand(int code) {
  unsigned saved = commandId_;
  if (code == kEditChange || code == kSelEndOk) commandId_ = 0;  // typing issues no command
  CComboTool::NotifyCommand(code);
  commandId_ = saved;
  if (code == kSelChange || code == kSelEndOk) {
    valueObservable.Notify(GetValue());
  } else if (code == kKillFocus) {
    QString text = combo_->currentText();
    // Text equal to an item's is not reported. Other text is parsed, shown and reported: if an
    // item "2.5" holds 2.5, typing "2.50" selects it and reports 2.5. Empty text counts as 0.
    for (int i = 0; i < combo_->count(); ++i)
      if (combo_->itemText(i) == text) return;
    std::string t = Trim(kv::gui::FromQString(text));
    float value = t.empty() ? 0.0f : ParseValue(t);
    SetValue(value);
    valueObservable.Notify(value);
  }
}

// fmod keeps the sign, so 725 becomes 5 and -450 becomes -90. The combo already shows the raw
// value when this runs, so the corrected one is what stays.
void AngleNormalizer::Notify(float value) {
  double a = RoundToDigits(std::fmod(double(value), 360.0), 5);
  if (float(a) != value) combo_.SetValue(float(a));
}

}  // namespace kv::ui
