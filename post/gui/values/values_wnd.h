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

#include "post/gui/values/wizard_dialogs.h"
#include "post/values/contour.h"
#include "post/valuesview/document_sources.h"
#include "platform/doc/command.h"
#include "post/valuesview/integral_chapter.h"
#include "post/valuesview/values_commands.h"
#include "post/valuesview/values_window.h"
#include "post/valuesview/wizards.h"

namespace kv::post::gui {

class FieldFrame;

/// An item text's markup as plain Unicode text (Greek letters, superscript powers).
std::string ValuesShownText(const std::string& text);

/// Runs an add-in command chosen in a Values window (command id, view kind 3); installed by
/// the add-in host's side of the program.
using ValuesAddinRunner = std::function<void(kv::doc::CommandId id, int viewKind)>;
ValuesAddinRunner SetValuesAddinRunner(ValuesAddinRunner runner);
/// Runs an add-in command chosen in any results window's menu through that runner; false when
/// none is installed.
bool RunResultsAddinCommand(kv::doc::CommandId id, int viewKind);

/// The tree of a Values window over its engine: mirrors the engine's items, hands clicks,
/// expansions and typed labels to it, and keeps the view's contour for the integral chapter.
/// The general and the stress windows make their sources and handle what an activated item
/// asks of their views.
/// Commands of the Values windows (their context menus, 180 general and 181 stress).
namespace ValuesCommands {
inline constexpr kv::doc::CommandId kColourMap = 35560, kVectors = 35561, kIsolines = 35562, kEnterPoint = 35563,
                                    kSecondLayer = 35564, kThirdLayer = 35565, kTensors = 35566, kCopy = 57634;
inline constexpr kv::doc::CommandId kViewSettings = 34002, kClose = 34004, kLegend = 34005, kLegendClose = 34006,
                                    kTimePlot = 35611, kTimeTable = 32866;
inline constexpr kv::doc::CommandId kAddinFirst = 15000, kAddinLast = 19000;
inline constexpr unsigned kGeneralMenu = 180, kStressMenu = 181;
/// The Values window's view kind for the add-ins.
inline constexpr int kAddinViewKind = 3;
}  // namespace ValuesCommands

class ValuesTreePane : public QWidget, public kv::doc::CommandTarget {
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

  /// Shows the Values menu for the item at a point of the tree (nothing without an item).
  void ShowContextMenu(QPoint treePoint);
  /// The selected rows' texts in tree order, one a line, as text and as "Csv".
  void CopySelected();
  std::string SelectedText(bool csv) const;
  /// Point picking on, the local chapter filled, and the label editor of the first coordinate
  /// (the radius when the problem shows polar coordinates) opened.
  void EnterPoint();
  /// Own commands first, then the field view's (view settings, legend, closing the pane).
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// The id of the caret item; -1 without one.
  int CaretId() const;
  /// The pane's first width: twelve tree indents, at most a third of the frame's width, at
  /// least two indents.
  int GetInitialPaneWidth(int frameWidth) const;

protected:
  explicit ValuesTreePane(QWidget* parent);
  /// Takes the sources (which may refer to ContourOf) and a further chapter, and shows the tree.
  void Start(std::unique_ptr<valuesview::LocalValueSource> local, std::unique_ptr<valuesview::IntegralSource> integral,
             const std::function<std::unique_ptr<valuesview::ValuesChapter>(valuesview::ValuesTree&)>& extra = {});
  /// What a local item's activation asks of the view: picking on or off, or its colour map.
  virtual void TogglePointPicking() {}
  virtual bool PointPicking() const { return false; }
  virtual void ShowColourMap(int /*quantity*/) {}
  /// A typed point was taken (length units).
  virtual void PointTyped(double /*x*/, double /*y*/) {}
  virtual bool IsStress() const { return false; }
  /// The field view's picture as the Values commands see it; false without a view.
  virtual bool PictureOf(valuesview::PictureState& /*picture*/) const { return false; }
  /// Which layers the view can show besides its colour map: vectors, isolines, the stress
  /// layers; the commands of the others stay disabled.
  virtual bool ShowsLayer(kv::doc::CommandId /*id*/) const { return false; }
  /// The view takes a changed picture.
  virtual void ApplyPicture(const valuesview::PictureState& /*picture*/) {}
  /// The field view's own commands (view settings, legend, closing the pane, time windows).
  virtual bool ForwardToView(kv::doc::CommandId /*id*/, int /*code*/, kv::doc::CmdUI* /*ui*/, void* /*extra*/) {
    return false;
  }
  bool eventFilter(QObject* watched, QEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;
  values::Contour contour_;

private:
  void ScheduleSync();
  void Rebuild();
  void AddWidgetItem(const valuesview::ValuesItem& item, QTreeWidgetItem* parent);
  void OnExpandedByUser(QTreeWidgetItem* widgetItem, bool expand);
  void CommitLabel();
  void OnPictureCommand(kv::doc::CommandId id);
  void OnUpdatePictureCommand(kv::doc::CmdUI* ui);
  void OnCopy() { CopySelected(); }
  void OnEnterPoint() { EnterPoint(); }
  void OnUpdateAlways(kv::doc::CmdUI* ui) { ui->Enable(true); }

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
  bool PointPicking() const override;
  void ShowColourMap(int quantity) override;
  void PointTyped(double x, double y) override;
  bool PictureOf(valuesview::PictureState& picture) const override;
  bool ShowsLayer(kv::doc::CommandId id) const override;
  void ApplyPicture(const valuesview::PictureState& picture) override;
  bool ForwardToView(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

private:
  void OnTimeCommand(kv::doc::CommandId id);
  FieldFrame& frame_;
  valuesview::WizardChapter* wizardChapter_ = nullptr;
  QPointer<QDialog> wizard_;
};

}  // namespace kv::post::gui
