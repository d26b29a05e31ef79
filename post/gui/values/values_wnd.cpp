/*
 * Shows computed field values as a tree beside a field picture, where the user can pick or type a
 * point, open integral quantities, copy rows and steer the picture. ValuesTreePane mirrors a
 * model: user actions change the model, changes it reports through onChanged mark the pane dirty,
 * and Sync rebuilds the rows, with items_ and widgets_ linking rows and model items. ValuesWnd
 * supplies the hooks that reach the frame's field view and may add a wizard chapter. Start has to
 * run before the model is used. Commands go to the pane's own map first, then to the add-in
 * runner, then to the field view.
 */
#include "post/gui/values/values_wnd.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/gfx/colours.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/values/wizard_dialogs.h"
#include "platform/gui/frames.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/resource_images.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

namespace {
/// A label's markup as plain Unicode text: Greek groups ({g...}) as Greek letters, powers
/// ({+...}) as superscript digits, indices and other groups as their letters.
std::string ShownText(const std::string& text) {
  // Written out as a table because the superscript code points are not consecutive: 1, 2 and 3 lie
  // apart from the rest.
  static const char* const superscripts[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                             "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string out;
  // Codes of the groups still open, innermost last. "m{+2}" pushes '+', turns 2 into its
  // superscript and pops at the brace, giving "m²".
  std::vector<char> codes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled brace is a literal one and opens no group, so this test has to precede the group
    // case, which would take the second brace as a code.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '{' && i + 1 < text.size()) {
      codes.push_back(text[++i]);
    } else if (c == '}') {
      // A closing brace without an open group is dropped and leaves the stack alone.
      if (!codes.empty()) codes.pop_back();
    } else if (c != '&') {
      // Greek holds through nested groups, so the whole stack is searched, while a power counts
      // only as the innermost group.
      const bool greek = std::find(codes.begin(), codes.end(), 'g') != codes.end();
      const bool power = !codes.empty() && codes.back() == '+';
      // Bytes from 0x80 up belong to multi-byte UTF-8 characters. They are copied one by one in
      // order, which keeps those characters whole.
      if (greek && static_cast<unsigned char>(c) < 0x80) out += kv::gfx::SymbolToUnicode(std::string(1, c));
      else if (power && c >= '0' && c <= '9') out += superscripts[c - '0'];
      else if (power && c == '-') out += "\u207b";
      else out += c;
    }
  }
  return out;
}

/// Image index of the Values window's strip (bitmap 192, 16 pixels an image); none outside it.
QIcon ItemIcon(int index) {
  // Loaded once, on the first call; a QPixmap needs the application object to exist by then.
  static const QPixmap strip = kv::gui::LoadBitmap(192);
  static std::map<int, QIcon> icons;
  // A strip 64 pixels wide holds images 0 to 3; index 4 or a negative one gives an empty icon,
  // which the click test in eventFilter relies on to skip the row.
  if (index < 0 || strip.isNull() || index >= strip.width() / 16) return {};
  auto it = icons.find(index);
  if (it == icons.end()) it = icons.emplace(index, QIcon(kv::gui::StripImage(strip, index, 16))).first;
  return it->second;
}

// Six significant digits: 0.123456789 reads 0.123457 and 1234567 reads 1.23457e+06. An item
// without a value gives an empty text, not a zero.
QString ValueText(const vv::ValuesItem& item) {
  if (!item.HasValue()) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", item.value);
  return QString::fromUtf8(text);
}
}  // namespace

// Gives callers outside this file the markup conversion, which is itself local to it.
std::string ValuesShownText(const std::string& text) { return ShownText(text); }

namespace {
// The one runner shared by SetValuesAddinRunner, RunResultsAddinCommand and the pane's OnCmdMsg.
// It is created at first use, so installing a runner does not depend on the order of static
// initialisation.
ValuesAddinRunner& AddinRunner() {
  static ValuesAddinRunner runner;
  return runner;
}

/// One row as the tree shows it: "name  symbol = value unit".
QString RowText(const vv::ValuesItem& item) {
  // A name "Energy" with symbol "W", value 0.5 and unit "J" becomes "Energy  W = 0.5 J". Without a
  // value the unit is left out as well, and without a name the two leading spaces are.
  const std::string name = ShownText(item.name), symbol = ShownText(item.symbol), unit = ShownText(item.unit);
  QString text = QString::fromStdString(name);
  if (!symbol.empty()) text += (text.isEmpty() ? QString() : QStringLiteral("  ")) + QString::fromStdString(symbol);
  if (item.HasValue()) {
    text += QStringLiteral(" = ") + ValueText(item);
    if (!unit.empty()) text += QStringLiteral(" ") + QString::fromStdString(unit);
  }
  return text;
}

/// One row for a spreadsheet: name; symbol; value; unit.
QString CsvText(const vv::ValuesItem& item) {
  // The three separators are written even when a field is empty, so columns stay aligned: an item
  // without a value reads "Energy;W;;J".
  return QString::fromStdString(ShownText(item.name)) + QLatin1Char(';') + QString::fromStdString(ShownText(item.symbol)) +
         QLatin1Char(';') + ValueText(item) + QLatin1Char(';') + QString::fromStdString(ShownText(item.unit));
}
}  // namespace

// Hands back the runner that was installed before, so that a caller can put it back later.
ValuesAddinRunner SetValuesAddinRunner(ValuesAddinRunner runner) {
  ValuesAddinRunner previous = std::move(AddinRunner());
  AddinRunner() = std::move(runner);
  return previous;
}

// False means that no runner is installed and nothing was run.
bool RunResultsAddinCommand(kv::doc::CommandId id, int viewKind) {
  const ValuesAddinRunner& run = AddinRunner();
  if (!run) return false;
  run(id, viewKind);
  return true;
}

// Builds the widgets only. Until Start has created the model, items_ is empty, so a context menu
// request finds no item and ends there.
ValuesTreePane::ValuesTreePane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("values-window"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("values-tree"));
  tree_->setColumnCount(1);
  tree_->setHeaderHidden(true);
  // The column grows with its longest row, so a narrow pane scrolls sideways and does not cut the
  // values off.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  // A double click is kept for Activate; opening the row as well would mix the two actions.
  tree_->setExpandsOnDoubleClick(false);
  // Several rows can be selected for copying (Shift for a range, Ctrl to add or take out one).
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowContextMenu(p); });
  layout->addWidget(tree_, 1);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("values-message"));
  message_->setWordWrap(true);
  layout->addWidget(message_);
}

// To be called once, since each call would connect the tree's signals again. The extra chapter
// joins before Initialise, and may be null when the document has none.
void ValuesTreePane::Start(std::unique_ptr<vv::LocalValueSource> local, std::unique_ptr<vv::IntegralSource> integral,
                           const std::function<std::unique_ptr<vv::ValuesChapter>(vv::ValuesTree&)>& extra) {
  // The sources are stored first because the model is built on the objects they point to.
  localSource_ = std::move(local);
  integralSource_ = std::move(integral);
  model_ = std::make_unique<vv::ValuesWindowModel>(*localSource_, *integralSource_);
  if (extra)
    if (std::unique_ptr<vv::ValuesChapter> chapter = extra(model_->Tree())) model_->AddChapter(std::move(chapter));
  // Set before Initialise, so that a change reported during it already marks the pane dirty. The
  // Sync that follows draws the first rows in any case, because items_ is still empty.
  model_->Tree().onChanged = [this] { ScheduleSync(); };
  model_->Initialise();
  Sync();

  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* w, int) {
    if (vv::ValuesItem* item = ItemOf(w)) Activate(*item);
  });
  // Key presses arrive at the tree itself but mouse events at its viewport, so both are watched.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, true); });
  QObject::connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, false); });
  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* w, QTreeWidgetItem*) {
    // Clearing the tree moves Qt's current row about; the model's caret must not follow, as
    // Rebuild reads it afterwards to restore the row.
    if (rebuilding_) return;
    if (vv::ValuesItem* item = ItemOf(w); item != nullptr && item != model_->Tree().Caret()) {
      model_->Tree().onChanged = nullptr;  // the caret alone changes nothing shown
      model_->Tree().SetCaret(item);
      model_->Tree().onChanged = [this] { ScheduleSync(); };
    }
  });
}

// The callback captures this pane. It is cut off first, so that a change reported while the model
// is being destroyed cannot reach members already gone.
ValuesTreePane::~ValuesTreePane() {
  if (model_ != nullptr) model_->Tree().onChanged = nullptr;
}

// Start is called here and not in the base constructor, because drawing the rows calls PictureOf,
// whose override works only once this class is under construction and frame_ is set.
ValuesWnd::ValuesWnd(FieldFrame& frame, QWidget* parent) : ValuesTreePane(parent), frame_(frame) {
  ResultsDocument* doc = frame.Results();
  if (FieldView* view = frame.MainView()) contour_ = view->ContourOf();
  // The window cannot exist without its frame's results document.
  Start(std::make_unique<vv::DocumentLocalSource>(*doc), std::make_unique<vv::DocumentIntegralSource>(*doc, contour_),
        [this, family = doc->Family()](vv::ValuesTree& tree) -> std::unique_ptr<vv::ValuesChapter> {
          std::unique_ptr<vv::WizardChapter> chapter;
          switch (vv::WizardIdForFamily(family)) {
            case vv::WizardIds::kCapacitance: chapter = std::make_unique<vv::CapacitanceChapter>(tree); break;
            case vv::WizardIds::kInductance: chapter = std::make_unique<vv::InductanceChapter>(tree); break;
            // Other families get no wizard chapter, and wizardChapter_ is left as it was;
            // OpenWizard does nothing while that pointer is null.
            default: return nullptr;
          }
          // A plain pointer taken before ownership passes to the model. It stays usable as long as
          // the model keeps the chapter.
          wizardChapter_ = chapter.get();
          wizardChapter_->openWizard = [this](int, int start) { OpenWizard(start); };
          return chapter;
        });
}

ValuesWnd::~ValuesWnd() {
  // The wizard works on the chapter, which goes before the child widgets would.
  delete wizard_.data();
}

// Serves three watched objects: the viewport for clicks on images, the label editor for Return,
// and the tree for Copy and Return. Returning true keeps the event from the widget it was meant
// for.
bool ValuesTreePane::eventFilter(QObject* watched, QEvent* event) {
  // A click on an integral quantity's image opens or closes it.
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonRelease && model_ != nullptr) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* w = tree_->itemAt(mouse->pos());
    vv::ValuesItem* item = ItemOf(w);
    // A non-null item implies a non-null row, so the icon may be asked for after that test only.
    if (mouse->button() == Qt::LeftButton && item != nullptr && !w->icon(0).isNull()) {
      const QRect row = tree_->visualItemRect(w);
      // An icon size that was never set is invalid in Qt, hence the fallback of 16. With the row
      // starting at x = 20, clicks from 20 to 39 count as on the image, four pixels of margin
      // included.
      const int iconWidth = tree_->iconSize().isValid() ? tree_->iconSize().width() : 16;
      if (mouse->pos().x() >= row.left() && mouse->pos().x() < row.left() + iconWidth + 4 && model_->ClickIcon(*item)) {
        dirty_ = true;
        ScheduleSync();
        return true;
      }
    }
  }
  // Return on an item does what a double click does (the tree's own activation signal comes
  // with a double click as well, so it cannot tell them apart).
  if (watched == editor_ && editor_ != nullptr && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Committed from the event loop: the commit rebuilds the tree, which deletes the editor.
      QTimer::singleShot(0, this, [this] { CommitLabel(); });
      return true;
    }
  }
  // Taken before the tree view's own Copy handling, which would put only the current cell's text
  // on the clipboard.
  if (watched == tree_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelected();
    return true;
  }
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The label editor's Return comes up here too: it was the editor's.
      if (editor_ != nullptr) return true;
      if (vv::ValuesItem* item = ItemOf(tree_->currentItem())) Activate(*item);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Any change the model reports here sets dirty_, and the direct Sync shows it at once. The pass
// queued by ScheduleSync then finds dirty_ clear and does nothing.
void ValuesTreePane::OnPick(float x, float y) {
  message_->clear();
  model_->Local().EvaluatePoint(x, y);
  model_->Local().ExpandRoot(true);
  Sync();
}

// The contour is stored before the model is told of the change. A wizard opened later is given
// this same member.
void ValuesTreePane::OnContourChanged(const values::Contour& contour) {
  contour_ = contour;
  model_->OnUpdate(vv::Hints::kContour, 0);
  Sync();
}

void ValuesTreePane::OnDocumentUpdate(int code, int flags, const values::Contour& contour) {
  if (code == vv::Hints::kContour) return;  // the view reports its contour itself
  contour_ = contour;                          // a length unit scales it
  model_->OnUpdate(code, flags);
  Sync();
}

// Several changes within one event lead to a single rebuild: the first starts the timer, the
// others only set dirty_. The timer is tied to this pane and does not fire once the pane is gone.
void ValuesTreePane::ScheduleSync() {
  dirty_ = true;
  if (scheduled_) return;
  scheduled_ = true;
  // Rebuilding inside a tree signal would delete the item being signalled.
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    Sync();
  });
}

void ValuesTreePane::Sync() {
  // An empty items_ means that nothing has been drawn yet, so the first call rebuilds even when no
  // change was reported.
  if (!dirty_ && !items_.empty()) return;
  dirty_ = false;
  Rebuild();
}

// Replaces the whole tree and then restores the caret row and the scroll position. It deletes the
// row items, so it must not run inside one of the tree's own signals; such handlers go through
// ScheduleSync.
void ValuesTreePane::Rebuild() {
  rebuilding_ = true;
  // Blocked signals keep the caret and expansion handlers quiet while rows are torn down and made
  // again; rebuilding_ guards the same handlers.
  const QSignalBlocker block(tree_);
  const int scroll = tree_->verticalScrollBar() ? tree_->verticalScrollBar()->value() : 0;
  // An open editor sits on the current row, where BeginLabelEdit put it. Dropping the pointer here
  // keeps eventFilter and CommitLabel from using a deleted widget.
  if (editor_ != nullptr) {
    tree_->removeItemWidget(tree_->currentItem(), 0);
    editor_ = nullptr;
  }
  tree_->clear();
  // Both maps are keyed by pointers from the last build, and the old rows are gone by now.
  items_.clear();
  widgets_.clear();
  for (const vv::ValuesItem* top : model_->Tree().TopLevel()) AddWidgetItem(*top, nullptr);
  if (const vv::ValuesItem* caret = model_->Tree().Caret())
    if (QTreeWidgetItem* w = WidgetItemOf(*caret)) tree_->setCurrentItem(w);
  // Comes after the caret is set, because making a row current can scroll the tree to it.
  if (tree_->verticalScrollBar()) tree_->verticalScrollBar()->setValue(scroll);
  rebuilding_ = false;
}

// Adds one row and then, by recursion, its children, so rows appear in model order. A null parent
// makes a top-level row.
void ValuesTreePane::AddWidgetItem(const vv::ValuesItem& item, QTreeWidgetItem* parent) {
  auto* w = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  // One column, "name symbol = value unit", so that a narrow pane shows the values.
  w->setText(0, RowText(item));
  // An expanded item shows its selected image (an open heading), a closed one its image.
  w->setIcon(0, ItemIcon(vv::ValuesWindowModel::ShownImage(item)));
  // The quantity the colour map shows is drawn in blue.
  if (vv::PictureState picture; model_->Local().Holds(item) && PictureOf(picture) && picture.colourMap &&
                                picture.colourQuantity == item.id &&
                                vv::IsLocalQuantityId(item.id, IsStress()))
    w->setForeground(0, QBrush(QColor(0, 0, 255)));
  if (!item.comment.empty()) w->setToolTip(0, QString::fromStdString(item.comment));
  if (item.bold) {
    QFont f = w->font(0);
    f.setBold(true);
    w->setFont(0, f);
  }
  // Closed integral quantities show an arrow so that the user can open them.
  if (item.children.empty() && dynamic_cast<const vv::QuantitySubtree*>(&item) != nullptr)
    w->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // The tree hands its items out as const, but ItemOf's callers expand and activate them. The maps
  // do not own the items.
  auto* mutableItem = const_cast<vv::ValuesItem*>(&item);
  items_[w] = mutableItem;
  widgets_[&item] = w;
  for (const vv::ValuesItem* child : item.children) AddWidgetItem(*child, w);
  // Restores the model's state. Since Rebuild blocks signals, this does not come back as a user's
  // click in OnExpandedByUser.
  w->setExpanded(item.expanded);
}

QTreeWidgetItem* ValuesTreePane::WidgetItemOf(const vv::ValuesItem& item) const {
  const auto it = widgets_.find(&item);
  return it == widgets_.end() ? nullptr : it->second;
}

vv::ValuesItem* ValuesTreePane::ItemOf(const QTreeWidgetItem* widgetItem) const {
  const auto it = items_.find(widgetItem);
  return it == items_.end() ? nullptr : it->second;
}

// Qt has already opened or closed the row when this runs. The model is brought into line with it,
// or, if it refuses, a rebuild puts the row back.
void ValuesTreePane::OnExpandedByUser(QTreeWidgetItem* widgetItem, bool expand) {
  if (rebuilding_) return;
  vv::ValuesItem* item = ItemOf(widgetItem);
  if (item == nullptr) return;
  // The model already agrees, so there is nothing to pass on; going further could toggle an
  // integral quantity the wrong way.
  if (item->expanded == expand) return;
  if (!model_->AllowExpand(*item, expand)) {
    dirty_ = true;
    ScheduleSync();
    return;
  }
  // The cases run from special to general: an integral quantity, the integral root, another
  // chapter's root, then a plain item whose flag is simply set.
  if (model_->ClickIcon(*item)) {
    // An integral quantity: opened (computed when not cached) or closed.
  } else if (item == model_->Integral().Root()) {
    model_->ActivateItem(*item, false);
  } else if (item->chapter != nullptr && item == item->chapter->Root()) {
    item->chapter->ExpandRoot(expand);
  } else {
    item->expanded = expand;
  }
  dirty_ = true;
  ScheduleSync();
}

// Shared by double click and Return. Items of the local chapter are sorted out by their activation
// kind; the rest go to the model.
void ValuesTreePane::Activate(vv::ValuesItem& item) {
  message_->clear();
  if (model_->Local().Holds(item)) {
    switch (model_->Local().ActivationOf(item)) {
      case vv::LocalValuesChapter::Activation::TogglePointPicking: TogglePointPicking(); return;
      case vv::LocalValuesChapter::Activation::EditLabel: BeginLabelEdit(item); return;
      case vv::LocalValuesChapter::Activation::ShowColourMap:
        ShowColourMap(item.id);
        dirty_ = true;  // the shown quantity's row turns blue
        Sync();
        return;
      case vv::LocalValuesChapter::Activation::None: return;
    }
  }
  model_->ActivateItem(item, false);
  Sync();
}

int ValuesTreePane::GetInitialPaneWidth(int frameWidth) const {
  const int indent = std::max(tree_->indentation(), 1);
  // A third of the frame, kept between 2 and 12 indentations. With an indentation of 20, a frame
  // of 600 gives 200, one of 900 gives 240 and one of 90 gives 40.
  return std::max(2 * indent, std::min(12 * indent, frameWidth / 3));
}

// The picture commands act on this id; -1 stands for no caret.
int ValuesTreePane::CaretId() const {
  const vv::ValuesItem* caret = model_->Tree().Caret();
  return caret != nullptr ? caret->id : -1;
}

void ValuesTreePane::ShowContextMenu(QPoint treePoint) {
  QTreeWidgetItem* w = tree_->itemAt(treePoint);
  vv::ValuesItem* item = ItemOf(w);
  if (item == nullptr) return;
  // The clicked row becomes the caret before the menu opens, because the commands in it look at
  // the caret and not at the mouse position.
  tree_->setCurrentItem(w);
  model_->Tree().onChanged = nullptr;  // the caret alone changes nothing shown
  model_->Tree().SetCaret(item);
  model_->Tree().onChanged = [this] { ScheduleSync(); };
  kv::gui::PopupMenu menu(IsStress() ? ValuesCommands::kStressMenu : ValuesCommands::kGeneralMenu, this, "Values");
  if (menu.Loaded()) menu.Track(tree_->viewport()->mapToGlobal(treePoint));
}

std::string ValuesTreePane::SelectedText(bool csv) const {
  QString text;
  // In tree order: the rows as they stand from top to bottom.
  std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* w) {
    if (w->isSelected())
      if (const vv::ValuesItem* item = ItemOf(w)) text += (csv ? CsvText(*item) : RowText(*item)) + QStringLiteral("\r\n");
    for (int i = 0; i < w->childCount(); ++i) walk(w->child(i));
  };
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) walk(tree_->topLevelItem(i));
  return text.toStdString();
}

void ValuesTreePane::CopySelected() {
  // The caret row when nothing is selected.
  if (tree_->selectedItems().isEmpty() && tree_->currentItem() != nullptr) tree_->currentItem()->setSelected(true);
  const std::string text = SelectedText(false);
  // Returning here leaves the clipboard as it was.
  if (text.empty()) return;
  auto* source = new kv::gui::DataSource;
  // The same rows are offered in two formats: readable lines as plain text, and
  // semicolon-separated fields for a program that asks for Csv.
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(text));
  source->CacheData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")), QByteArray::fromStdString(SelectedText(true)));
  kv::gui::DataSource::SetClipboard(source);
}

// Lets the user type a point: picking is switched on if it was off, the model names the item to
// edit, and the label editor opens on its row.
void ValuesTreePane::EnterPoint() {
  if (!PointPicking()) TogglePointPicking();
  vv::ValuesItem* item = model_->Local().StartPointEntry();
  dirty_ = true;
  // The item needs a row before an editor can be placed on it. Sync also clears dirty_, so a
  // rebuild already queued finds nothing to do and does not take the new editor away.
  Sync();
  if (item == nullptr) return;
  if (QTreeWidgetItem* w = WidgetItemOf(*item)) tree_->scrollToItem(w);
  BeginLabelEdit(*item);
}

// Reads the picture's state into a copy, changes the copy and writes it back through ApplyPicture.
// The early returns leave the picture untouched.
void ValuesTreePane::OnPictureCommand(kv::doc::CommandId id) {
  namespace C = ValuesCommands;
  vv::PictureState picture;
  if (!PictureOf(picture)) return;
  const int caret = CaretId();
  const bool stress = IsStress();
  switch (id) {
    case C::kColourMap:
      // The same test that enables the menu item is made again, so a command that arrives while
      // its item is disabled has no effect.
      if (!vv::UpdateShowColourMap(caret, stress, picture).enabled) return;
      vv::ShowColourMap(caret, stress, picture);
      break;
    case C::kVectors:
      if (!ShowsLayer(id) || !vv::UpdateShowVectors(caret, stress, picture).enabled) return;
      vv::ShowVectors(caret, stress, picture);
      break;
    case C::kIsolines:
      if (!ShowsLayer(id)) return;
      vv::ToggleIsolines(stress, picture);
      break;
    case C::kSecondLayer:
    case C::kThirdLayer:
      if (!ShowsLayer(id)) return;
      vv::ToggleStressLayer(id == C::kSecondLayer ? vv::StressLayers::kSecond : vv::StressLayers::kThird, picture);
      break;
    case C::kTensors:
      if (!ShowsLayer(id) || !vv::UpdateShowTensor(caret, picture).enabled) return;
      vv::ShowTensor(caret, picture);
      break;
    default: return;
  }
  ApplyPicture(picture);
  dirty_ = true;
  Sync();
}

void ValuesTreePane::OnUpdatePictureCommand(kv::doc::CmdUI* ui) {
  namespace C = ValuesCommands;
  vv::PictureState picture;
  const bool view = PictureOf(picture);
  const int caret = CaretId();
  const bool stress = IsStress();
  vv::CommandState state;
  switch (ui->Id()) {
    case C::kColourMap: state = vv::UpdateShowColourMap(caret, stress, picture); break;
    case C::kVectors: state = vv::UpdateShowVectors(caret, stress, picture); break;
    case C::kIsolines: state = vv::UpdateIsolines(caret, stress, picture); break;
    case C::kSecondLayer: state = vv::UpdateStressLayer(caret, vv::StressLayers::kSecond, picture); break;
    case C::kThirdLayer: state = vv::UpdateStressLayer(caret, vv::StressLayers::kThird, picture); break;
    case C::kTensors: state = vv::UpdateShowTensor(caret, picture); break;
    default: break;
  }
  // The colour map is let through by name, since ShowsLayer answers for the optional layers and
  // ValuesWnd's version does not list it.
  const bool layer = ui->Id() == C::kColourMap || ShowsLayer(ui->Id());
  ui->Enable(view && layer && state.enabled);
  ui->SetCheck(view && layer && state.checked ? 1 : 0);
}

const kv::doc::CommandMap& ValuesTreePane::GetCommandMap() const {
  namespace C = ValuesCommands;
  // Built once and shared by all panes. The two ranges take in whatever ids lie between their
  // ends; OnPictureCommand ignores one it does not know.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<ValuesTreePane>(kv::doc::CommandTarget::GetCommandMap())
          .OnRange(C::kColourMap, C::kIsolines, &ValuesTreePane::OnPictureCommand)
          .OnUpdateRange(C::kColourMap, C::kIsolines, &ValuesTreePane::OnUpdatePictureCommand)
          .OnRange(C::kSecondLayer, C::kTensors, &ValuesTreePane::OnPictureCommand)
          .OnUpdateRange(C::kSecondLayer, C::kTensors, &ValuesTreePane::OnUpdatePictureCommand)
          .On(C::kEnterPoint, &ValuesTreePane::OnEnterPoint)
          .OnUpdate(C::kEnterPoint, &ValuesTreePane::OnUpdateAlways)
          .On(C::kCopy, &ValuesTreePane::OnCopy)
          .OnUpdate(C::kCopy, &ValuesTreePane::OnUpdateAlways);
  return map;
}

// The pane's own map comes first, then the add-in range, then the view. True ends the routing,
// false lets the caller look further.
bool ValuesTreePane::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (DispatchFromMap(id, code, ui, extra)) return true;
  if (id >= ValuesCommands::kAddinFirst && id <= ValuesCommands::kAddinLast) {
    if (code == kv::doc::kUpdateCode) return false;  // the add-in host enables its own items
    // With no runner installed the command still counts as handled and is not passed to the view.
    if (const ValuesAddinRunner& run = AddinRunner()) run(id, ValuesCommands::kAddinViewKind);
    return true;
  }
  return ForwardToView(id, code, ui, extra);
}

// The mode is kept in the view alone; PointPicking reads it back from there, so the two cannot
// disagree.
void ValuesWnd::TogglePointPicking() {
  if (FieldView* view = frame_.MainView()) view->SetPickMode(!view->PickMode());
}

bool ValuesWnd::PointPicking() const {
  const FieldView* view = frame_.MainView();
  return view != nullptr && view->PickMode();
}

// Fills only the fields that this window's picture has. Without a view it returns false and leaves
// p untouched, which callers must check.
bool ValuesWnd::PictureOf(vv::PictureState& p) const {
  const FieldView* view = frame_.MainView();
  if (view == nullptr) return false;
  const values::PictureSettings& s = view->Settings();
  p.colourMap = s.displayFlags & picture::Layers::kColourMap;
  p.colourQuantity = s.colourQuantity;
  p.vectors = s.displayFlags & picture::Layers::kVectors;
  p.vectorKind = s.vectorKind;
  p.isolines = s.displayFlags & picture::Layers::kIsolines;
  return true;
}

bool ValuesWnd::ShowsLayer(kv::doc::CommandId id) const {
  return id == ValuesCommands::kVectors || id == ValuesCommands::kIsolines;
}

// The reverse of PictureOf. It starts from the view's present settings, so display bits and fields
// that PictureState does not carry keep their values.
void ValuesWnd::ApplyPicture(const vv::PictureState& p) {
  FieldView* view = frame_.MainView();
  if (view == nullptr) return;
  values::PictureSettings s = view->Settings();
  auto flag = [&](unsigned bit, bool on) { s.displayFlags = on ? (s.displayFlags | bit) : (s.displayFlags & ~bit); };
  flag(picture::Layers::kColourMap, p.colourMap);
  flag(picture::Layers::kVectors, p.vectors);
  flag(picture::Layers::kIsolines, p.isolines);
  s.colourQuantity = p.colourQuantity;
  s.vectorKind = p.vectorKind;
  view->ApplyViewSettings(s);
  // The defaults are recomputed before the redraw, so that the picture is drawn with those that
  // fit the new settings.
  view->RecomputeDefaults(true);
  view->RedrawNow();
  frame_.PictureChanged();
}

// For an update request, true means that the enabled state has been decided here, even when ui is
// null.
bool ValuesWnd::ForwardToView(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  namespace C = ValuesCommands;
  FieldView* view = frame_.MainView();
  if (view == nullptr) return false;
  switch (id) {
    case C::kTimePlot:
    case C::kTimeTable:
      if (code == kv::doc::kUpdateCode) {
        if (ui != nullptr) ui->Enable(frame_.Results() != nullptr && frame_.Results()->HasTimeLayers());
        return true;
      }
      OnTimeCommand(id);
      return true;
    case C::kClose:
      if (code == kv::doc::kUpdateCode) {
        if (ui != nullptr) ui->Enable(true);
        return true;
      }
      // Posted: the pane still exists when the command returns.
      QTimer::singleShot(0, &frame_, [frame = QPointer<FieldFrame>(&frame_)] {
        if (frame) frame->CloseSidePane(0);
      });
      return true;
    case C::kViewSettings:
    case C::kLegend:
    case C::kLegendClose: return view->OnCmdMsg(id, code, ui, extra);
    default: return false;
  }
}

void ValuesWnd::OnTimeCommand(kv::doc::CommandId id) {
  ResultsDocument* doc = frame_.Results();
  FieldView* view = frame_.MainView();
  if (doc == nullptr || view == nullptr || !doc->HasTimeLayers()) return;
  const vv::ValuesItem* caret = Model().Tree().Caret();
  // Number of the caret's chapter for the request functions: -1 without a caret, 0 local, 1
  // integral, 2 any other, such as a wizard's.
  const int chapter = caret == nullptr ? -1 : Model().Local().Holds(*caret) ? 0 : Model().Integral().Holds(*caret) ? 1 : 2;
  const int caretId = caret != nullptr ? caret->id : -1;
  // The local chapter's point in length units.
  const double unitsPerMetre = 1 / LengthUnitFactor(doc->LengthUnit());
  const float x = static_cast<float>(Model().Local().X() * unitsPerMetre), y = static_cast<float>(Model().Local().Y() * unitsPerMetre);
  if (id == ValuesCommands::kTimePlot) {
    const values::PictureSettings& s = view->Settings();
    // The quantity the colour map shows, or 0 when the map is off or has no quantity.
    const int shown = (s.displayFlags & picture::Layers::kColourMap) && s.colourQuantity >= 0 ? s.colourQuantity : 0;
    const vv::TimePlotRequest r = vv::TimePlotFor(chapter, caretId, shown);
    OpenTimePlot(*doc, r.mode, r.atLocalPoint ? x : 0, r.atLocalPoint ? y : 0, r.quantity, view);
  } else {
    const vv::TimeTableRequest r = vv::TimeTableFor(chapter, caretId, view->ContourOf().BranchCount() > 0);
    OpenTimeTable(*doc, r.contourTable ? tables::TimeTable::kContour : tables::TimeTable::kPoint, r.atLocalPoint ? x : 0,
                  r.atLocalPoint ? y : 0, r.quantity, view);
  }
}

// Switches the map on and never off, so asking for the quantity already shown changes nothing in
// the settings. Activate recolours the rows afterwards.
void ValuesWnd::ShowColourMap(int quantity) {
  FieldView* view = frame_.MainView();
  if (view == nullptr) return;
  values::PictureSettings s = view->Settings();
  s.colourQuantity = quantity;
  s.displayFlags |= picture::Layers::kColourMap;
  view->ApplyViewSettings(s);
  view->RecomputeDefaults(true);
  view->RedrawNow();
  frame_.PictureChanged();
}

// Keeps to one wizard at a time: a visible one is raised and the new start item is not used.
void ValuesWnd::OpenWizard(int startItem) {
  // A finished or cancelled wizard may still wait for its deletion.
  if (wizard_ != nullptr && !wizard_->isVisible()) delete wizard_.data();
  if (wizard_ != nullptr || wizardChapter_ == nullptr) {
    if (wizard_ != nullptr) wizard_->raise();
    return;
  }
  QDialog* dialog = nullptr;
  // The constructor creates just two kinds of wizard chapter, so one that is not an inductance
  // chapter may be cast statically to the other.
  if (auto* inductance = dynamic_cast<vv::InductanceChapter*>(wizardChapter_))
    dialog = new InductanceWizardDialog(*frame_.Results(), contour_, inductance, startItem, this);
  else
    dialog = new CapacitanceWizardDialog(*frame_.Results(), contour_,
                                         static_cast<vv::CapacitanceChapter*>(wizardChapter_), startItem, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  wizard_ = dialog;
  dialog->show();
}

// Puts a line editor over the item's row. It returns false when the model offers no text for the
// item or the item has no row.
bool ValuesTreePane::BeginLabelEdit(vv::ValuesItem& item) {
  Sync();
  const std::optional<std::string> text = model_->Local().BeginLabelEdit(item);
  QTreeWidgetItem* w = WidgetItemOf(item);
  if (!text || w == nullptr) return false;
  // The id is kept, not a pointer; CommitLabel runs later from the event loop and looks the item
  // up afresh.
  editedId_ = item.id;
  // Made current before the editor is set, because Rebuild removes the editor from the current
  // row.
  tree_->setCurrentItem(w);
  auto* editor = new QLineEdit(QString::fromStdString(*text));
  editor->setObjectName(QStringLiteral("values-label-editor"));
  tree_->setItemWidget(w, 0, editor);
  editor_ = editor;
  editor->installEventFilter(this);
  editor->setFocus();
  editor->selectAll();
  return true;
}

void ValuesTreePane::CommitLabel() {
  // Return pressed twice can queue two commits; the first successful one clears editor_, and the
  // second ends here.
  if (editor_ == nullptr) return;
  vv::ValuesItem* item = model_->Local().FindItem(editedId_);
  if (item == nullptr) return;
  const std::string text = editor_->text().toStdString();
  if (!model_->Local().EndLabelEdit(*item, text)) {
    // The editor stays open with the typed text.
    message_->setText(QString::fromStdString(vv::StringOfId(35051)));
    editor_->selectAll();
    return;
  }
  message_->clear();
  // The tree is rebuilt (the item may be gone if the point has no value): the editor goes with it.
  editor_ = nullptr;
  dirty_ = true;
  Sync();
  const double unitsPerMetre = localSource_->UnitsPerMetre();
  // The model's coordinates are in metres; PointTyped expects them in the document's length unit.
  PointTyped(model_->Local().X() * unitsPerMetre, model_->Local().Y() * unitsPerMetre);
}

void ValuesWnd::PointTyped(double x, double y) {
  // The cursor goes onto a typed point that the active field view shows.
  FieldView* view = frame_.MainView();
  if (view == nullptr || frame_.GetActiveView() != view) return;
  const kv::ui::ModelRect r = view->GetVisibleRect();
  // Points on the edge still count as visible. The bottom is the smaller value, as y grows upwards
  // in the model.
  if (x < r.left || x > r.right || y < r.bottom || y > r.top) return;
  const kv::gfx::Point l = view->ModelToLogical({static_cast<float>(x), static_cast<float>(y)});
  // Logical y counts from the bottom and widget y from the top: in a view 400 high, 0 becomes 399
  // and 100 becomes 299.
  QCursor::setPos(view->viewport()->mapToGlobal(QPoint(l.x, view->ClientSize().height() - 1 - l.y)));
}

}  // namespace kv::post::gui
