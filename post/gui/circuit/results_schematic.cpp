/*
 * Draws a loaded circuit and translates between the results' element numbers and the drawing's
 * slots. Loading fills slotOf_ with the occupied slots in ascending order; hit tests and tips
 * search it from slot to number, while the selection calls index it from number to slot. The
 * selection set holds slots, so it means something only for the circuit it was made with and is
 * emptied together with it. Mouse presses reach the common view first and then the derived window
 * through OnPick. The free functions at the end choose and open the help topic.
 */
#include "post/gui/circuit/results_schematic.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QShowEvent>
#include <algorithm>

#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_picking.h"
#include "platform/gui/frames.h"
#include "platform/gui/resource_images.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::post::gui {

namespace cg = kv::circuit_gui;

ResultsSchematicView::ResultsSchematicView() = default;
ResultsSchematicView::~ResultsSchematicView() = default;

// The old drawing goes first, so a failed read leaves the view empty and not on the earlier
// circuit.
bool ResultsSchematicView::LoadCircuit(const std::filesystem::path& path) {
  DropCircuit();
  auto circuit = std::make_unique<CCircuitDoc>(true);
  circuit->autoDelete = false;
  if (!circuit->OnOpenDocument(path)) return false;
  // Empty slots get no number: with slots 0 and 2 filled and 1 null, slotOf_ is {0, 2} and results
  // element 1 is slot 2.
  for (std::size_t i = 0; i < circuit->Elements().size(); ++i)
    if (circuit->Elements()[i] != nullptr) slotOf_.push_back(static_cast<std::int32_t>(i));
  // Laid out as the editor lays it out, so that the extents hold the labels.
  for (auto& e : circuit->MutableElements())
    if (e) e->LayoutLabels();
  circuit->SetExtentsRect(circuit->ComputeExtents());
  circuit->RebuildNodes();
  circuit_ = std::move(circuit);
  SetMode(cg::kModeSelect);
  FitWhenShown();
  return true;
}

void ResultsSchematicView::DropCircuit() {
  circuit_.reset();
  slotOf_.clear();
  selection.clear();
  Invalidate();
}

// A hidden or one-pixel window is not fitted; the later show or resize event does it, as long as
// the zoom history is empty.
void ResultsSchematicView::FitWhenShown() {
  if (circuit_ != nullptr && isVisible() && ClientSize().width() > 1 && ClientSize().height() > 1) ZoomToExtents();
  Invalidate();
}

void ResultsSchematicView::resizeEvent(QResizeEvent* event) {
  CCommonCircuitView::resizeEvent(event);
  // Until the user zooms in, the whole circuit stays fitted to the window.
  if (HistoryCount() == 0) FitWhenShown();
}

void ResultsSchematicView::showEvent(QShowEvent* event) {
  CCommonCircuitView::showEvent(event);
  if (HistoryCount() == 0) FitWhenShown();
}

int ResultsSchematicView::ElementAt(QPoint client) {
  if (circuit_ == nullptr) return -1;
  const std::int32_t slot = HitTestElement(*circuit_, DeviceToGrid(client));
  const auto it = std::find(slotOf_.begin(), slotOf_.end(), slot);
  return it == slotOf_.end() ? -1 : static_cast<int>(it - slotOf_.begin());
}

QPoint ResultsSchematicView::PixelOf(float x, float y) { return CircuitToDevice(x, y); }

bool ResultsSchematicView::IsSelected(int element) const {
  return element >= 0 && static_cast<std::size_t>(element) < slotOf_.size() &&
         IsElementSelected(slotOf_[static_cast<std::size_t>(element)]);
}

void ResultsSchematicView::SetSelected(int element, bool on) {
  if (element < 0 || static_cast<std::size_t>(element) >= slotOf_.size()) return;
  const std::int32_t slot = slotOf_[static_cast<std::size_t>(element)];
  if (on == IsElementSelected(slot)) return;
  if (on) SelectElement(slot);
  else DeselectElement(slot);
}

// Writes the set directly, past SelectElement and DeselectElement, so the caller must invalidate
// the view to show the change. The callback gets the results number, the set the slot.
void ResultsSchematicView::MirrorSelection(const std::function<bool(std::size_t)>& selected) {
  selection.clear();
  for (std::size_t i = 0; i < slotOf_.size(); ++i)
    if (selected(i)) selection.insert(slotOf_[i]);
}

void ResultsSchematicView::OnDraw(gfx::DC& dc) {
  if (circuit_ != nullptr) DrawCircuitContents(dc, false, {});
}

bool ResultsSchematicView::GetToolTipText(std::string& text, std::int32_t index, const CCircElement&,
                                          CCircuitDoc&) const {
  const auto it = std::find(slotOf_.begin(), slotOf_.end(), index);
  if (it == slotOf_.end()) return false;
  text = ElementTip(static_cast<int>(it - slotOf_.begin())).toStdString();
  return true;
}

void ResultsSchematicView::mousePressEvent(QMouseEvent* event) {
  // Read before the base handler runs, so the test below uses the mode in which the press arrived.
  const bool zooming = Mode() == cg::kModeZoomWindow;
  // The zoom window's band, as the editor's view starts it.
  CCommonCircuitView::mousePressEvent(event);
  const bool right = event->button() == Qt::RightButton;
  // A right click picks even in zoom mode, and does so before the menu opens, so the menu finds
  // the selection already updated.
  if (!right && (event->button() != Qt::LeftButton || zooming)) return;
  OnPick(ElementAt(event->pos()), (event->modifiers() & Qt::ControlModifier) != 0);
  if (right) OnContextMenu(event->globalPos());
}

void ResultsSchematicView::mouseMoveEvent(QMouseEvent* event) {
  CCommonCircuitView::mouseMoveEvent(event);
  if (Mode() == cg::kModeZoomWindow) viewport()->setCursor(kv::gui::LoadCursor(1075));
  else viewport()->setCursor(Qt::ArrowCursor);
}

unsigned long CircuitWindowHelpId(unsigned long id, const QWidget* target) {
  if (id != 0) return id;
  if (const kv::doc::CommandId command = kv::gui::TrackedMenuCommand(); command != 0)
    return kv::ui::HID_BASE_COMMAND + command;
  if (target != nullptr) {
    bool ok = false;
    // An unset property converts with ok false and falls through to the window's topic, 0x20000 +
    // 146 = 0x20092.
    const unsigned long own = target->property("helpId").toULongLong(&ok);
    if (ok && own != 0) return own;
  }
  return kv::ui::HID_BASE_RESOURCE + kCircuitWindowHelpId;
}

void OpenCircuitWindowHelp(unsigned long id, const QWidget* target) {
  // The menu state and the topic are both taken before the menus close, because the highlighted
  // command is gone afterwards.
  const bool fromMenu = id == 0 && kv::gui::TrackedMenuCommand() != 0;
  const unsigned long topic = CircuitWindowHelpId(id, target);
  if (fromMenu) kv::gui::CloseOpenMenus();
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current()) help->OpenHelp(topic);
}

void SetUpCircuitWindowHelp(QWidget& frame, std::function<void()> onHelp) {
  // The desktop's F1 reads these: the window's topic, and that a highlighted item of a menu
  // gives its command's topic here.
  frame.setProperty("kvHelpId", kCircuitWindowHelpId);
  frame.setProperty("kvMenuCommandHelp", true);
  // The frame owns the shortcut. Call this once per frame: a second F1 shortcut there would make
  // the key ambiguous, and activated would not fire.
  auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &frame);
  key->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(key, &QShortcut::activated, &frame, [onHelp = std::move(onHelp)] { onHelp(); });
}

}  // namespace kv::post::gui
