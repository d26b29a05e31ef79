#pragma once
// The property grid: a two-column tree ("Property", "Value", header hidden) over the Qt-free
// item model, with in-place editors (line edit, list or editable list, file name with a browse
// button), keyboard stepping through options, and the hooks a pane overrides.

#include <QTreeWidget>
#include <QColor>
#include <QPointer>
#include <functional>

#include "platform/props/property_model.h"

class QLineEdit;
class QComboBox;

namespace kv::gui {

class PropertyGridCtrl : public QTreeWidget, public kv::props::PropertyModelListener {
public:
  explicit PropertyGridCtrl(QWidget* parent = nullptr);
  ~PropertyGridCtrl() override;

  kv::props::PropertyModel& Model() { return model_; }
  /// Adds a top-level item or group.
  kv::props::PropertyItem* AddProperty(std::unique_ptr<kv::props::PropertyItem> item) { return model_.AddProperty(std::move(item)); }
  void RemoveAll();
  void ExpandAll(bool on = true) { model_.ExpandAll(on); }
  kv::props::PropertyItem* FindItemByData(std::uint32_t data) const { return model_.FindItemByData(data); }
  kv::props::PropertyItem* GetCurSel() const { return current_; }
  /// notify false: no OnChangeSelection.
  void SetCurSel(kv::props::PropertyItem* item, bool notify = true);
  /// Starts the in-place edit of the current item; the editor widget, or null.
  QWidget* EditItem(kv::props::PropertyItem* item);
  /// Ends the in-place edit; store: take the editor's text. False when the text was refused
  /// (the item keeps its value).
  bool EndEditItem(bool store = true);
  QWidget* InPlaceEditor() const { return editor_; }
  kv::props::PropertyItem* EditedItem() const { return edited_; }
  /// The row of an item (null when not shown).
  QTreeWidgetItem* RowOf(const kv::props::PropertyItem* item) const;
  kv::props::PropertyItem* ItemOfRow(const QTreeWidgetItem* row) const;
  void SuppressSelectionNotify(bool on) { suppress_ = on; }
  void SetHeaderTexts(const QString& name, const QString& value);

  /// The button square of an item with a button: at the right end of its row, as wide as the
  /// row is high less 3, one pixel below the row's top. Empty without a button or row.
  QRect ButtonRect(const kv::props::PropertyItem* item) const;
  /// Whether a point of the viewport lies in an item's button square.
  bool HitButtonSquare(const kv::props::PropertyItem* item, const QPoint& point) const;
  /// The item whose button square received the last left press while it was not the current
  /// item (the click that selects it); null otherwise.
  kv::props::PropertyItem* GetPressedButtonProperty() const { return pressedButton_; }
  void ClearPressedButtonProperty() { pressedButton_ = nullptr; }

  /// The description area under the list: the current item's name and description. On by
  /// default; `rows` text lines high.
  void EnableDescriptionArea(bool on = true);
  bool IsDescriptionArea() const { return descriptionOn_; }
  void SetDescriptionRows(int rows);
  /// The area in the grid's coordinates (empty when switched off).
  QRect DescriptionRect() const;
  /// Colours; an invalid colour means the palette's.
  void SetTextColor(const QColor& colour) { textColour_ = colour; }
  QColor TextColor() const { return textColour_; }
  void SetDescriptionColor(const QColor& colour) { descriptionColour_ = colour; }
  QColor DescriptionColor() const { return descriptionColour_; }
  /// Draws the current item's name (bold) and description, wrapped, in the description colour.
  virtual void OnDrawDescription(QPainter& painter, const QRect& rect);

  /// In-place tool tips: a truncated name or value shows its whole text. On by default.
  void EnableInPlaceToolTips(bool on = true) { toolTipsOn_ = on; }
  bool IsInPlaceToolTips() const { return toolTipsOn_; }
  /// The in-place tool tip text at a viewport point; empty where nothing is truncated.
  virtual QString InPlaceToolTipAt(const QPoint& point) const;
  /// Whether an item's shown name or value is wider than its cell.
  virtual bool IsNameTruncated(const kv::props::PropertyItem* item) const;
  bool IsValueTruncated(const kv::props::PropertyItem* item) const;
  /// The name text a tool tip shows.
  virtual QString PlainName(const kv::props::PropertyItem* item) const;

  /// Hooks: virtuals, and callbacks for owners that do not derive.
  virtual void OnPropertyChanged(kv::props::PropertyItem* item);
  virtual void OnChangeSelection(kv::props::PropertyItem* now, kv::props::PropertyItem* old);
  virtual void OnClickButton(kv::props::PropertyItem* item);
  std::function<void(kv::props::PropertyItem*)> propertyChanged, buttonClicked;
  std::function<void(kv::props::PropertyItem*, kv::props::PropertyItem*)> selectionChanged;

  void ModelReset() override;
  void ItemChanged(kv::props::PropertyItem* item) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Rebuild();
  void AddRows(QTreeWidgetItem* parent, kv::props::PropertyItem& item);
  void RowClicked(QTreeWidgetItem* row, int column);
  void Dismiss(QWidget* editor);
  /// Keys of a non-editable choice item while it is edited or selected.
  bool ChoiceKey(QKeyEvent* event);

  kv::props::PropertyModel model_;
  kv::props::PropertyItem* current_ = nullptr;
  kv::props::PropertyItem* edited_ = nullptr;
  QPointer<QWidget> editor_;
  bool suppress_ = false;
  bool rebuilding_ = false;
  kv::props::PropertyItem* pressedButton_ = nullptr;
  bool descriptionOn_ = true;
  int descriptionRows_ = 3;
  bool toolTipsOn_ = true;
  QColor textColour_, descriptionColour_;
  class DescriptionArea;
  DescriptionArea* description_ = nullptr;
  void LayoutDescription();
  class ButtonDelegate;
};

}  // namespace kv::gui
