/*
 * Turns the user's mouse, key, drop and menu input into edits of a circuit document. A left press
 * is held in pending_ until the mouse either travels far enough to start a tracker or a selection
 * band, or is released as a plain click. The edits themselves are done by functions such as
 * PlaceDevice, RotateSelection and PasteRecord, which get the document and this view; when they
 * report success, AfterEdit repaints and announces the selection. Commands reach their handlers
 * through GetCommandMap, and mode_, selection, pending_ and tracker_ are the state that the mouse,
 * key and command handlers share.
 */
#include "circuit/gui/circuit_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "circuit/document/circuit_block_check.h"
#include "circuit/document/circuit_undo.h"
#include "circuit/gui/circuit_pages.h"
#include "circuit/gui/circuit_trackers.h"
#include "circuit/view/circuit_clipboard.h"
#include "circuit/view/circuit_edits.h"
#include "circuit/view/circuit_picking.h"
#include "common/resource_texts.h"
#include "data/kinds/kinds.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/resource_images.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/export/exportable_view.h"

namespace kv::circuit_gui {

namespace {

using kv::gui::ToQString;

/// The modifier flags of the trackers: Alt 0x20, Ctrl 8, Shift 4.
unsigned TrackerKeys(Qt::KeyboardModifiers m) {
  // The bits are independent and add up: Ctrl with Shift gives 12, and Ctrl with Alt gives 0x28.
  // Other modifiers, such as the keypad flag, are dropped.
  return (m & Qt::AltModifier ? 0x20u : 0u) | (m & Qt::ControlModifier ? 8u : 0u) | (m & Qt::ShiftModifier ? 4u : 0u);
}

/// The copied picture with the circuit record beside it.
class CircuitDataSource : public kv::ui::CViewDataSource {
public:
  // The record is handed over as finished bytes, so later edits of the circuit do not alter what a
  // paste will read.
  CircuitDataSource(kv::ui::CExportableView* view, const QByteArray& record) : CViewDataSource(view) {
    setData(CircuitClipboardMime(), record);
  }
  // The list here and the answer of hasFormat below must agree, because a paste target may ask
  // either one. Both add the circuit format to whatever picture formats the base class offers.
  QStringList formats() const override { return CViewDataSource::formats() << CircuitClipboardMime(); }
  bool hasFormat(const QString& mime) const override {
    return mime == CircuitClipboardMime() || CViewDataSource::hasFormat(mime);
  }
};

// QByteArray copies the bytes in this constructor, so the result outlives the vector, which is a
// temporary at both call sites.
QByteArray ToBytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

}  // namespace

// Copy, cut, paste and the enabling of Paste all go through this one name, so a record written by
// one view is found by another.
QString CircuitClipboardMime() { return ToQString(kv::gui::MimeTypeForFormatName(kCircuitClipboardFormat)); }

// Strong focus lets the view take key events after a click or by Tab; Esc during a drag and the
// Delete key depend on it. Drops are enabled on the viewport too, since that child widget covers
// the drawing area and is what lies under the cursor.
CCircuitView::CCircuitView() {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

CCircuitView::~CCircuitView() {
  // The Properties pane may show this view's device: it must not keep the dying controller.
  kv::ui::CPropertiesPane::ControllerGone(this);
}


void CCircuitView::OnDraw(kv::gfx::DC& dc) {
  if (GetCircuitDocument() == nullptr) return;
  DrawCircuitContents(dc, true, grid_);
}

CircPoint CCircuitView::ToSnappedCircuitPoint(QPoint device) {
  float x = 0, y = 0;
  DeviceToCircuit(device, x, y);
  return SnapToGrid(x, y, grid_.step);
}

// The selection holds indices into Elements(), so each one is checked against the current size
// before use. A single selected wire also gives null, because the cast to a device fails; callers
// must therefore not read null as "nothing selected".
CCircDevice* CCircuitView::GetSelectedDevice() const {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr || GetSelectedCount() != 1) return nullptr;
  for (std::int32_t i : selection)
    if (i >= 0 && static_cast<std::size_t>(i) < doc->Elements().size())
      if (auto* d = dynamic_cast<CCircDevice*>(doc->Elements()[static_cast<std::size_t>(i)].get())) return d;
  return nullptr;
}

// Tells the main frame by command that the selection, or the data of the selected device, may have
// changed. Without a main frame, as when the view stands alone, nothing is sent.
void CCircuitView::OnSelectionChanged() {
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) kv::doc::SendCommand(*main, 32971);
}

bool CCircuitView::HasToolTip(std::int32_t, const CCircElement& element) const { return element.IsDevice(); }

// HasToolTip lets every device through, and the narrowing happens here: text is given just for a
// block whose label the linked problem does not accept. A reason of 0 means that the label is
// accepted, and then no tip appears.
bool CCircuitView::GetToolTipText(std::string& text, std::int32_t, const CCircElement& element,
                                  CCircuitDoc& document) const {
  const auto* d = dynamic_cast<const CCircDevice*>(&element);
  if (d == nullptr || d->type != CircuitType::kBlock || document.LinkedProblem() == nullptr) return false;
  const int reason = CheckCircuitBlockLabel(*document.LinkedProblem(), d->name, true);
  if (reason == 0) return false;
  text = GetBlockLabelReason(reason);
  return true;
}

// Called after a successful edit. An edit may change both the picture and the set of selected
// elements, so it repaints and then announces the selection, even if the selection itself stayed
// the same.
void CCircuitView::AfterEdit() {
  Invalidate();
  OnSelectionChanged();
}

void CCircuitView::NotifyBlockSelection() {
  if (CCircDevice* d = GetSelectedDevice(); d && d->type == CircuitType::kBlock)
    GetCircuitDocument()->NotifyBlockSelected(d->name);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CCircuitView::StartTracker(std::unique_ptr<CCircTracker> tracker) {
  // The tracker is stored before Start runs, so Tracker() already returns it while it begins. It
  // starts with the modifier keys of the press; OnDragDetected clears pending_.active but leaves
  // the flags in place for this.
  tracker_ = std::move(tracker);
  tracker_->Start(pending_.flags);
}

void CCircuitView::mousePressEvent(QMouseEvent* event) {
  if (tracker_) {
    // Another button during a drag cancels it.
    tracker_->Cancel();
    // Cancel must come before the reset, while the tracker still exists. The press is used up
    // here: it selects nothing and opens no menu, and clearing pending_ keeps the later release
    // from counting as a click.
    tracker_.reset();
    pending_.active = false;
    return;
  }
  CCommonCircuitView::mousePressEvent(event);
  setFocus();
  if (event->button() == Qt::LeftButton) {
    OnLeftPress(event->pos(), TrackerKeys(event->modifiers()));
    return;
  }
  if (event->button() != Qt::RightButton) return;
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return;
  // The point is kept unsnapped for Paste Here, which may be chosen from the menu below; PasteFrom
  // snaps it when it is used.
  DeviceToCircuit(event->pos(), contextX_, contextY_);
  const CircPoint p = DeviceToGrid(event->pos());
  // A right press on an unselected element selects it first, so the menu acts on what lies under
  // the cursor. On an element already selected, or on empty ground, the selection stays, so a
  // group can be cut or rotated from the menu.
  if (HitTestElement(*doc, p) >= 0 && !IsSelectedAt(*doc, selection, p)) SelectAtPoint(0, contextX_, contextY_);
  NotifyBlockSelection();
  kv::gui::PopupMenu menu(1132, this, "Circuit");
  if (menu.Loaded()) menu.Track(event->globalPos());
}

void CCircuitView::OnLeftPress(QPoint device, unsigned flags) {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr || mode_ == kModeZoomWindow) return;
  float x = 0, y = 0;
  DeviceToCircuit(device, x, y);
  const CircPoint p = DeviceToGrid(device);
  // Records the press with wasSelected still false; select mode fills it in below. A press in the
  // zoom window mode has returned before this and leaves pending_ untouched.
  pending_ = Pending{true, device, flags, false, HitTestDevice(*doc, p) >= 0};
  if (mode_ == kModePlaceDevice) {
    if (!pending_.onDevice) {
      // Placing happens on the press itself, so the press is closed first; otherwise the mouse
      // move or release that follows would be handled as a drag or a click. A negative result from
      // PlaceDevice means that nothing was placed.
      pending_.active = false;
      const CircPoint at = ToSnappedCircuitPoint(device);
      if (PlaceDevice(*doc, *this, at, doc->placementType) >= 0) AfterEdit();
      return;
    }
    SelectAtPoint(flags & kCircuitToggleFlag, x, y);
    return;
  }
  if (mode_ == kModeDrawWire) {
    if (pending_.onDevice) SelectAtPoint(flags & kCircuitToggleFlag, x, y);
    return;
  }
  if (mode_ == kModeSelect) {
    // If the element is already selected, the selection is left alone until the outcome is known.
    // A drag then moves the whole group, while a plain click applies the selection change later in
    // OnClickWithoutDrag. An unselected element is selected at once, so that it can be dragged in
    // the same gesture.
    pending_.wasSelected = IsSelectedAt(*doc, selection, p);
    if (!pending_.wasSelected) SelectAtPoint(flags & kCircuitToggleFlag, x, y);
    return;
  }
  pending_.active = false;
}

void CCircuitView::OnDragDetected() {
  CCircuitDoc* doc = GetCircuitDocument();
  // Cleared before any branch, so one press starts at most one drag, and the release at the end of
  // a band is not taken for a click as well.
  pending_.active = false;
  if (doc == nullptr) return;
  const CircPoint p = DeviceToGrid(pending_.device);
  if (mode_ == kModeDrawWire && !pending_.onDevice) {
    StartTracker(std::make_unique<CWireDrawingTracker>(*this, pending_.device));
    return;
  }
  // In select mode the press has already tried to select what it hit, so a point with no selected
  // element here normally means empty ground, and a band starts.
  if (mode_ == kModeSelect && !IsSelectedAt(*doc, selection, p)) {
    const unsigned flags = pending_.flags;
    // The flags are captured by value: the band applies the modifier keys held at the press,
    // whatever is held when it ends. A band that did not finish leaves the selection as it was.
    StartBand(pending_.device, [this, flags](bool finished, const CircRectF& band) {
      if (finished) SelectInRect(flags & kCircuitToggleFlag, band);
      NotifyBlockSelection();
    });
    return;
  }
  // In the place and wire modes a drag that starts on a device moves it instead of using the tool,
  // provided the device is still selected after the press.
  if ((mode_ == kModeSelect || pending_.onDevice) && IsSelectedAt(*doc, selection, p))
    StartTracker(std::make_unique<CDraggingTracker>(*this, pending_.device));
}

// Completes the selection change that OnLeftPress put off for an element that was already
// selected, using the keys held at the press. In the other cases the press has done its work and
// just the block notice remains.
void CCircuitView::OnClickWithoutDrag() {
  if (mode_ == kModeSelect && pending_.wasSelected) {
    float x = 0, y = 0;
    DeviceToCircuit(pending_.device, x, y);
    SelectAtPoint(pending_.flags & kCircuitToggleFlag, x, y);
  }
  NotifyBlockSelection();
}

Qt::CursorShape CCircuitView::CursorShapeAt(QPoint device) {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return Qt::ArrowCursor;
  const CircPoint p = DeviceToGrid(device);
  switch (mode_) {
    case kModePlaceDevice:
    case kModeDrawWire:
      // The tools' own cursors are not in the resource table: the cross stands for them.
      return HitTestDevice(*doc, p) >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor;
    case kModeSelect:
      // The element test comes first, so the resize cursor for a wire end appears over an element
      // and empty ground keeps the arrow.
      if (HitTestElement(*doc, p) < 0) return Qt::ArrowCursor;
      return HitTestWireEnd(*doc, p) >= 0 ? Qt::SizeFDiagCursor : Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

void CCircuitView::mouseMoveEvent(QMouseEvent* event) {
  CCommonCircuitView::mouseMoveEvent(event);
  // While a tracker runs outside the zoom window mode, the cursor is left alone, so its shape does
  // not flicker as the drag passes over other elements.
  if (mode_ == kModeZoomWindow)
    viewport()->setCursor(kv::gui::LoadCursor(1075));
  else if (!tracker_)
    viewport()->setCursor(CursorShapeAt(event->pos()));
  if (tracker_) {
    tracker_->MouseMove(event->pos(), TrackerKeys(event->modifiers()));
    return;
  }
  if (!pending_.active || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is |dx| + |dy| from the press, compared with the platform's drag threshold. With
  // a threshold of 10, a move by (6, 3) is still a click and one by (6, 4) starts a drag.
  if ((event->pos() - pending_.device).manhattanLength() < QApplication::startDragDistance()) return;
  OnDragDetected();
  // The tracker begins at the press point, so the move that revealed the drag is passed on at
  // once; otherwise the ghost would lag until the next mouse event.
  if (tracker_) tracker_->MouseMove(event->pos(), TrackerKeys(event->modifiers()));
}

void CCircuitView::mouseReleaseEvent(QMouseEvent* event) {
  CCommonCircuitView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (tracker_) {
    // Ownership leaves tracker_ before Release runs. If the commit makes the view lose focus,
    // focusOutEvent then finds no tracker and cannot release the same drag a second time.
    std::unique_ptr<CCircTracker> tracker = std::move(tracker_);
    tracker->Release(event->pos());
    NotifyBlockSelection();
    return;
  }
  if (pending_.active) {
    pending_.active = false;
    OnClickWithoutDrag();
  }
}

void CCircuitView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Qt sends another release after the double click. With pending_ cleared, that release does
    // not run the click handling after the property sheet has closed.
    pending_.active = false;
    OnProperties();
    return;
  }
  CCommonCircuitView::mouseDoubleClickEvent(event);
}

void CCircuitView::keyPressEvent(QKeyEvent* event) {
  if (tracker_) {
    if (event->key() == Qt::Key_Escape) {
      tracker_->Cancel();
      tracker_.reset();
    } else if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift) {
      tracker_->ModifiersChanged(TrackerKeys(event->modifiers()));
    }
    // All other keys are swallowed during a drag, so Delete cannot remove elements that the
    // tracker is working on.
    return;
  }
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    OnDelete();
    return;
  }
  CCommonCircuitView::keyPressEvent(event);
}

void CCircuitView::keyReleaseEvent(QKeyEvent* event) {
  if (tracker_ && (event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift)) {
    tracker_->ModifiersChanged(TrackerKeys(event->modifiers()));
    return;
  }
  CCommonCircuitView::keyReleaseEvent(event);
}

void CCircuitView::focusOutEvent(QFocusEvent* event) {
  // The mouse lost to another window ends the drag as a release where the cursor was last.
  if (tracker_) {
    std::unique_ptr<CCircTracker> tracker = std::move(tracker_);
    tracker->Release(tracker->LastDevice());
    AfterEdit();
  }
  CCommonCircuitView::focusOutEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Block labels dragged from a data document

std::string CCircuitView::GetDroppedBlockLabel(const QMimeData* data) const {
  // Gives "" for every way in which the payload does not fit, so callers need a single test. The
  // kind is checked against kKindCount before it indexes the format names, and the format looked
  // for is that of the linked problem's own kind: labels dragged from a document of another kind
  // are not taken.
  CCircuitDoc* doc = GetCircuitDocument();
  CProblemDoc* problem = doc != nullptr ? doc->LinkedProblem() : nullptr;
  if (problem == nullptr || data == nullptr || !problem->GetDataLabels()) return {};
  const int kind = problem->GetProps().kind;
  if (kind < 0 || kind >= kKindCount) return {};
  const QString mime = ToQString(kv::gui::MimeTypeForFormatName(DataItemFormatNames[kind]));
  if (!data->hasFormat(mime)) return {};
  const QByteArray bytes = data->data(mime);
  std::string name, error;
  if (!ReadDroppedBlockLabel(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()), name, error))
    return {};
  return name;
}

void CCircuitView::dragEnterEvent(QDragEnterEvent* event) {
  // The payload is decoded once on entry and the answer kept in dropAccepted_, since dragMoveEvent
  // runs many times during one drag. The copy action tells the source that its label is to stay
  // where it is.
  dropAccepted_ = !GetDroppedBlockLabel(event->mimeData()).empty();
  if (dropAccepted_) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CCircuitView::dragMoveEvent(QDragMoveEvent* event) {
  if (dropAccepted_) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CCircuitView::dropEvent(QDropEvent* event) {
  // The drag is over, whatever the outcome. The label is read again from the event, so the drop
  // does not rest on the flag from dragEnterEvent.
  dropAccepted_ = false;
  CCircuitDoc* doc = GetCircuitDocument();
  const std::string name = GetDroppedBlockLabel(event->mimeData());
  if (doc == nullptr || name.empty()) {
    event->ignore();
    return;
  }
  kv::base::Prompt prompt;
  prompt.icon = kv::base::Icon::Warning;
  // A label may stand for one device. If it is already in the circuit, that device is selected to
  // show where it is, the user is told, and nothing is added.
  if (CCircDevice* existing = doc->FindDevice(name, -1, true)) {
    selection = {existing->index};
    AfterEdit();
    kv::common::LoadResString(5103);
    prompt.text = kv::base::FormatResStringArgs(5103, {name});
    kv::base::AskPrompt(prompt);
    event->ignore();
    return;
  }
  // LinkedProblem() cannot be null here: a non-empty name comes out of GetDroppedBlockLabel just
  // when a problem is linked.
  const int reason = CheckCircuitBlockLabel(*doc->LinkedProblem(), name, true);
  if (reason != 0) {
    kv::common::LoadResString(5111);
    prompt.text = kv::base::FormatResStringArgs(5111, {name, GetBlockLabelReason(reason)});
    kv::base::AskPrompt(prompt);
    event->ignore();
    return;
  }
  if (DropBlockLabel(*doc, *this, ToSnappedCircuitPoint(event->pos()), name) < 0) {
    event->ignore();
    return;
  }
  AfterEdit();
  NotifyBlockSelection();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CCircuitView::OnSelectAll() {
  // Indices are added to the set, so elements already selected cause no duplicates, and empty
  // slots in the list are skipped.
  if (CCircuitDoc* doc = GetCircuitDocument())
    for (const auto& e : doc->Elements())
      if (e) selection.insert(e->index);
  AfterEdit();
}

void CCircuitView::OnClearSelection() {
  ClearSelection();
  OnSelectionChanged();
}

void CCircuitView::OnRotate(kv::doc::CommandId id) {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return;
  // The factor acts like a complex number multiplying each offset from the centre. With {0, 1}, a
  // terminal at offset (-30, 0) goes to (0, -30); {0, -1} undoes that, and {-1, 0} is a half turn.
  const CircPoint factor = id == 32882 ? CircPoint{0, 1} : id == 32883 ? CircPoint{-1, 0} : CircPoint{0, -1};
  if (RotateSelection(*doc, *this, factor)) AfterEdit();
}

void CCircuitView::OnTool(kv::doc::CommandId id) {
  // A running drag depends on the mode it was started in, so the tool cannot change under it.
  if (tracker_) return;
  if (id == 32885) {
    mode_ = kModeSelect;
  } else if (id == 32892) {
    mode_ = kModeDrawWire;
  } else if (CCircuitDoc* doc = GetCircuitDocument()) {
    mode_ = kModePlaceDevice;
    // The ids between the select and wire tools number the device types: 32886 gives type 1 and
    // 32891 gives type 6. OnUpdateTool uses the same subtraction, so the two must change together.
    // Without a document the mode stays as it is.
    doc->placementType = static_cast<std::int32_t>(id - 32885);
  }
}

void CCircuitView::OnLeaveTool() { mode_ = kModeSelect; }

void CCircuitView::OnProperties() {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr || GetSelectedCount() == 0) return;
  if (CCircDevice* d = GetSelectedDevice()) {
    std::string name, value, phase;
    // The document is changed when the sheet is accepted and ApplyDeviceProperties then reports
    // success; a cancelled sheet leaves no undo entry.
    if (EditDeviceProperties(*doc, *d, name, value, phase, this) &&
        ApplyDeviceProperties(*doc, *this, d->index, name, value, phase))
      AfterEdit();
    return;
  }
  // Reached for several elements or for a single wire. The page is declared before the sheet that
  // is given its address, so it is destroyed after it.
  CCircSelectionProppage page(GetSelectedCount());
  CCircPropSheet sheet(5108, this);
  sheet.AddPage(&page);
  sheet.DoModal();
}

void CCircuitView::OnDelete() {
  if (CCircuitDoc* doc = GetCircuitDocument(); doc && DeleteSelection(*doc, *this)) AfterEdit();
}

void CCircuitView::OnCopy() {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr) return;
  if (GetSelectedCount() == 0) {
    kv::ui::CopyViewToClipboard(*this);
    return;
  }
  // The clipboard takes ownership of the source, so it is not deleted here. With nothing selected,
  // the branch above offers the picture alone, which is why Copy has no enabling handler in the
  // command map.
  auto* source = new CircuitDataSource(this, ToBytes(WriteCircuitRecord(*doc, selection)));
  source->OfferAll();
  QApplication::clipboard()->setMimeData(source);
}

void CCircuitView::OnCut() {
  CCircuitDoc* doc = GetCircuitDocument();
  if (doc == nullptr || GetSelectedCount() == 0) return;
  auto* source = new kv::gui::DataSource;
  // The record must be written before DeleteSelection, which takes away the elements it describes.
  // The kCut name makes the history show a cut and not a plain deletion.
  source->CacheData(CircuitClipboardMime(), ToBytes(WriteCircuitRecord(*doc, selection)));
  kv::gui::DataSource::SetClipboard(source);
  if (DeleteSelection(*doc, *this, CircuitUndoName::kCut)) AfterEdit();
}

void CCircuitView::PasteFrom(bool toTheRight) {
  CCircuitDoc* doc = GetCircuitDocument();
  // Cleared before any early return, so LastPasteError() speaks of this paste and not of an
  // earlier one.
  pasteError_.clear();
  if (doc == nullptr) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasFormat(CircuitClipboardMime())) return;
  const QByteArray bytes = data->data(CircuitClipboardMime());
  CircuitRecord record;
  // The whole record is decoded before the document is touched, so damaged bytes end in a message
  // with the circuit unchanged.
  if (!ReadCircuitRecord(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
                         record, pasteError_)) {
    kv::base::Prompt prompt;
    prompt.text = pasteError_;
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    return;
  }
  const CircPoint target = toTheRight ? PasteTargetRightOf(*doc) : SnapToGrid(contextX_, contextY_, grid_.step);
  if (!PasteRecord(*doc, *this, std::move(record), target, &pasteError_)) {
    kv::base::Prompt prompt;
    prompt.text = pasteError_;
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    return;
  }
  // The paste may land outside the visible part, as when it goes to the right of the circuit, so
  // the view is fitted to show it.
  ZoomToExtents();
  AfterEdit();
}

void CCircuitView::OnPaste() { PasteFrom(true); }
void CCircuitView::OnPasteHere() { PasteFrom(false); }

void CCircuitView::OnUndo() {
  if (CCircuitDoc* doc = GetCircuitDocument(); doc && doc->Undo().CanUndo()) {
    doc->Undo().Undo(this);
    AfterEdit();
  }
}

void CCircuitView::OnRedo() {
  if (CCircuitDoc* doc = GetCircuitDocument(); doc && doc->Undo().CanRedo()) {
    doc->Undo().Redo(this);
    AfterEdit();
  }
}

void CCircuitView::OnUpdateHasSelection(kv::doc::CmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }

void CCircuitView::OnUpdateSelectAll(kv::doc::CmdUI* ui) {
  const CCircuitDoc* doc = GetCircuitDocument();
  ui->Enable(doc != nullptr && GetSelectedCount() < doc->GetElementCount());
}

void CCircuitView::OnUpdateRotate(kv::doc::CmdUI* ui) {
  bool device = false;
  if (const CCircuitDoc* doc = GetCircuitDocument())
    for (std::int32_t i : selection)
      if (i >= 0 && static_cast<std::size_t>(i) < doc->Elements().size()) {
        const auto& e = doc->Elements()[static_cast<std::size_t>(i)];
        // One device among the selected elements is enough to enable rotation; a selection made up
        // of wires leaves it disabled.
        device |= e && e->IsDevice();
      }
  ui->Enable(device);
}

void CCircuitView::OnUpdateTool(kv::doc::CmdUI* ui) {
  const CCircuitDoc* doc = GetCircuitDocument();
  const kv::doc::CommandId id = ui->Id();
  bool on = false;
  if (id == 32885) on = mode_ == kModeSelect;
  else if (id == 32892) on = mode_ == kModeDrawWire;
  else on = mode_ == kModePlaceDevice && doc != nullptr && doc->placementType == static_cast<std::int32_t>(id - 32885);
  ui->SetRadio(on);
}

void CCircuitView::OnUpdateLeaveTool(kv::doc::CmdUI* ui) { ui->Enable(mode_ != kModeSelect); }

void CCircuitView::OnUpdatePaste(kv::doc::CmdUI* ui) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ui->Enable(data != nullptr && data->hasFormat(CircuitClipboardMime()));
}

void CCircuitView::OnUpdateUndo(kv::doc::CmdUI* ui) {
  CCircuitDoc* doc = GetCircuitDocument();
  ui->Enable(doc != nullptr && doc->Undo().CanUndo());
  // The text is set just when there is something to undo, so a disabled command keeps its plain
  // wording.
  if (doc != nullptr && doc->Undo().CanUndo()) ui->SetText(doc->Undo().CommandText(false));
}

void CCircuitView::OnUpdateRedo(kv::doc::CmdUI* ui) {
  CCircuitDoc* doc = GetCircuitDocument();
  ui->Enable(doc != nullptr && doc->Undo().CanRedo());
  if (doc != nullptr && doc->Undo().CanRedo()) ui->SetText(doc->Undo().CommandText(true));
}

void CCircuitView::FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t) {
  CCircDevice* d = GetSelectedDevice();
  CCircuitDoc* doc = GetCircuitDocument();
  if (d == nullptr || doc == nullptr) return;
  kv::ui::PropertyGridBuilder builder(pane, 1);
  builder.BeginGroup(33964 + static_cast<unsigned>(d->type));
  if (d->type == CircuitType::kBlock) {
    std::string options;
    int index = -1, k = 0;
    if (CProblemDoc* problem = doc->LinkedProblem()) {
      std::vector<LabelNameRecord> names;
      problem->CollectModelLabelNames(names, 0);
      for (const LabelNameRecord& r : names) {
        // Labels that fail the check are left out, and k counts the accepted ones, so index is a
        // position in options. For labels A, B and C with B rejected, options is "A;C" and a
        // device named C gets index 1.
        if (CheckCircuitBlockLabel(*problem, r.Name(), false) != 0) continue;
        if (!options.empty()) options += ";";
        options += r.Name();
        if (!d->name.empty() && r.Name() == d->name) index = k;
        ++k;
      }
    }
    // If the device's label is not among the choices, index is -1 and the name is passed as text,
    // so the pane still shows it.
    builder.AddChoiceText(33994, options, index, index < 0 ? d->name : std::string());
  } else {
    builder.AddText(33994, d->name);
    const std::string unit =
        kv::common::GetLine(kv::common::LoadResString(5036 + static_cast<unsigned>(d->type)), 2);
    // The resource ids are a base plus the device type, so the order of CircuitType and that of
    // the resources must stay in step.
    builder.AddStringWithSuffix(33953 + static_cast<unsigned>(d->type), d->value, unit);
    if (CircuitShowsPhase(*doc, d->type)) builder.AddStringWithSuffix(33976, d->phase, "\u00B0");
  }
  builder.EndGroup();
}

const kv::doc::CommandMap& CCircuitView::GetCommandMap() const {
  // Built once, on the first call, and shared by all views of this class. It extends the base map,
  // so ids not listed here are still looked up there. A range entry passes its id on, and the
  // handler tells the commands apart by it.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CCircuitView>(CCommonCircuitView::GetCommandMap())
          .On(32805, &CCircuitView::OnSelectAll)
          .OnUpdate(32805, &CCircuitView::OnUpdateSelectAll)
          .On(32806, &CCircuitView::OnClearSelection)
          .OnUpdate(32806, &CCircuitView::OnUpdateHasSelection)
          .OnRange(32882, 32884, &CCircuitView::OnRotate)
          .OnUpdateRange(32882, 32884, &CCircuitView::OnUpdateRotate)
          .OnRange(32885, 32892, &CCircuitView::OnTool)
          .OnUpdateRange(32885, 32892, &CCircuitView::OnUpdateTool)
          .On(32911, &CCircuitView::OnLeaveTool)
          .OnUpdate(32911, &CCircuitView::OnUpdateLeaveTool)
          .On(32930, &CCircuitView::OnPasteHere)
          .OnUpdate(32930, &CCircuitView::OnUpdatePaste)
          .On(33102, &CCircuitView::OnProperties)
          .OnUpdate(33102, &CCircuitView::OnUpdateHasSelection)
          .On(57632, &CCircuitView::OnDelete)
          .OnUpdate(57632, &CCircuitView::OnUpdateHasSelection)
          .On(57634, &CCircuitView::OnCopy)
          .On(57635, &CCircuitView::OnCut)
          .OnUpdate(57635, &CCircuitView::OnUpdateHasSelection)
          .On(57637, &CCircuitView::OnPaste)
          .OnUpdate(57637, &CCircuitView::OnUpdatePaste)
          .On(57643, &CCircuitView::OnUndo)
          .OnUpdate(57643, &CCircuitView::OnUpdateUndo)
          .On(57644, &CCircuitView::OnRedo)
          .OnUpdate(57644, &CCircuitView::OnUpdateRedo);
  return map;
}

}  // namespace kv::circuit_gui
