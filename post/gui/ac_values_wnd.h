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

#include "post/acvaluesview/ac_values_chapters.h"

class QDialog;

namespace kv::post::gui {

class AcImpedanceWizardDialog;
class AcInductanceWizardDialog;

class AcValuesWnd : public QWidget {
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

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Rebuild();
  void AddWidgetItem(const kv::post::valuesview::ValuesItem& item, QTreeWidgetItem* parent);
  void OnExpandedByUser(QTreeWidgetItem* w, bool expand);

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
