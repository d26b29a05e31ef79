#pragma once
// The field frame of the harmonic and stress postprocessors: a tool bar with the view's
// commands, the arc-angle, time and phase boxes and the component button, a splitter of field
// views on one results document, the Values pane at the left and the legend at the right (made
// by the code that provides them), and the status line. Beside it the documents' window side:
// phase changes with their box and hints, the value boxes' lists, the component commands, and
// the templates that open the results of a problem in a field frame.

#include <QComboBox>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/doc/doc_template.h"
#include "platform/gui/frames.h"
#include "ui/gui/float/float_view.h"

namespace DavuZaduzEddy {
class ShowDoc;
}
namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

class HsFieldView;

namespace HsFrameCommands {
inline constexpr kv::doc::CommandId kTimeBox = 35498, kArcAngleBox = 35499, kPhaseBox = 35519, kComponentButton = 35544,
                                    kNewWindow = 57648;
}

/// Component commands: 33210 at the phase (0), 33211 RMS (1), 33212 amplitude (2).
kv::doc::CommandId ComponentCommandId(int component);
int ComponentFromCommandId(kv::doc::CommandId id);

/// start, start + step, ... below end (none when start is not below end or step is not positive).
std::vector<float> FloatSequence(float start, float step, float end);
/// The phase in [0, 360) to 5 digits of a typed phase (370 -> 10, -30 -> 330, 360 -> 0).
double NormalizePhase(double degrees);
/// The arc angle to 5 digits within one turn; negative angles stay negative.
double NormalizeArcAngle(double degrees);

/// The documents' hints in their two passes: first the field views (0x100), then the others.
void NotifyViews(kv::doc::Document& doc, kv::doc::View* sender, long hint, kv::doc::HintObject object = {});
/// A phase typed or chosen: normalised, shown in the phase box when it changed, stored (unless
/// equal to the current one to 5 digits) and told to the views (hint 7).
void ChangePhase(DavuZaduzEddy::ShowDoc& doc, double degrees);

class HsFieldFrame : public kv::ui::CFloatFrame {
public:
  HsFieldFrame();
  ~HsFieldFrame() override;

  bool Create(const kv::doc::CreateContext& context) override;
  kv::doc::View* GetActiveView() const override;
  kv::doc::CommandTarget* GetCommandView() const override;
  void OnIdleUpdateCmdUI() override;

  DavuZaduzEddy::ShowDoc* Eddy() const;
  DavuZaduzStress::ShowDoc* Stress() const;
  /// The view that ran its initial update first; automation and the panes talk to it.
  HsFieldView* MainView() const { return mainView_; }
  void SetMainView(HsFieldView* view) { mainView_ = view; }
  /// The view a new frame copies its picture from (the creating frame's active view).
  HsFieldView* SourceView() const { return source_; }
  std::vector<HsFieldView*> Views() const;
  void Split(int rows, int columns);

  /// Pane 0 (Values) or 1 (legend): made by the installed maker when missing; null without one.
  QWidget* CreateSidePane(int index);
  void CloseSidePane(int index);
  QWidget* SidePane(int index) const;
  /// What makes the Values window (0) and the legend (1) of a frame; the window is put in a
  /// docked pane. Returns the previous maker.
  using SidePaneMaker = std::function<QWidget*(HsFieldFrame& frame, int index, QWidget* parent)>;
  static SidePaneMaker SetSidePaneMaker(SidePaneMaker maker);
  /// A picked values point (values-point mode) for the Values window.
  std::function<void(double x, double y)> onValuesPoint;
  void OnValuesPoint(double x, double y) {
    if (onValuesPoint) onValuesPoint(x, y);
  }
  /// Values-point mode went on or off (after the Values pane was made for it).
  std::function<void(bool on)> onPointMode;

  /// What opens the windows of a field view's commands (table 35523, XY plot 35520, circuit 32905).
  using WindowOpener = std::function<void(HsFieldView& view)>;
  static void SetWindowOpener(kv::doc::CommandId id, WindowOpener opener);
  bool HasWindowFor(kv::doc::CommandId id) const;
  void OpenWindowFor(HsFieldView& view, kv::doc::CommandId id);

  // Tool-bar controls.
  QComboBox* ArcAngleBox() const { return angleBox_; }
  QComboBox* TimeBox() const { return timeBox_; }
  QComboBox* PhaseBox() const { return phaseBox_; }
  QToolButton* ComponentButton() const { return componentButton_; }
  QList<QAction*> CommandActions() const { return commands_; }
  /// Whether the tool bar shows the time box, the phase box or the component button.
  bool ControlShown(kv::doc::CommandId id) const;
  QAction* Action(kv::doc::CommandId id) const;
  /// The arc angle of new contour parts, degrees.
  double ArcAngle() const;
  void SetArcAngle(double degrees);
  /// The phase box's list: the phase steps (harmonic) or the layer times (stress); the current
  /// value shown.
  void FillValueCombo();
  void ShowPhase(double degrees);
  void ShowTime(double time);
  /// The component button shows the component of the command.
  void SetComponentButtonImage(kv::doc::CommandId id);
  /// The component commands: the active view shows it, the other views hear hint 8.
  void OnComponentCommand(kv::doc::CommandId id);

  void SetStatusText(const QString& text);
  QString StatusText() const;
  /// The program's help follows the active window: its id (0x20000 + 143) goes to the help context.
  void ActivateFrame(bool show = true) override;
  /// Counted while automation holds a table or plot on the contour: the frame stays open.
  int& CloseLock() { return closeLock_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnUpdateComponent(kv::doc::CmdUI* ui);
  void OnPhaseTyped();
  void OnTimeChosen(int index);
  void OnArcTyped();

  HsFieldView* mainView_ = nullptr;
  HsFieldView* source_ = nullptr;
  kv::gui::SplitterFrame* splitter_ = nullptr;
  QPointer<kv::gui::DockPane> docks_[2];
  QPointer<QWidget> panes_[2];
  QComboBox* angleBox_ = nullptr;
  QComboBox* timeBox_ = nullptr;
  QComboBox* phaseBox_ = nullptr;
  QToolButton* componentButton_ = nullptr;
  QAction* timeAction_ = nullptr;
  QAction* phaseAction_ = nullptr;
  QAction* componentAction_ = nullptr;
  QList<QAction*> commands_;
  bool filling_ = false;
  /// The phase last taken from the box: Enter in the box reports the same text several times
  /// (the edit's and the list's signals), which changes nothing after the first.
  std::optional<double> lastTyped_;
  int closeLock_ = 0;
};

inline constexpr unsigned kHsFieldTemplateId = 143;

/// Opens the results of a problem (its problem's path) in a harmonic or stress field frame.
class HsFieldTemplate : public kv::doc::DocTemplate {
public:
  explicit HsFieldTemplate(bool harmonic);
  bool Harmonic() const { return harmonic_; }

private:
  bool harmonic_;
};

/// Registers the runtime classes ("CEddyShowDoc", "CStressShowDoc" when missing, the frame and
/// the view under "EddyFieldFrame", "EddyFieldView", "StressHsFieldFrame", "StressHsFieldView").
void RegisterHsPictureClasses();
/// Makes the problem's harmonic results opener open through this template (null: none).
void InstallHarmonicResultsOpener(HsFieldTemplate* docTemplate);
/// The same for the stress results.
void InstallHsStressResultsOpener(HsFieldTemplate* docTemplate);

}  // namespace kv::post::gui
