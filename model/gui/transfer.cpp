/*
 * Carries the selected part of a 2D model through the clipboard, through drag and drop, and
 * through drags within the view. copyData builds the payload, six floats of header followed by the
 * stream of the copy set, and pasteData and dropData read it back and differ mainly in where they
 * place it. A drag inside the view needs no payload: startDrag keeps outlines, dragOver shifts
 * them and drop changes the document, while dragOutside turns such a drag into a system one.
 * Document changes run between DoOperation and EndOperation, so each is one undo step. The marks
 * set on the pool records are shared state and are cleared after use.
 */
#include "model/gui/transfer.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/closure_marks.h"
#include "model/edit/copy_operator.h"
#include "model/edit/copy_set_stream_operator.h"
#include "model/edit/delete_selection.h"
#include "model/edit/move_in_place.h"
#include "model/gui/sketch_style.h"
#include "model/gui/view2d.h"
#include "model/sketch/block_fill.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/gui/clipboard.h"
#include "view3d/visual/scene_export.h"

namespace kv::sketch2d {

using namespace ModelSpace;

const char* ModelClipboardMime() {
  // Static, so the returned pointer stays valid after the call.
  static const std::string mime = kv::gui::MimeTypeForFormatName("Kelvane Clipboard Format");
  return mime.c_str();
}

// Reads six 32-bit words in the order in which copyData writes them. On false the header may be
// partly filled and must not be used.
bool ReadClipHeader(const QByteArray& bytes, ClipHeader& h) {
  kv::gui::PayloadReader reader(bytes);
  float* fields[] = {&h.refX, &h.refY, &h.minX, &h.minY, &h.maxX, &h.maxY};
  for (float* f : fields) {
    std::uint32_t bits = 0;
    if (!reader.U32(bits)) return false;
    *f = std::bit_cast<float>(bits);
  }
  return true;
}

namespace {

// Writes the lowest byte first whatever the machine's byte order: 1.0f has the bits 0x3F800000 and
// goes out as 00 00 80 3F.
void PutFloat(QByteArray& out, float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.append(static_cast<char>((bits >> (8 * k)) & 0xFF));
}

}  // namespace

// One actor serves all drags. It starts hidden with empty geometry, so dragOver merely swaps the
// data, and it cannot be picked, so it does not get in the way of picks under the cursor.
TransferHandler::TransferHandler(View2d& view) : view_(view) {
  dragged_ = vtkSmartPointer<vtkActor>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  dragged_->SetMapper(mapper);
  const auto c = kv::visual::Style(view.styles(), "Sketch2d.DraggedEdge").getColor("Color");
  dragged_->GetProperty()->SetColor(c[0], c[1], c[2]);
  dragged_->GetProperty()->LightingOff();
  dragged_->GetProperty()->SetLineWidth(2);
  dragged_->VisibilityOff();
  dragged_->PickableOff();
  view.addPart(dragged_, kLayerDragged);
}

// The view must still exist here, so it has to outlive the handler.
TransferHandler::~TransferHandler() { view_.removePart(dragged_, kLayerDragged); }

// Box of the marked records as min x, min y, max x, max y. The caller must have run
// SelectionClosure::Mark and not yet cleared the marks. The result has an extent in both
// directions even for a single node or a straight line.
std::array<float, 4> TransferHandler::MarkedBounds() const {
  CModelDocImpl& doc = view_.document();
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  auto add = [&](float x, float y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (ShowsNode(*n) && (n->flags & kMarkInvolved)) add(n->x, n->y);
  // An arc can bulge beyond its end nodes, so the points of its polyline are added. A straight
  // edge stays within the box of its ends.
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (ShowsEdge(*e) && (e->flags & kMarkTaken) && e->IsArc())
      for (auto p : EdgePolyline(*e)) add(p.x, p.y);
  // A single point is joined with the origin and the box doubled, which puts the point at its
  // centre: (3, 4) gives (0, 0) to (6, 8). With nothing marked, all four start from 0 instead of
  // the FLT_MAX limits.
  if (x0 == FLT_MAX || (x0 == x1 && y0 == y1)) {
    if (x0 == FLT_MAX) x0 = x1 = y0 = y1 = 0;
    add(0, 0);
    x0 *= 2, y0 *= 2, x1 *= 2, y1 *= 2;
  }
  const float w = x1 - x0, h = y1 - y0;
  // A box with practically no width or height is widened by 5 percent of the other side at both
  // ends: a vertical line of height 2 becomes 0.2 wide.
  if (w < 1.19e-6f * h) x0 -= 0.05f * h, x1 += 0.05f * h;
  else if (h < 1.19e-6f * w) y0 -= 0.05f * w, y1 += 0.05f * w;
  // Reached by a point at the origin or by no marked records, where doubling changes nothing; the
  // box is then one length unit each way.
  if (x0 == x1 && y0 == y1) {
    const float f = static_cast<float>(doc.UnitFactor());
    return {-f, -f, f, f};
  }
  return {x0, y0, x1, y1};
}

// Returns an empty array when nothing is selected, which copy and dragOutside take as nothing to
// do.
QByteArray TransferHandler::copyData() {
  if (!view_.hasSelection()) return {};
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  // MarkedBounds reads these marks, so this has to come first and ClearMarks after it.
  SelectionClosure(doc, ctx).Mark();
  const auto box = MarkedBounds();
  QByteArray out;
  // The lower left corner is written twice, first as the reference point and then as the minimum.
  // Readers place the data by the reference point.
  for (float v : {box[0], box[1], box[0], box[1], box[2], box[3]}) PutFloat(out, v);
  {
    // Default transform and one copy: the objects are written where they are, and the reader
    // applies the shift.
    CopyOperator op(CopyTransform{}, 1, doc, view_.grid().tolerance(), ctx);
    op.CollectSelected();
    kv::base::MemFile file(4096);
    WriteCopySet(file, op, doc);
    const auto data = file.Data();
    out.append(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
  }
  doc.ClearMarks();
  return out;
}

void TransferHandler::copy() {
  const QByteArray bytes = copyData();
  if (bytes.isEmpty()) return;
  auto* source = new kv::gui::DataSource;
  source->CacheData(ModelClipboardMime(), bytes);
  // The picture is an extra for other programs; if none can be taken, the model data is still
  // offered.
  const QImage picture = kv::visual::GrabPicture(view_.renderWindow());
  if (!picture.isNull()) source->setImageData(picture);
  kv::gui::DataSource::SetClipboard(source);
}

void TransferHandler::cut() {
  if (!view_.hasSelection()) return;
  // Has to come before the deletion, while the selection still exists.
  copy();
  CModelDocImpl& doc = view_.document();
  // The deletion records into the cut's own operation.
  SelectionContext recording = view_.selectionContext();
  // Changed on a copy, so the view's own context stays as it is.
  recording.isView = 0;
  doc.DoOperation(std::make_unique<CutOperation>(&doc), view_.selectionContext());
  DeleteSelection(doc, recording);
  doc.EndOperation();
}

bool TransferHandler::hasClipboardData() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && data->hasFormat(ModelClipboardMime());
}

// Returns an error text, which is also kept in error_; an empty result means that the data went
// in.
std::string TransferHandler::paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasFormat(ModelClipboardMime())) return error_ = "The clipboard holds no model data.";
  return pasteData(data->data(ModelClipboardMime()));
}

std::string TransferHandler::pasteData(const QByteArray& bytes) {
  error_.clear();
  ClipHeader header;
  if (!ReadClipHeader(bytes, header)) return error_ = "The model data on the clipboard is damaged: it ends inside its header.";
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  const auto bounds = view_.sketchModel().modelBounds();
  // Places the copy to the right of the model with a gap of a tenth of its width. For a model from
  // 0 to 10 and a reference x of 2 the shift is 10 + 1 - 2 = 9, so the left edge lands at 11. The
  // height is kept.
  const double gap = 0.1 * (bounds[2] - bounds[0]);
  CopyTransform transform;
  transform.vx = static_cast<float>(bounds[2] + gap - header.refX);
  transform.vy = 0;
  CopyOperator op(transform, 1, doc, view_.grid().tolerance(), ctx);
  // The header is six floats of 4 bytes, and reading it has succeeded, so at least 24 bytes are
  // there.
  std::vector<std::uint8_t> body(bytes.begin() + 24, bytes.end());
  // The body is read before the operation is opened, so damaged data ends here without an undo
  // entry and with the selection intact.
  try {
    kv::base::MemFile file(body.data(), body.size());
    op.Read(file);
  } catch (const std::exception& e) {
    return error_ = std::string("The model data on the clipboard is damaged: ") + e.what();
  }
  doc.DoOperation(std::make_unique<PasteOperation>(&doc), ctx);
  op.Relink();
  // The old selection is dropped inside the operation, before the copies go in.
  DeselectAll(doc, ctx);
  op.Run();
  doc.EndOperation();
  return {};
}

std::string TransferHandler::dropData(const QByteArray& bytes, Pt p) {
  error_.clear();
  ClipHeader header;
  if (!ReadClipHeader(bytes, header)) return error_ = "The dropped model data is damaged: it ends inside its header.";
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  // The reference corner of the data lands on the snapped drop point: with the corner at (2, 1)
  // and a drop at (5, 5) everything shifts by (3, 4).
  const Pt c = view_.grid().snap(p);
  CopyTransform transform;
  transform.vx = static_cast<float>(c.x - header.refX);
  transform.vy = static_cast<float>(c.y - header.refY);
  CopyOperator op(transform, 1, doc, view_.grid().tolerance(), ctx);
  std::vector<std::uint8_t> body(bytes.begin() + 24, bytes.end());
  // As in pasteData, reading comes first so that a failure leaves the document as it was.
  try {
    kv::base::MemFile file(body.data(), body.size());
    op.Read(file);
  } catch (const std::exception& e) {
    return error_ = std::string("The dropped model data is damaged: ") + e.what();
  }
  doc.DoOperation(std::make_unique<DropOperation>(&doc), ctx);
  op.Relink();
  DeselectAll(doc, ctx);
  op.Run();
  doc.EndOperation();
  return {};
}

void TransferHandler::dragOutside() {
  // The system drag below runs its own event loop, in which further mouse moves can arrive;
  // outside_ keeps them from starting a second one.
  if (!dragging_ || outside_) return;
  outside_ = true;
  const QByteArray bytes = copyData();
  // Ends the drag inside the view, so its outline and status hint are gone before the system drag
  // takes over.
  reset();
  if (bytes.isEmpty()) return;
  // The reference point is the cursor's snapped place where the drag left, as inside.
  QByteArray data = bytes;
  auto* mime = new kv::gui::DataSource;
  mime->CacheData(ModelClipboardMime(), data);
  auto* drag = new QDrag(&view_);
  drag->setMimeData(mime);
  // Blocks until the drop or its cancelling. Copy is the default action.
  const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  // After a move the target has its copy and the originals are deleted here. The selection is
  // checked again because events were handled in the meantime.
  if (result == Qt::MoveAction && view_.hasSelection()) {
    CModelDocImpl& doc = view_.document();
    SelectionContext recording = view_.selectionContext();
    recording.isView = 0;  // records into the operation opened here
    doc.DoOperation(std::make_unique<DeleteSelectionOperation>(&doc, 32134), view_.selectionContext());
    DeleteSelection(doc, recording);
    doc.EndOperation();
  }
  outside_ = false;
}

// Takes the outlines once, at their original places; dragOver shifts them by the way from origin_,
// so rounding does not build up from move to move.
void TransferHandler::startDrag(Pt p) {
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  SelectionClosure(doc, ctx).Mark();
  preview_.clear();
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (ShowsEdge(*e) && (e->flags & (kMarkTaken | kMarkInvolved))) {
      std::vector<std::array<float, 2>> line;
      for (auto q : EdgePolyline(*e)) line.push_back({q.x, q.y});
      preview_.push_back(std::move(line));
    }
  doc.ClearMarks();
  view_.style().drawTracker().updateCursor(p);
  // The tracker's point, not the raw cursor, so that start and end of the drag are measured in the
  // same way.
  origin_ = view_.style().drawTracker().currentPoint();
  dragging_ = true;
  // No key state equals -1, so the first dragOver shows its hint.
  keys_ = -1;
  view_.beginPairDisplay();
  dragOver(p);
}

// Packs the keys into two bits, Ctrl as 1 and Shift as 2, and writes to the status line only when
// they change, since dragOver calls this on each mouse move.
void TransferHandler::keyFeedback(bool fromHere, bool ctrl, bool shift) {
  const int keys = (ctrl ? 1 : 0) | (shift ? 2 : 0);
  if (keys == keys_) return;
  keys_ = keys;
  // A drag inside the window moves with the connections stretching whether Shift is down
  // or not, so Shift alone gets the plain hint.
  view_.showStatusMessage(fromHere ? (ctrl ? 5114 : 5112) : (ctrl ? 5097 : 5098));
}

void TransferHandler::endKeyFeedback() {
  // Clears the status line only if a hint was shown, so that another message is not wiped.
  if (keys_ >= 0) view_.showStatusMessage(0);
  keys_ = -1;
}

void TransferHandler::dragOver(Pt p, bool ctrl, bool shift) {
  if (!dragging_) return;
  keyFeedback(true, ctrl, shift);
  DrawTracker& tracker = view_.style().drawTracker();
  tracker.updateCursor(p);
  const Pt c = tracker.currentPoint();
  view_.showPointPair(origin_, c, false);
  const float dx = static_cast<float>(c.x - origin_.x), dy = static_cast<float>(c.y - origin_.y);
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& line : preview_) {
    // The cell is opened with its number of points, and exactly that many must follow.
    lines->InsertNextCell(static_cast<vtkIdType>(line.size()));
    for (const auto& q : line) lines->InsertCellPoint(pts->InsertNextPoint(q[0] + dx, q[1] + dy, 0));
  }
  data->SetPoints(pts);
  data->SetLines(lines);
  vtkPolyDataMapper::SafeDownCast(dragged_->GetMapper())->SetInputData(data);
  dragged_->VisibilityOn();
  view_.invalidate();
}

void TransferHandler::drop(Pt p, bool ctrl, bool /*shift*/) {
  if (!dragging_) return;
  view_.style().drawTracker().updateCursor(p);
  const Pt c = view_.style().drawTracker().currentPoint();
  CopyTransform transform;
  transform.vx = static_cast<float>(c.x - origin_.x);
  transform.vy = static_cast<float>(c.y - origin_.y);
  // The shift has been computed by now, so the preview can go before the document changes.
  reset();
  // A drag that ends where it began makes no undo entry.
  if (transform.vx == 0 && transform.vy == 0) return;
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  doc.DoOperation(std::make_unique<DragOperation>(), ctx);
  // Ctrl is read at the drop, so it can be pressed or released during the drag: with it the
  // selection is copied, without it moved in place.
  if (ctrl) {
    CopyWithTransform(doc, transform, 1, ctx);
  } else {
    error_ = MoveSelectionInPlace(doc, transform, ctx);
  }
  doc.EndOperation();
}

// Ends the display of a drag without touching the document. Both drop and dragOutside use it, so
// it leaves outside_ and error_ to them.
void TransferHandler::reset() {
  endKeyFeedback();
  dragging_ = false;
  preview_.clear();
  dragged_->VisibilityOff();
  view_.style().drawTracker().hideMarkers();
  view_.endPairDisplay();
  view_.invalidate();
}

}  // namespace kv::sketch2d
