#pragma once
// The Values window of the field frame: a tree that mirrors the Values window's engine (local
// values at a picked or typed point, integral values along the field view's contour) and
// forwards the user's clicks, expansions and typed labels to it.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "post/gui/wizard_dialogs.h"
#include "post/values/contour.h"
#include "post/valuesview/document_sources.h"
#include "post/valuesview/integral_chapter.h"
#include "post/valuesview/values_window.h"
#include "post/valuesview/wizards.h"

namespace kv::post::gui {

class FieldFrame;

/// An item text's markup as plain Unicode text (Greek letters, superscript powers).
std::string ValuesShownText(const std::string& text);

/// The tree of a Values window over its engine: mirrors the engine's items, hands clicks,
/// expansions and typed labels to it, and keeps the view's contour for the integral chapter.
/// The general and the stress windows make their sources and handle what an activated item
/// asks of their views.
class ValuesTreePane : public QWidget {
public:
  ~ValuesTreePane() override;

  valuesview::ValuesWindowModel& Model() { return *model_; }
  QTreeWidget* Tree() const { return tree_; }
  /// The line under the tree that says why a typed point was refused.
  QLabel* Message() const { return message_; }
  const values::Contour& ContourOf() const { return contour_; }

  /// A point picked in the field view (length units).
  void OnPick(float x, float y);
  /// The view's contour changed: the integral chapter follows it.
  void OnContourChanged(const values::Contour& contour);
  /// A document hint (code and pass flags) as the field view receives it.
  void OnDocumentUpdate(int code, int flags, const values::Contour& contour);

  /// Mirrors the engine's tree now (it is otherwise mirrored from the event loop).
  void Sync();
  QTreeWidgetItem* WidgetItemOf(const valuesview::ValuesItem& item) const;
  valuesview::ValuesItem* ItemOf(const QTreeWidgetItem* widgetItem) const;
  valuesview::ValuesItem* FindItem(int id) { return model_->FindItemById(id); }

  /// Double click or Return on an item.
  virtual void Activate(valuesview::ValuesItem& item);
  /// Opens the label editor on a coordinate item; false for items whose labels are not edited.
  bool BeginLabelEdit(valuesview::ValuesItem& item);
  QLineEdit* LabelEditor() const { return editor_; }

protected:
  explicit ValuesTreePane(QWidget* parent);
  /// Takes the sources (which may refer to ContourOf) and a further chapter, and shows the tree.
  void Start(std::unique_ptr<valuesview::LocalValueSource> local, std::unique_ptr<valuesview::IntegralSource> integral,
             const std::function<std::unique_ptr<valuesview::ValuesChapter>(valuesview::ValuesTree&)>& extra = {});
  /// What a local item's activation asks of the view: picking on or off, or its colour map.
  virtual void TogglePointPicking() {}
  virtual void ShowColourMap(int /*quantity*/) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  values::Contour contour_;

private:
  void ScheduleSync();
  void Rebuild();
  void AddWidgetItem(const valuesview::ValuesItem& item, QTreeWidgetItem* parent);
  void OnExpandedByUser(QTreeWidgetItem* widgetItem, bool expand);
  void CommitLabel();

  std::unique_ptr<valuesview::LocalValueSource> localSource_;
  std::unique_ptr<valuesview::IntegralSource> integralSource_;
  std::unique_ptr<valuesview::ValuesWindowModel> model_;
  QTreeWidget* tree_ = nullptr;
  QLabel* message_ = nullptr;
  QPointer<QLineEdit> editor_;
  int editedId_ = 0;
  bool dirty_ = false, scheduled_ = false, rebuilding_ = false;
  std::map<const QTreeWidgetItem*, valuesview::ValuesItem*> items_;
  std::map<const valuesview::ValuesItem*, QTreeWidgetItem*> widgets_;
};

/// The Values window of the general field frame, with the wizard chapter of electrostatic and
/// magnetic results.
class ValuesWnd : public ValuesTreePane {
public:
  ValuesWnd(FieldFrame& frame, QWidget* parent);
  ~ValuesWnd() override;

  /// The wizard chapter (capacitance for electrostatic results, inductance for magnetic
  /// ones), null for other problems.
  valuesview::WizardChapter* WizardChapter() const { return wizardChapter_; }
  /// Opens the wizard on the page that made the item (0: its first page).
  void OpenWizard(int startItem);
  /// The open wizard of the chapter's kind, or null.
  CapacitanceWizardDialog* Wizard() const { return dynamic_cast<CapacitanceWizardDialog*>(wizard_.data()); }
  InductanceWizardDialog* Inductance() const { return dynamic_cast<InductanceWizardDialog*>(wizard_.data()); }

protected:
  void TogglePointPicking() override;
  void ShowColourMap(int quantity) override;

private:
  FieldFrame& frame_;
  valuesview::WizardChapter* wizardChapter_ = nullptr;
  QPointer<QDialog> wizard_;
};

}  // namespace kv::post::gui
