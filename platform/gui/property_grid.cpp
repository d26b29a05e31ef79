/*
 * Shows a property model as a two-column tree and lets the user edit the values in place. The grid
 * is the model's listener: a reset rebuilds the rows, a change of one item refreshes its row, and
 * each row carries its item's address, which links the two sides. An edit runs from EditItem,
 * which lays an editor over the value cell, to EndEditItem, which hands the text to the item and
 * reports a change through OnPropertyChanged. The current, edited and pressed items are plain
 * pointers into the model, so Rebuild has to drop those whose items are gone. Two flags,
 * rebuilding_ and suppress_, keep changes made by the code itself from being taken for the user's.
 */
#include "platform/gui/property_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLineEdit>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QResizeEvent>
#include <functional>

#include "platform/gui/gui_application.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

using kv::props::PropertyItem;

/// Draws the value column as usual and, for items with a button, the button at its right end.
class PropertyGridCtrl::ButtonDelegate : public QStyledItemDelegate {
public:
  explicit ButtonDelegate(PropertyGridCtrl* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    PropertyItem* item = grid_->ItemOfRow(grid_->itemFromIndex(index));
    QRect square = grid_->ButtonRect(item);
    // ButtonRect is empty for a null item too, so the lines below can use item without a check of
    // their own.
    if (square.isEmpty()) return;
    QStyleOptionButton button;
    button.initFrom(grid_);
    button.rect = square;
    button.state = (item->IsEnabled() ? QStyle::State_Enabled : QStyle::State_None) | QStyle::State_Raised;
    grid_->style()->drawControl(QStyle::CE_PushButtonBevel, &button, painter, grid_);
    QStyleOption arrow;
    arrow.initFrom(grid_);
    // A row 20 px high has a square of 17 by 19, which leaves 11 by 13 for the arrow.
    arrow.rect = square.adjusted(3, 3, -3, -3);
    // initFrom took the enabled state from the grid, which says nothing about this item.
    if (!item->IsEnabled()) arrow.state &= ~QStyle::State_Enabled;
    grid_->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, grid_);
  }

private:
  PropertyGridCtrl* grid_;
};

/// The strip under the list that shows the current item's description.
class PropertyGridCtrl::DescriptionArea : public QWidget {
public:
  explicit DescriptionArea(PropertyGridCtrl* grid) : QWidget(grid), grid_(grid) { setObjectName(QStringLiteral("description")); }

protected:
  // The drawing goes to a virtual of the grid, so a derived grid can replace it; the rectangle is
  // in the strip's own coordinates and starts at 0, 0.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    grid_->OnDrawDescription(painter, rect());
  }

private:
  PropertyGridCtrl* grid_;
};

PropertyGridCtrl::PropertyGridCtrl(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(true);
  // The view does not take ownership of a delegate; the grid frees it as its parent.
  setItemDelegateForColumn(1, new ButtonDelegate(this));
  model_.SetListener(this);
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int column) { RowClicked(row, column); });
  // Follows the view's current row for clicks, keys and SetCurSel alike. The pending edit ends
  // while current_ still names the old item, so an OnPropertyChanged sent from here still sees the
  // old selection, and OnChangeSelection comes last.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
    // While the rows are rebuilt, current_ must keep its value, because Rebuild uses it to find
    // the row to select again.
    if (rebuilding_) return;
    PropertyItem* item = ItemOfRow(now);
    if (item == current_) return;
    PropertyItem* old = current_;
    if (edited_) EndEditItem(true);  // a pending edit is applied
    current_ = item;
    if (description_) description_->update();
    if (!suppress_) OnChangeSelection(item, old);
  });
  description_ = new DescriptionArea(this);
  // Must follow the creation of the strip, which LayoutDescription uses without a null check.
  LayoutDescription();
  // Expansion is written back to the item, from where AddRows restores it when the rows are made
  // anew.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* row) {
    if (!rebuilding_) if (PropertyItem* i = ItemOfRow(row)) i->Expand(true);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* row) {
    if (!rebuilding_) if (PropertyItem* i = ItemOfRow(row)) i->Expand(false);
  });
}

void PropertyGridCtrl::EnableDescriptionArea(bool on) {
  descriptionOn_ = on;
  LayoutDescription();
}

void PropertyGridCtrl::SetDescriptionRows(int rows) {
  // Zero or a negative count gives one line.
  descriptionRows_ = std::max(1, rows);
  LayoutDescription();
}

QRect PropertyGridCtrl::DescriptionRect() const {
  if (!descriptionOn_) return {};
  // Three rows of a 16 px font make 3 * 16 + 8 = 56 px.
  const int height = descriptionRows_ * fontMetrics().height() + 8;
  const QRect inside = contentsRect();
  // QRect::bottom() is the last row of pixels inside, hence the + 1: with 300 px from top 0 and a
  // strip of 56, the strip starts at 299 + 1 - 56 = 244 and ends at 299.
  return {inside.left(), inside.bottom() + 1 - height, inside.width(), height};
}

void PropertyGridCtrl::LayoutDescription() {
  QRect area = DescriptionRect();
  // Takes the strip's height from the viewport, so that rows are not laid out beneath it. When
  // switched off, the empty rectangle has height 0 and the margin goes away.
  setViewportMargins(0, 0, 0, area.height());
  description_->setVisible(descriptionOn_);
  if (descriptionOn_) {
    description_->setGeometry(area);
    description_->update();
  }
}

void PropertyGridCtrl::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The strip is a child of the grid, not of the viewport, and no layout moves it, so its place is
  // worked out again after each resize.
  if (description_) LayoutDescription();
}

void PropertyGridCtrl::OnDrawDescription(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(rect.topLeft(), rect.topRight());
  // Without a current item only the background and the top line are drawn.
  PropertyItem* item = current_;
  if (!item) return;
  const QColor colour = descriptionColour_.isValid() ? descriptionColour_ : palette().color(QPalette::WindowText);
  painter.setPen(colour);
  QRect text = rect.adjusted(3, 3, -3, -3);
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  const QString name = PlainName(item);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
  // The description starts below the bold line. In a strip of 56 px with 16 px lines the name
  // starts at 3 and the description at 19, which leaves room for two lines; further text is
  // clipped.
  text.setTop(text.top() + QFontMetrics(bold).height());
  painter.setFont(font());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ToQString(item->Description()));
}

QString PropertyGridCtrl::PlainName(const PropertyItem* item) const { return item ? ToQString(item->Name()) : QString(); }

// Compares the width of the row's text with the cell less 6 px: in a cell of 100 px a text of 94
// fits and one of 95 counts as truncated. A row inside a collapsed parent has no valid cell and
// gives false.
bool PropertyGridCtrl::IsNameTruncated(const PropertyItem* item) const {
  QTreeWidgetItem* row = RowOf(item);
  if (!row) return false;
  QRect cell = visualRect(indexFromItem(row, 0));
  // A group's name runs across both columns, so its room ends at the viewport's edge.
  if (row->isFirstColumnSpanned()) cell.setRight(viewport()->width() - 1);
  return cell.isValid() && fontMetrics().horizontalAdvance(row->text(0)) > cell.width() - 6;
}

bool PropertyGridCtrl::IsValueTruncated(const PropertyItem* item) const {
  QTreeWidgetItem* row = RowOf(item);
  // The edited item is left out because its editor covers the text.
  if (!row || row->isFirstColumnSpanned() || item == edited_) return false;
  QRect cell = visualRect(indexFromItem(row, 1));
  if (!cell.isValid()) return false;
  // The button hides part of the cell: 120 px with a button of 17 leave 97 for the text.
  int room = cell.width() - 6 - ButtonRect(item).width();
  return fontMetrics().horizontalAdvance(row->text(1)) > room;
}

QString PropertyGridCtrl::InPlaceToolTipAt(const QPoint& point) const {
  if (!toolTipsOn_) return {};
  QModelIndex index = indexAt(point);
  QTreeWidgetItem* row = itemFromIndex(index);
  PropertyItem* item = ItemOfRow(row);
  if (!item) return {};
  // In a spanned row the point may lie in the value column although the name is drawn there.
  if (index.column() == 0 || row->isFirstColumnSpanned()) return IsNameTruncated(item) ? PlainName(item) : QString();
  return IsValueTruncated(item) ? row->text(1) : QString();
}

bool PropertyGridCtrl::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      QString text = InPlaceToolTipAt(help->pos());
      if (text.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), text, viewport());
      // Handled here in full, so the base class does not go on to show a tip of its own.
      return true;
    }
    case QEvent::MouseMove: {
      // A shown tool tip follows the cursor while no button is held.
      auto* move = static_cast<QMouseEvent*>(event);
      // Only a tip already on show is moved; the first one waits for the ToolTip event above.
      if (move->buttons() == Qt::NoButton && QToolTip::isVisible()) {
        QString text = InPlaceToolTipAt(move->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(move->globalPos(), text, viewport());
      }
      // The move is only observed; the base class still gets it, as it does the mouse buttons
      // below.
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      QToolTip::hideText();
      break;
    default:
      break;
  }
  return QTreeWidget::viewportEvent(event);
}

// model_ is destroyed after this body, so it is detached first and can no longer call into a grid
// that is being taken apart.
PropertyGridCtrl::~PropertyGridCtrl() { model_.SetListener(nullptr); }

void PropertyGridCtrl::SetHeaderTexts(const QString& name, const QString& value) { setHeaderLabels({name, value}); }

void PropertyGridCtrl::RemoveAll() {
  // The edit is dropped while its item still exists, since EndEditItem reads the item's value to
  // restore the row. The pointers below are cleared before the model lets its items go.
  EndEditItem(false);
  current_ = nullptr;
  pressedButton_ = nullptr;
  model_.RemoveAll();
}

PropertyItem* PropertyGridCtrl::ItemOfRow(const QTreeWidgetItem* row) const {
  // AddRows stores the address as an integer in column 0; a row without one yields 0 and so null.
  // The row does not own the item.
  return row ? reinterpret_cast<PropertyItem*>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Searches depth first through the rows and compares addresses only. The item itself is never
// read, so a pointer to an item already gone just finds no row. The cost grows with the number of
// rows.
QTreeWidgetItem* PropertyGridCtrl::RowOf(const PropertyItem* item) const {
  if (!item) return nullptr;
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* row) -> QTreeWidgetItem* {
    if (ItemOfRow(row) == item) return row;
    for (int i = 0; i < row->childCount(); ++i)
      if (auto* r = find(row->child(i))) return r;
    return nullptr;
  };
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (auto* r = find(topLevelItem(i))) return r;
  return nullptr;
}

void PropertyGridCtrl::AddRows(QTreeWidgetItem* row, PropertyItem& item) {
  row->setText(0, ToQString(item.Name()));
  // A plain group has no value to show; a value list is a group whose combined text stands in the
  // value column.
  if (!item.IsGroup() || item.IsValueList()) row->setText(1, ToQString(item.ValueText()));
  row->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(&item)));
  row->setDisabled(!item.IsEnabled());
  // Spanning and expanding act through the view, so the row must already belong to the tree;
  // Rebuild and the recursion below both create it there before calling.
  if (item.IsGroup() && !item.IsValueList()) row->setFirstColumnSpanned(true);
  for (std::size_t i = 0; i < item.SubItemCount(); ++i) AddRows(new QTreeWidgetItem(row), *item.SubItem(i));
  row->setExpanded(item.IsExpanded());
}

void PropertyGridCtrl::Rebuild() {
  // Set before clear(), whose change of the current row would otherwise reset current_ and try to
  // store the pending edit.
  rebuilding_ = true;
  // The edit is dropped without EndEditItem, because edited_ may point to an item that no longer
  // exists.
  if (editor_) Dismiss(editor_);
  editor_ = nullptr;
  edited_ = nullptr;
  clear();
  for (std::size_t i = 0; i < model_.Count(); ++i) {
    auto* row = new QTreeWidgetItem(this);
    AddRows(row, *model_.Item(i));
  }
  // Items may be gone: keep the current one only when it is still in the model.
  bool present = false, pressedPresent = false;
  // Looks for the two remembered addresses among the live items without reading through the old
  // pointers.
  std::function<void(PropertyItem&)> walk = [&](PropertyItem& i) {
    if (&i == current_) present = true;
    if (&i == pressedButton_) pressedPresent = true;
    for (std::size_t k = 0; k < i.SubItemCount(); ++k) walk(*i.SubItem(k));
  };
  for (std::size_t i = 0; i < model_.Count(); ++i) walk(*model_.Item(i));
  // A vanished current item is forgotten silently: no OnChangeSelection is sent.
  if (!present) current_ = nullptr;
  if (!pressedPresent) pressedButton_ = nullptr;
  // Still under rebuilding_, so selecting the same item again is not reported.
  if (auto* row = RowOf(current_)) setCurrentItem(row);
  rebuilding_ = false;
  if (description_) description_->update();
}

void PropertyGridCtrl::ModelReset() { Rebuild(); }

// Refreshes the value text and the enabled state of one row; a new name or new sub-items show only
// after a rebuild.
void PropertyGridCtrl::ItemChanged(PropertyItem* item) {
  if (auto* row = RowOf(item)) {
    row->setText(1, ToQString(item->ValueText()));
    row->setDisabled(!item->IsEnabled());
  }
  if (item == current_ && description_) description_->update();
}

void PropertyGridCtrl::SetCurSel(PropertyItem* item, bool notify) {
  // notify decides for this call alone, whatever SuppressSelectionNotify set; the earlier setting
  // is put back at the end.
  bool was = suppress_;
  suppress_ = !notify;
  if (auto* row = RowOf(item)) {
    // Opens all the parents so that the row can be seen; itemExpanded records this in their items.
    for (auto* p = row->parent(); p; p = p->parent()) p->setExpanded(true);
    setCurrentItem(row);
  } else {
    setCurrentItem(nullptr);
    // If the view had no current row, the line above sends no signal, so current_ is cleared here
    // as well.
    current_ = nullptr;
  }
  suppress_ = was;
}

QWidget* PropertyGridCtrl::EditItem(PropertyItem* item) {
  if (!item || !item->IsEnabled() || (item->IsGroup() && !item->IsValueList())) return nullptr;
  // A second call for the same item keeps the editor and what has been typed in it.
  if (edited_ == item && editor_) return editor_;
  // Another item's edit is stored first. Its result is not looked at: a refused text brings the
  // old value back and the new edit goes ahead.
  EndEditItem(true);
  // The edited row is the current one, as after a click on it: otherwise the view makes it
  // current when the editor takes the focus, and that change would end the edit at once.
  if (item != current_ && RowOf(item)) SetCurSel(item);
  // Looked up only now, since ending an edit and changing the selection run hooks that may rebuild
  // the rows.
  QTreeWidgetItem* row = RowOf(item);
  if (!row) return nullptr;
  QWidget* editor = nullptr;
  QString text = ToQString(item->ValueText());
  // Two or more options give a list, and so does a single one when free text is allowed. A single
  // option without free text falls through to the file box or to a read-only line.
  if (item->Options().size() >= 2 || (!item->Options().empty() && item->AllowEdit())) {
    auto* combo = new QComboBox;
    combo->setEditable(item->AllowEdit());
    // Typed text is taken as typed: the list does not complete it ("1" would become "10").
    if (item->AllowEdit()) combo->setCompleter(nullptr);
    for (auto& o : item->Options()) combo->addItem(ToQString(o));
    // Must follow the loop, as adding the first option to an empty box selects it. Typed text need
    // not be in the list, so it is set as text and not by index.
    if (item->AllowEdit()) combo->setEditText(text);
    else combo->setCurrentIndex(combo->findText(text));
    // A choice from the list is taken at once.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this] { EndEditItem(true); });
    editor = combo;
  } else if (item->IsFileItem()) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(text);
    // EndEditItem finds the line inside the box by this name.
    edit->setObjectName(QStringLiteral("edit"));
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, [this, edit, item] {
      QString name = QFileDialog::getOpenFileName(this, {}, edit->text(), ConvertFilter(item->Filter()));
      // A cancelled dialog returns an empty name and leaves the text alone. A chosen file is only
      // put into the line; the item gets it when the edit ends.
      if (!name.isEmpty()) edit->setText(name);
    });
    // Keys go to the inner line, not to the box around it, so it needs the filter itself.
    edit->installEventFilter(this);
    editor = box;
  } else {
    auto* edit = new QLineEdit(text);
    edit->setReadOnly(!item->AllowEdit());
    edit->installEventFilter(this);
    editor = edit;
  }
  // Qt keeps one entry per filter object, so a line edit that already has this filter does not see
  // a key twice.
  editor->installEventFilter(this);
  edited_ = item;
  editor_ = editor;
  // The view now owns the editor and keeps it over the value cell.
  setItemWidget(row, 1, editor);
  editor->setFocus();
  if (auto* e = qobject_cast<QLineEdit*>(editor)) e->selectAll();
  return editor;
}

bool PropertyGridCtrl::EndEditItem(bool store) {
  // Nothing to end counts as success, so callers need not check first. editor_ becomes null by
  // itself when the widget is deleted.
  if (!edited_ || !editor_) {
    edited_ = nullptr;
    return true;
  }
  PropertyItem* item = edited_;
  QString text;
  if (auto* e = qobject_cast<QLineEdit*>(editor_)) text = e->text();
  else if (auto* c = qobject_cast<QComboBox*>(editor_)) text = c->currentText();
  else if (auto* e2 = editor_->findChild<QLineEdit*>(QStringLiteral("edit"))) text = e2->text();
  bool ok = true;
  bool changed = false;
  // Unchanged text is not sent to the item, so it can neither be refused nor reported as a change.
  if (store && FromQString(text) != item->ValueText()) {
    ok = item->SetValueFromText(FromQString(text));
    changed = ok;
  }
  // Read after the store: if that rebuilt the rows, Rebuild has already dismissed the editor and
  // this is null. Both members are cleared before the row and the hook are touched, so a nested
  // call finds no edit to end.
  QWidget* editor = editor_;
  edited_ = nullptr;
  editor_ = nullptr;
  if (auto* row = RowOf(item)) {
    removeItemWidget(row, 1);
    row->setText(1, ToQString(item->ValueText()));  // a refused text shows the kept value again
  }
  if (editor) Dismiss(editor);
  // Called when the edit is fully over; item is not used afterwards, so the hook may change the
  // model or start another edit.
  if (changed) OnPropertyChanged(item);
  if (!ok) QApplication::beep();
  return ok;
}

// An ended edit's editor goes from sight at once: its deletion waits for the event loop, which
// may be long (an edit ended by keys sent outside the loop waits for the next outer loop), and
// the view no longer moves it with its row, so it would stand over other rows until then.
void PropertyGridCtrl::Dismiss(QWidget* editor) {
  // The focus stays in the grid rather than passing on to whatever widget follows the editor.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && (focus == editor || editor->isAncestorOf(focus))) setFocus();
  editor->hide();
  editor->deleteLater();
}

void PropertyGridCtrl::RowClicked(QTreeWidgetItem* row, int column) {
  PropertyItem* item = ItemOfRow(row);
  if (!item) return;
  if (column == 1) EditItem(item);
}

void PropertyGridCtrl::OnPropertyChanged(PropertyItem* item) {
  if (propertyChanged) propertyChanged(item);
}
void PropertyGridCtrl::OnChangeSelection(PropertyItem* now, PropertyItem* old) {
  if (selectionChanged) selectionChanged(now, old);
}
void PropertyGridCtrl::OnClickButton(PropertyItem* item) {
  if (buttonClicked) buttonClicked(item);
}

// Handles keys for items with at least two options and no free text: Space and Down step forward,
// Up steps back, and a letter or digit picks an option. Alt+Down returns false and so reaches the
// box, which opens its list.
bool PropertyGridCtrl::ChoiceKey(QKeyEvent* event) {
  PropertyItem* item = edited_ ? edited_ : current_;
  if (!item || item->AllowEdit() || item->Options().size() < 2) return false;
  bool changed = false;
  if (event->key() == Qt::Key_Space) changed = item->StepOption(true);
  else if (event->key() == Qt::Key_Down && !(event->modifiers() & Qt::AltModifier)) changed = item->StepOption(true);
  else if (event->key() == Qt::Key_Up) changed = item->StepOption(false);
  else if (!event->text().isEmpty() && event->text()[0].isLetterOrNumber())
    changed = item->SelectOptionByLetter(event->text()[0].toLatin1());
  else return false;
  // The item already holds the new value. Setting the index by code does not emit activated, so
  // the edit stays open, and EndEditItem later finds equal text and reports nothing twice.
  if (auto* c = qobject_cast<QComboBox*>(editor_.data())) c->setCurrentIndex(c->findText(ToQString(item->ValueText())));
  if (changed) OnPropertyChanged(item);
  // The key is used up even when the value stayed the same; otherwise the box would act on it too.
  return true;
}

bool PropertyGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && editor_ && (watched == editor_ || editor_->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      EndEditItem(true);
      setFocus();
      // The key stops here, so it does not go on to the dismissed editor or to a dialog around the
      // grid.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      EndEditItem(false);
      setFocus();
      return true;
    }
    if (ChoiceKey(key)) return true;
  }
  return QTreeWidget::eventFilter(watched, event);
}

// In a viewport 300 px wide, a row 20 px high at top 40 has its button at 283, 41, 17 wide and 19
// high. Rows inside a collapsed parent have an empty rectangle and so no button.
QRect PropertyGridCtrl::ButtonRect(const PropertyItem* item) const {
  QTreeWidgetItem* row = item && item->HasButton() ? RowOf(item) : nullptr;
  if (!row) return {};
  QRect r = visualItemRect(row);
  if (r.isEmpty()) return {};
  int right = viewport()->width();
  int size = r.height() - 3;
  return {right - size, r.top() + 1, size, r.height() - 1};
}

bool PropertyGridCtrl::HitButtonSquare(const PropertyItem* item, const QPoint& point) const {
  QRect square = ButtonRect(item);
  return !square.isEmpty() && square.contains(point);
}

void PropertyGridCtrl::mousePressEvent(QMouseEvent* event) {
  PropertyItem* item = ItemOfRow(itemAt(event->pos()));
  // Worked out before the base class sees the press, because that makes the clicked row current
  // and ends a pending edit.
  const bool onButton = event->button() == Qt::LeftButton && item && item->IsEnabled() && HitButtonSquare(item, event->pos());
  const bool wasCurrent = item == current_;
  // The press that selects an item does not click its button; it is only remembered for
  // GetPressedButtonProperty.
  pressedButton_ = onButton && !wasCurrent ? item : nullptr;
  QTreeWidget::mousePressEvent(event);
  if (onButton && wasCurrent) {
    // The current item's button: its value is taken from the editor first; a refusal keeps it.
    if (!edited_ || EndEditItem(true)) OnClickButton(item);
    pressedButton_ = nullptr;
  }
}

void PropertyGridCtrl::keyPressEvent(QKeyEvent* event) {
  QToolTip::hideText();
  PropertyItem* item = current_;
  // Enter opens or closes a group; on other items it goes on to the view.
  if (item && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && item->IsGroup() && !edited_) {
    if (auto* row = RowOf(item)) row->setExpanded(!row->isExpanded());
    return;
  }
  if (item && event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) && item->IsEnabled()) {
    if (item->HasButton()) OnClickButton(item);
    else EditItem(item);
    return;
  }
  // A Tab that arrives here opens the editor. It is used up even on a plain group, where EditItem
  // returns null.
  if (item && event->key() == Qt::Key_Tab && item->IsEnabled()) {
    EditItem(item);
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace kv::gui
