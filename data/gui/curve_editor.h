#pragma once
// The curve editor: a modal, resizable dialog that shows the knots of one curve twice, as a
// plot (pick, add by double click, zoom) and as a grid of numbers (type, edit, copy, paste),
// kept in step through the engine's edit model. Edits go straight into the caller's curve;
// the dialog has Help and Close only.
#include <QWidget>
#include <array>
#include <deque>
#include <memory>

#include "data/editing/curve_edit.h"
#include "platform/gui/grid_ctrl.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::datagui {

inline constexpr int IDD_CURVE_EDITOR = 1150;
inline constexpr int IDC_CURVE_PLOT = 1046, IDC_CURVE_GRID = 1319;
inline constexpr int ID_CURVE_ZOOM = 32835, ID_CURVE_ZOOM_OUT = 32836, ID_CURVE_RESET = 32837, ID_CURVE_ZOOM_IN = 32839;
inline constexpr int ID_CURVE_NEW_KNOT = 31905, ID_CURVE_DELETE = 1320;
/// The plot's context menu and its own commands (copy and export of its picture).
inline constexpr unsigned IDM_CURVE_PLOT = 1153;
inline constexpr int ID_CURVE_COPY_PICTURE = 32803, ID_CURVE_EXPORT_PICTURE = 32711;
inline constexpr int ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637;

class CurveEditorMulti;

/// The plot half: the curves, knot marks, picking and the zoom stack.
class CurvePlotMulti : public QWidget {
public:
  explicit CurvePlotMulti(CurveEditorMulti& editor);
  using Rect = std::array<double, 4>;  ///< x min, y min, x max, y max
  Rect View() const;
  Rect Automatic() const { return automatic_; }
  bool ZoomMode() const { return zoomMode_; }
  void SetZoomMode(bool on) { zoomMode_ = on; }
  bool Zoomed() const { return !stack_.empty(); }
  void ZoomIn();
  void ZoomOut();
  void Reset();
  /// Redraw after a change of the model (structural changes recompute the automatic view
  /// while not zoomed).
  void Update(int change);
  /// A plot point of a pixel and back.
  QPointF ToPlot(QPointF pixel) const;
  QPointF ToPixel(double x, double y) const;
  /// The knot within 10 pixels of a pixel, nearest first; -1 for none.
  int PickKnot(QPointF pixel) const;
  /// The context menu at a global point: its commands go to the editor (new knot, delete,
  /// zoom) or to the plot itself (copy and export of the picture).
  void ShowContextMenu(QPoint globalPoint);
  /// The plot's own commands; false for any other.
  bool OnPlotCommand(int id);
  /// The picture as an image file (PNG unless the name says otherwise); false with a message.
  bool ExportPicture(const QString& path, QString* error = nullptr);

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void ComputeAutomatic();
  void ShowView(Rect r);
  void StepBack();
  CurveEditorMulti& editor_;
  Rect automatic_{0, 0, 1, 1};
  std::deque<Rect> stack_;
  bool zoomMode_ = false;
  QPoint pressAt_;
  bool pressed_ = false;
};

/// The grid half: one row per knot, a new-knot row, typing, editing, copying, pasting.
class CurveGrid : public kv::gui::GridCtrl {
public:
  explicit CurveGrid(CurveEditorMulti& editor);
  void Initialize();
  /// Rebuilds rows after structural changes; copies the selection otherwise.
  void Update(int change);
  int Count() const { return std::max(0, GetRowCount() - 3); }
  int NewKnotRow() const { return GetRowCount() - 1; }
  /// Goes to the new-knot row and starts editing its first cell.
  void GoToNewKnot();
  /// Pastes points of text; true when any was added.
  bool PasteText(const std::string& text);
  /// The selected knot rows as "x\ty" lines.
  std::string CopySelectionText() const override;
  /// The model's selection from the grid's selected rows.
  void SelectionToModel();
  /// The end of a cell edit (also called by tests with the typed text).
  bool EndEdit(int row, int col, const QString& text);
  bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
  /// Columns 1 and 2 share the client width beside the 35 pixels of the knot numbers.
  void resizeEvent(QResizeEvent* event) override;

private:
  void FitColumns();
  void Report(int error, int row, int col);
  CurveEditorMulti& editor_;
};

class CurveEditorMulti : public kv::ui::CKVDialogVSize {
public:
  CurveEditorMulti(CSpline& curve, QWidget* parent = nullptr);
  ~CurveEditorMulti() override;
  void SetAxes(const CurveAxis& horizontal, const CurveAxis& vertical, const CurvePointFormat& format);
  void SetSecondCurve(CSpline* second);
  CurveEditModel& Model() { return *model_; }
  CSpline& Curve() { return curve_; }
  CSpline* SecondCurve() { return second_; }
  CurvePlotMulti* Plot() const { return plot_; }
  CurveGrid* Grid() const { return grid_; }
  /// A change of the model announced to both views and the buttons.
  void Announce(int change);
  void DeleteSelected();
  void Copy();
  void Paste();
  /// True once a knot was added, moved or removed.
  bool CurveModified() const { return model_ && model_->Modified(); }
  /// A command of the buttons (and of the plot's menu, which passes them on).
  bool OnControlNotify(int id, int code) override;
  void UpdateButtons();

protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  CSpline& curve_;
  CSpline* second_ = nullptr;
  std::unique_ptr<CurveEditModel> model_;
  CurvePlotMulti* plot_ = nullptr;
  CurveGrid* grid_ = nullptr;
};

/// Runs the editor modally on a curve; the caller applies its own rule afterwards.
void RunCurveEditor(CSpline& curve, const CurveAxis& horizontal, const CurveAxis& vertical,
                    const CurvePointFormat& format, CSpline* second = nullptr, QWidget* parent = nullptr);

/// Shows a message of the resource table (OK, warning).
void ShowResMessage(unsigned id, const std::string& argument = {});
/// A yes-or-no question of the resource table; true for Yes.
bool AskResQuestion(unsigned id);

}  // namespace kv::datagui
