#pragma once
// The Values window of the harmonic postprocessor: a tree that mirrors the harmonic Values
// window's engine (local values at a picked or typed point, integrals over the view's contour,
// the results of the inductance and impedance wizards) and hands the user's double clicks,
// expansions and typed coordinates to it. The field view tells it about picked points, contour
// changes and the document's hints; what the window asks of the view goes through callbacks.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "platform/doc/command.h"
#include "post/acvaluesview/ac_values_chapters.h"

class QDialog;

namespace kv::post::gui {

class AcImpedanceWizardDialog;
class AcInductanceWizardDialog;
class HsFieldView;

/// Commands of the Values window (its context menu 180): the colour map, vectors and isolines
/// of the caret item's quantity, typing a point, and what the field view's commands do.
namespace AcValuesCommands {
inline constexpr kv::doc::CommandId kColourMap = 35560, kVectors = 35561, kIsolines = 35562, kEnterPoint = 35563,
                                    kSpare1 = 35564, kSpare2 = 35565, kSpare3 = 35566, kCopy = 57634;
inline constexpr unsigned kMenu = 180;
}  // namespace AcValuesCommands

/// The vector (0-4) of the field view that shows quantity number q of the kind or one of its
/// components; -1 for a quantity that is no vector's.
int AcVectorOfQuantity(int q, int kind);

class AcValuesWnd : public QWidget, public kv::doc::CommandTarget {
public:
  AcValuesWnd(DavuZaduzEddy::ShowDoc& doc, const DavuZaduzEddy::AcContour& contour, QWidget* parent = nullptr);
  ~AcValuesWnd() override;

  DavuZaduzEddy::AcValuesModel& Model() { return *model_; }
  QTreeWidget* Tree() const { return tree_; }
  QLabel* Message() const { return message_; }

  /// A point picked in the field view (document units).
  void ShowPointValues(double x, double y);
  /// A document hint, with its pass mark, or the view's contour hint.
  void OnDocumentUpdate(int hint);
  /// The view's contour changed: the integral chapter follows at once when it is built.
  void OnContourChanged();

  void Sync();
  /// Rebuilds the mirrored tree now (the shown colour map changed).
  void Refresh() {
    dirty_ = true;
    Sync();
  }
  QTreeWidgetItem* WidgetItemOf(const kv::post::valuesview::ValuesItem& item) const;
  kv::post::valuesview::ValuesItem* ItemOf(const QTreeWidgetItem* w) const;
  void Activate(kv::post::valuesview::ValuesItem& item);
  /// Opens the label editor of a coordinate item; false for other items.
  bool BeginLabelEdit(kv::post::valuesview::ValuesItem& item);
  QLineEdit* LabelEditor() const { return editor_; }
  /// Commits the label editor's text; false (the editor kept with the text) when refused.
  bool CommitLabel();
  /// Copies the caret item's text (and the texts below it) to the clipboard.
  void CopySelected();

  /// Values-point mode on, the local chapter built, and the label editor of the first
  /// coordinate (the radius with polar components) opened.
  void EnterPoint();
  /// The pane's first width: twelve tree indents, at most a third of the frame's width, at
  /// least two indents.
  int GetPreferredWidth(int frameWidth) const;
  /// The code (tree item data) of the caret item; -1 without one.
  int SelectedCode() const;
  /// Shows the Values menu for the item at a point of the tree (nothing without an item).
  void ShowContextMenu(QPoint treePoint);
  /// Own commands first, add-in commands (15000-19000, through the runner), then the field
  /// view's (view settings, legend, closing the pane).
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// Runs an add-in command for a view kind (installed by the program's add-in host); returns
  /// the previous runner.
  using AddinRunner = std::function<void(kv::doc::CommandId id, int viewKind)>;
  static AddinRunner SetAddinRunner(AddinRunner runner);
  /// The harmonic and stress windows' add-in commands (15000-19000): run through the installed
  /// runner for a results window; an update leaves the item as the menu made it. False for any
  /// other id.
  static bool RunAddinCommand(kv::doc::CommandId id, int code);
  static constexpr kv::doc::CommandId kFirstAddinCommand = 15000, kLastAddinCommand = 19000;
  static constexpr int kAddinViewKind = 3;

  /// Opens a wizard (its chapter code) at the page of an item (0: the first page).
  void OpenWizard(int chapterCode, int itemCode);
  AcImpedanceWizardDialog* Impedance() const;
  AcInductanceWizardDialog* Inductance() const;

  /// Asked of the field view: show a quantity code as colour map; switch point picking.
  std::function<void(int code)> showColourMap;
  std::function<void()> togglePointMode;
  /// The code the view's colour map shows (-1 when the colour map is off): its item is blue.
  std::function<int()> shownColourMap;
  /// Asked before the window acts on a hint or on the user's request, so that the contour it
  /// integrates over is the view's current one; true when the contour changed.
  std::function<bool()> syncContour;
  /// The field view of the window's frame (null when it has none).
  std::function<HsFieldView*()> fieldView;
  /// A typed point was taken (document units): the cursor goes there when the view shows it.
  std::function<void(double x, double y)> pointTyped;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void Rebuild();
  void AddWidgetItem(const kv::post::valuesview::ValuesItem& item, QTreeWidgetItem* parent);
  void OnExpandedByUser(QTreeWidgetItem* w, bool expand);
  void OnQuantityCommand(kv::doc::CommandId id);
  void OnUpdateQuantityCommand(kv::doc::CmdUI* ui);
  void OnCopy() { CopySelected(); }
  void OnEnterPoint() { EnterPoint(); }
  void OnUpdateAlways(kv::doc::CmdUI* ui) { ui->Enable(true); }

  DavuZaduzEddy::ShowDoc& doc_;
  const DavuZaduzEddy::AcContour& contour_;
  std::unique_ptr<DavuZaduzEddy::AcValuesModel> model_;
  QTreeWidget* tree_ = nullptr;
  QLabel* message_ = nullptr;
  QPointer<QLineEdit> editor_;
  QPointer<QDialog> wizard_;
  int editedId_ = 0;
  bool dirty_ = true, scheduled_ = false, rebuilding_ = false;
  std::map<const QTreeWidgetItem*, kv::post::valuesview::ValuesItem*> items_;
  std::map<const kv::post::valuesview::ValuesItem*, QTreeWidgetItem*> widgets_;
};

/// An item's one-line text: "name  symbol = value unit".
QString AcValuesItemText(const kv::post::valuesview::ValuesItem& item);

}  // namespace kv::post::gui
