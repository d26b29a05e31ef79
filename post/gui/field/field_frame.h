#pragma once
// The field frame of the general postprocessor: a tool bar with the arc-angle, time and phase
// combos, a 2 x 2 splitter of field views on one results document, the Values pane at the left
// and the legend pane at the right (both made on demand), and the frame's status line.

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QToolBar>
#include <vector>

#include "platform/gui/frames.h"
#include "ui/gui/float/float_view.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::gui {

class FieldView;
class LegendWnd;
class ValuesWnd;

namespace FrameCommands {
inline constexpr kv::doc::CommandId kTimeCombo = 35498, kAngleCombo = 35499, kPhaseCombo = 35519;
}

class FieldFrame : public kv::ui::CFloatFrame {
public:
  FieldFrame();
  ~FieldFrame() override;

  bool Create(const kv::doc::CreateContext& context) override;
  kv::doc::View* GetActiveView() const override;
  kv::doc::CommandTarget* GetCommandView() const override;
  /// The command buttons' states from the views' update handlers.
  void OnIdleUpdateCmdUI() override;
  /// The tool bar's command buttons (zoom, pick, contour, picture, legend, animation, beam...).
  QList<QAction*> CommandActions() const { return commands_; }

  ResultsDocument* Results() const { return document_; }
  /// The view that ran its initial update last; automation and the panes talk to it.
  FieldView* MainView() const { return mainView_; }
  void SetMainView(FieldView* view) { mainView_ = view; }
  /// The panes of the splitter, row by row.
  std::vector<FieldView*> Views() const;
  /// Splits into rows x columns (1 or 2 each); new panes copy the first pane.
  void Split(int rows, int columns);
  int Rows() const;
  int Columns() const;

  /// Pane 0 (Values) or 1 (legend): made when missing.
  QWidget* CreateSidePane(int pane);
  void CloseSidePane(int pane);
  LegendWnd* Legend() const { return legend_; }
  QWidget* ValuesPane() const;
  ValuesWnd* Values() const { return values_; }

  QComboBox* TimeCombo() const { return timeCombo_; }
  QComboBox* AngleCombo() const { return angleCombo_; }
  QComboBox* PhaseCombo() const { return phaseCombo_; }
  /// The arc angle typed or chosen, reduced into one turn (degrees).
  double ArcAngle() const;
  /// Shows an angle in the arc-angle combo: its item for 0, 90, 180 or 270, else the number
  /// with the degree sign.
  void SetArcAngle(double degrees);
  /// Fills the time combo with the document's layer times and selects the current one.
  void FillTimeCombo();
  /// The decimals the time combo shows for a list of times: 3, raised to what the smallest
  /// spacing of neighbours needs, at most 6.
  static int TimeDecimals(const std::vector<float>& times);
  void ShowTime(double time);

  void SetStatusText(const QString& text);
  QString StatusText() const;

  /// Tells the legend (and the panes that show the same picture) that the picture changed.
  void PictureChanged();

  /// Puts the tool bars into rows that fit the frame's width.
  void LayOutToolBars();
  const std::vector<QToolBar*>& ToolBars() const { return bars_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  static constexpr int kBarSpacing = 6;  ///< the room the main window leaves beside a bar
  void OnTimeChosen(int index);
  kv::doc::CommandTarget* CommandViewOf(QWidget* focus) const;

  ResultsDocument* document_ = nullptr;
  FieldView* mainView_ = nullptr;
  kv::gui::SplitterFrame* splitter_ = nullptr;
  QPointer<kv::gui::DockPane> legendDock_, valuesDock_;
  LegendWnd* legend_ = nullptr;
  ValuesWnd* values_ = nullptr;
  QComboBox* timeCombo_ = nullptr;
  QComboBox* angleCombo_ = nullptr;
  QComboBox* phaseCombo_ = nullptr;
  bool filling_ = false;
  QList<QAction*> commands_;
  std::vector<QToolBar*> bars_;
  std::vector<bool> breaks_;  ///< a row starts at bar k
  QAction* timeLabel_ = nullptr;  ///< the time box and its label, shown for transient results
  QAction* timeAction_ = nullptr;
};

}  // namespace kv::post::gui
