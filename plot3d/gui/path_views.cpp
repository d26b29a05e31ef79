/*
 * Samples field values along a path of a 3D view and shows them as a plot with a legend and as a
 * table with two settings dialogs. The plot and the table each own a probe and register an
 * observer on the 3D view; a notification samples the probe again, and drawing or row filling then
 * reads the stored samples. Field names, units and the scale are taken once, on attaching, and
 * used by the later refreshes. The legend and the dialogs hold no samples: they change the plot's
 * active group and mask, or the table's options and sampling, through its setters. Sampling must
 * therefore come before drawing or filling, and columns must exist before rows are filled.
 */
#include "plot3d/gui/path_views.h"

#include <QDrag>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/resource_texts.h"
#include "platform/base/io/atomic_file.h"
#include "platform/gui/clipboard.h"
#include "plot3d/gui/view3d.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::plot3d {

// ---- XY plot ----

CView1D::CView1D() = default;

// The observer's lambda captures this, so it has to be removed before the object goes; otherwise
// the 3D view would call into a destroyed plot.
CView1D::~CView1D() { detach(); }

// view3d_ is a QPointer and turns null when the 3D view is destroyed first, in which case there is
// nothing left to unregister from. An observer_ of 0 stands for no registration, so a second call
// does nothing.
void CView1D::detach() {
  if (view3d_ && observer_) view3d_->removeObserver(observer_);
  observer_ = 0;
}

// Can be called again for another view or path, as the old observer is dropped first. The view
// needs its manager and context by now, since both are dereferenced. refresh() comes last because
// it uses probe_, info_ and scale_.
void CView1D::attachTo3DView(CView3D& view, const ContourSource* path) {
  detach();
  view3d_ = &view;
  probe_ = path ? std::make_unique<PathProbe>(path, nullptr, view.context()) : std::make_unique<PathProbe>(view.context());
  observer_ = view.addObserver([this](const WhatHappened&) { refresh(); });
  info_ = std::make_unique<FieldInfo>(view.manager()->fieldInfo());
  scale_ = view.context()->fieldScale();
  refresh();
}

void CView1D::refresh() {
  // Component number 14 supplies the unit of the path distance. Stored distances are divided by
  // its factor: with a factor of 0.001, a distance of 0.05 is plotted at 50. OnDraw() must use the
  // same factor, or the curves would not match the axis range set here.
  const double unit = info_ ? info_->unitFactor(14) : 1.0;
  if (info_) {
    const int first = activeGroup().components.front();
    // Each title is passed as a name part and a unit part, with the opening bracket ending the
    // first and the closing one ending the second. The y brackets are added only for a non-empty
    // unit, so a quantity without a unit gets no empty "()".
    std::string yName = info_->name(first), yUnit = info_->unit(first);
    if (!yUnit.empty()) {
      yName += " (";
      yUnit += ")";
    }
    const std::string xUnit = info_->unit(14) + ")";
    SetAxisTitles("L (", xUnit.c_str(), yName.c_str(), yUnit.c_str());
  }
  // The plot samples with default settings, so the rows chosen for a table do not affect it. The
  // range below is computed from these new samples and has to follow this call.
  if (probe_) probe_->sample(SamplingSettings{});
  range_ = plotRange(probe_ ? &probe_->samples() : nullptr, probe_ ? probe_->pathLength() : 0.0, activeGroup(), scale_, unit);
  SetDataRange(ui::DataRange{static_cast<float>(range_.left), static_cast<float>(range_.bottom), static_cast<float>(range_.right),
                             static_cast<float>(range_.top)},
               true);
  Invalidate();
  RenderNow();
}

// The group is switched first, so the mask goes to the group that is active after the loop. A
// component that is not the first of a group leaves the active group as it is. Both changes share
// one refresh(), and none happens if nothing changed, which spares a new sampling.
void CView1D::showComponents(int component, int mask) {
  bool changed = false;
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (groups_[g].components.front() == component && active_ != static_cast<int>(g)) {
      active_ = static_cast<int>(g);
      changed = true;
    }
  if (mask != 0xffff && groups_[static_cast<std::size_t>(active_)].mask != static_cast<std::uint32_t>(mask)) {
    groups_[static_cast<std::size_t>(active_)].mask = static_cast<std::uint32_t>(mask);
    changed = true;
  }
  if (changed) refresh();
}

// Data 2 flips bit 2 (value 4) in the active group's mask, whichever group the item belongs to.
// Data 1003 becomes showComponents(3, 0xffff), which activates the group starting with component 3
// and keeps its mask.
void CView1D::toggleLegendItem(int data) {
  if (data >= 0 && data < 1000) {
    groups_[static_cast<std::size_t>(active_)].mask ^= 1u << data;
    refresh();
  } else if (data >= 1000 && data <= 1009) {
    showComponents(data - 1000, 0xffff);
  }
}

void CView1D::setMonochrome(bool on) {
  SetMonochrome(on);
  Invalidate();
  RenderNow();
}

// Logical y grows upwards from the plot's lower left corner while widget y grows downwards, hence
// the subtraction. With originY 0, height 300 and a near margin of 30, oy is 270, and a logical y
// of 50 gives pixel 220.
QPoint CView1D::pixelOf(double x, double y) const {
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void CView1D::OnDraw(gfx::DC& dc) {
  std::optional<ui::CurrentPenBrushSet> set;
  // On screen the pen set is chosen here and held until the function returns, so the axes and the
  // curves share it. When printing, none is chosen, so the caller must already have made one
  // current: Current() is dereferenced below.
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? ui::PenBrushSet::ScreenMonochrome() : ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (!probe_ || probe_->sampleCount() == 0) return;
  const ui::PenBrushSet& pens = *ui::PenBrushSet::Current();
  const ui::PlotTransform& t = Transform();
  const double unit = info_ ? info_->unitFactor(14) : 1.0;
  const gfx::Pen old = dc.GetPen();
  const auto& group = activeGroup();
  const auto& samples = probe_->samples();
  // The pen follows the component's position in the group, not the number of curves drawn so far,
  // so unticking one component leaves the colours of the others alone. curveColour() uses the same
  // rule, and the two must change together.
  for (std::size_t i = 0; i < group.components.size(); ++i) {
    const int c = group.components[i];
    if (!(group.mask & (1u << c))) continue;
    dc.SelectPen(pens.curvePens[i % 15]);
    // Starts at the second sample because each step draws a line from the one before; a path with
    // a single sample shows no curve.
    for (std::size_t k = 1; k < samples.size(); ++k) {
      dc.MoveTo(t.PlotToLogical({static_cast<float>(samples[k - 1].distance / unit), static_cast<float>(value(samples[k - 1], c, scale_))}));
      dc.LineTo(t.PlotToLogical({static_cast<float>(samples[k].distance / unit), static_cast<float>(value(samples[k], c, scale_))}));
    }
  }
  dc.SelectPen(old);
}

namespace {

/// Draws a ticked component's curve line after its text, as the plot draws it.
class LegendItemDelegate final : public QStyledItemDelegate {
public:
  explicit LegendItemDelegate(CView1DLegend& legend) : QStyledItemDelegate(&legend), legend_(legend) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const std::optional<QColor> colour = legend_.curveColour(legend_.itemOf(index));
    if (!colour) return;
    // The line begins 5 pixels after the estimated end of the text and stops 5 before the
    // viewport's right edge. An item rectangle starting at 20 with text 30 wide gives textEnd 74
    // and a line from 79.
    const int textEnd = option.rect.left() + 24 + option.fontMetrics.horizontalAdvance(index.data().toString());
    const int y = option.rect.center().y();
    painter->save();
    painter->setPen(QPen(*colour, 2));
    painter->drawLine(textEnd + 5, y, legend_.viewport()->width() - 5, y);
    painter->restore();
  }

private:
  CView1DLegend& legend_;
};

}  // namespace

// The test for 1000 comes before the shift, so a group's number never reaches the mask. The colour
// is that of the component's position in the active group: in a group of 4, 5, 6 and 7, component
// 6 is at position 2 and takes pen 2, even if 4 and 5 are unticked.
std::optional<QColor> CView1DLegend::curveColour(const QTreeWidgetItem* item) const {
  if (!item || !item->parent()) return std::nullopt;
  const int c = item->data(0, Qt::UserRole).toInt();
  const auto& group = plot_.activeGroup();
  if (c >= 1000 || !((group.mask >> c) & 1u)) return std::nullopt;
  const auto at = std::find(group.components.begin(), group.components.end(), c);
  if (at == group.components.end()) return std::nullopt;
  const ui::PenBrushSet& pens = plot_.IsMonochrome() ? ui::PenBrushSet::ScreenMonochrome() : ui::PenBrushSet::ScreenColour();
  const gfx::COLORREF rgb = pens.curvePens[static_cast<std::size_t>(at - group.components.begin()) % 15].colour;
  return QColor(gfx::GetRValue(rgb), gfx::GetGValue(rgb), gfx::GetBValue(rgb));
}

// Only a reference to the plot is kept, so the plot must outlive the legend.
CView1DLegend::CView1DLegend(CView1D& plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setHeaderHidden(true);
  // A view does not take ownership of its delegate; this one is deleted with the legend because
  // its constructor passes the legend as parent.
  setItemDelegate(new LegendItemDelegate(*this));
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // fill() sets check states, and each of those emits itemChanged. Without this guard, building
    // the tree would flip bits in the plot's mask.
    if (filling_) return;
    const int data = item->data(0, Qt::UserRole).toInt();
    if (data < 1000) {
      // itemChanged also reports changes other than the tick, and toggleLegendItem() flips rather
      // than sets. Comparing with the mask first makes sure a bit is flipped only when the tick
      // really differs from it.
      const bool on = (plot_.activeGroup().mask >> data) & 1u;
      if (on != (item->checkState(0) == Qt::Checked)) plot_.toggleLegendItem(data);
    }
  });
  // Expanding a group activates it in the plot, then syncGroups() collapses the rest. That call
  // expands items itself, and filling_ keeps the resulting signals from coming back here.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (filling_) return;
    plot_.toggleLegendItem(item->data(0, Qt::UserRole).toInt());
    syncGroups();
  });
  fill();
}

void CView1DLegend::fill() {
  filling_ = true;
  clear();
  FieldInfo info(0, 0);
  for (const auto& g : plot_.groups()) {
    auto* group = new QTreeWidgetItem(this, {QString::fromStdString(info.name(g.components.front(), true))});
    // Group items carry 1000 plus their first component, which keeps them apart from component
    // items in the same data role. toggleLegendItem() and syncGroups() rely on this offset.
    group->setData(0, Qt::UserRole, 1000 + g.components.front());
    group->setToolTip(0, QString::fromStdString(info.legendCaption(g.components.front())));
    for (int c : g.components) {
      auto* item = new QTreeWidgetItem(group, {QString::fromStdString(info.symbol(c, true))});
      // The tip names the component in full: name, symbol and unit.
      item->setToolTip(0, QString::fromStdString(info.legendCaption(c)));
      item->setData(0, Qt::UserRole, c);
      item->setCheckState(0, (g.mask >> c) & 1u ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_ = false;
  syncGroups();
}

void CView1DLegend::syncGroups() {
  filling_ = true;
  const int active = 1000 + plot_.activeGroup().components.front();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = topLevelItem(i);
    g->setExpanded(g->data(0, Qt::UserRole).toInt() == active);
  }
  filling_ = false;
  viewport()->update();
}

// ---- table ----

CViewTable::CViewTable(QWidget* parent) : ui::CListViewEx(parent) {
  SetFullRowSelect(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
}

CViewTable::~CViewTable() { detach(); }

// Climbs the widget parents and returns the nearest one that is a frame, however many plain
// widgets lie between; null when there is none.
kv::doc::Frame* CViewTable::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

void CViewTable::detach() {
  if (view3d_ && observer_) view3d_->removeObserver(observer_);
  observer_ = 0;
}

void CViewTable::attachTo3DView(CView3D& view, const ContourSource* path) {
  detach();
  view3d_ = &view;
  probe_ = path ? std::make_unique<PathProbe>(path, nullptr, view.context()) : std::make_unique<PathProbe>(view.context());
  // The table samples again only for notifications with code 1, while the plot refreshes on every
  // one.
  observer_ = view.addObserver([this](const WhatHappened& w) {
    if (w.code == 1) {
      segments_ = probe_->sample(sampling_);
      fillRows();
    }
  });
  info_ = std::make_unique<FieldInfo>(view.manager()->fieldInfo());
  scale_ = view.context()->fieldScale();
  // Columns are built only when there are none, so attaching to another view keeps those already
  // shown. Options set before the first attachment take effect here, because without info_
  // buildColumns() leaves the list empty.
  if (columns_.empty()) buildColumns();
  segments_ = probe_->sample(sampling_);
  fillRows();
}

void CViewTable::buildColumns() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  // The namespace is needed because the member function of the same name hides the free one.
  columns_ = info_ ? plot3d::buildColumns(*info_, options_) : std::vector<TableColumn>{};
  for (std::size_t j = 0; j < columns_.size(); ++j)
    InsertColumn(static_cast<int>(j), QString::fromStdString(columns_[j].title), gui::LVCFMT_RIGHT,
                 fontMetrics().horizontalAdvance("-0.123456e+10"));
}

// Shows the samples the probe already holds and takes no new ones, so callers run sample() first.
// Without a probe the table is left empty.
void CViewTable::fillRows() {
  DeleteAllItems();
  if (!probe_) return;
  const auto& samples = probe_->samples();
  for (std::size_t k = 0; k < samples.size(); ++k) {
    InsertItem(static_cast<int>(k), QString());
    for (std::size_t j = 0; j < columns_.size(); ++j)
      SetItemText(static_cast<int>(k), static_cast<int>(j), QString::fromStdString(cellText(samples[k], columns_[j], scale_)));
  }
}

void CViewTable::setOptions(const TableOptions& options) {
  options_ = options;
  DeleteAllItems();
  buildColumns();
  if (probe_) segments_ = probe_->sample(sampling_);
  fillRows();
}

void CViewTable::setSampling(const SamplingSettings& settings) {
  sampling_ = settings;
  if (probe_) segments_ = probe_->sample(sampling_);
  fillRows();
}

// Cells are read back from the list, so the output carries the numbers as displayed, not the
// samples' full precision. With all false and nothing selected, only the header is written.
std::string CViewTable::text(TableFormat format, bool all) const {
  std::ostringstream out;
  writeHeader(out, columns_, format);
  for (int k = 0; k < GetItemCount(); ++k) {
    if (!all && !(GetItemState(k, gui::LVIS_SELECTED) & gui::LVIS_SELECTED)) continue;
    std::vector<std::string> cells;
    for (std::size_t j = 0; j < columns_.size(); ++j) cells.push_back(GetItemText(k, static_cast<int>(j)).toStdString());
    writeRow(out, cells, format);
    out << "\r\n";
  }
  return out.str();
}

bool CViewTable::saveAs(const std::string& path, std::string* why) const {
  const std::string body = text(TableFormat::kFile, true);
  // The writer reports success with an empty string; any other text is the reason, passed on only
  // if the caller gave a place for it.
  const std::string error =
      base::WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  if (error.empty()) return true;
  if (why) *why = error;
  return false;
}

void CViewTable::selectAll() {
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, gui::LVIS_SELECTED, gui::LVIS_SELECTED);
}

// Returns a new object that the caller must hand on; startDrag() gives it to the QDrag, which
// takes ownership. copy() casts it back to gui::DataSource, so this function must go on creating
// that type.
QMimeData* CViewTable::rowsData() const {
  auto* source = new gui::DataSource;
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(text(TableFormat::kText, false)));
  source->CacheData(QString::fromStdString(gui::MimeTypeForFormatName("Csv")), QByteArray::fromStdString(text(TableFormat::kCsv, false)));
  return source;
}

void CViewTable::copy() const { gui::DataSource::SetClipboard(static_cast<gui::DataSource*>(rowsData())); }

void CViewTable::startDrag(Qt::DropActions) {
  if (GetItemCount() == 0) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(rowsData());
  // Copying is the only action offered, so a drop target cannot request a move and the rows stay
  // in the table.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

ColumnsDialog* CViewTable::openColumnsDialog() {
  if (!columnsDialog_) columnsDialog_ = new ColumnsDialog(*this, this);
  columnsDialog_->show();
  columnsDialog_->raise();
  return columnsDialog_;
}

RowsDialog* CViewTable::openRowsDialog() {
  // This check also protects the dialog's constructor, which dereferences the probe and divides by
  // the length unit's factor without testing for a missing path.
  if (!commandEnabled(35526)) return nullptr;
  if (!rowsDialog_) rowsDialog_ = new RowsDialog(*this, view3d_ ? view3d_->lengthUnit() : 0, this);
  rowsDialog_->show();
  rowsDialog_->raise();
  return rowsDialog_;
}

bool CViewTable::runCommand(unsigned id) {
  // Handled ahead of the commandEnabled() test because choosing columns needs no rows.
  if (id == 35527) {
    openColumnsDialog();
    return true;
  }
  if (id == 35526) return openRowsDialog() != nullptr;
  if (!commandEnabled(id)) return false;
  if (id == 32805) selectAll();
  else if (id == 57634) copy();
  else return false;
  return true;
}

bool CViewTable::commandEnabled(unsigned id) const {
  if (id == 35526) return probe_ && probe_->pathLength() > 0;
  return (id == 32805 || id == 57634) && GetItemCount() > 0;
}

ColumnsDialog::ColumnsDialog(CViewTable& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("results3d-columns-dialog"));
  setWindowTitle(QStringLiteral("Columns"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  const TableOptions& o = table.options();
  for (int c : tableComponentOrder()) {
    const std::string text = table.fieldInfo() ? table.fieldInfo()->describe(c) : std::to_string(c);
    auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
    // The component number travels with the item, so apply() does not depend on the order of the
    // list.
    item->setData(Qt::UserRole, c);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState((o.mask >> c) & 1u ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list_);
  auto* ticks = new QHBoxLayout;
  tickAll_ = new QPushButton(QStringLiteral("Tick all"), this);
  untickAll_ = new QPushButton(QStringLiteral("Untick all"), this);
  ticks->addWidget(tickAll_);
  ticks->addWidget(untickAll_);
  layout->addLayout(ticks);
  // Captured by value in both connections below, since this local is gone by the time a button is
  // clicked.
  auto tickEvery = [this](bool on) {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  connect(tickAll_, &QPushButton::clicked, this, [tickEvery] { tickEvery(true); });
  connect(untickAll_, &QPushButton::clicked, this, [tickEvery] { tickEvery(false); });
  name_ = new QCheckBox(QStringLiteral("Names"), this);
  symbol_ = new QCheckBox(QStringLiteral("Symbols"), this);
  unit_ = new QCheckBox(QStringLiteral("Units"), this);
  name_->setChecked(o.showName);
  symbol_->setChecked(o.showSymbol);
  unit_->setChecked(o.showUnit);
  for (QCheckBox* c : {name_, symbol_, unit_}) layout->addWidget(c);
  contents_ = new QRadioButton(QStringLiteral("Widths fit the values"), this);
  header_ = new QRadioButton(QStringLiteral("Widths fit the values and titles"), this);
  (o.widthMode == 1 ? header_ : contents_)->setChecked(true);
  layout->addWidget(contents_);
  layout->addWidget(header_);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  layout->addWidget(ok_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
}

void ColumnsDialog::apply() {
  // Starting from the table's current options keeps the mask bits of components that are not
  // listed. For a mask of 5 with components 0 and 1 ticked and 2 unticked, the loop yields 3.
  TableOptions o = table_.options();
  o.showName = name_->isChecked();
  o.showSymbol = symbol_->isChecked();
  o.showUnit = unit_->isChecked();
  o.widthMode = header_->isChecked() ? 1 : 0;
  for (int i = 0; i < list_->count(); ++i) {
    const int c = list_->item(i)->data(Qt::UserRole).toInt();
    if (list_->item(i)->checkState() == Qt::Checked) o.mask |= 1u << c;
    else o.mask &= ~(1u << c);
  }
  table_.setOptions(o);
}

namespace {

QString numberText(double v) { return QString::fromStdString(common::FormatNumberString(v, -11, 5)).trimmed(); }

// A resource text whose "%s" markers take the texts in turn.
std::string fillMarkers(std::string text, const std::vector<std::string>& values) {
  // The search resumes after each inserted text, so a "%s" inside a value is not filled in turn.
  // "%s %s" with "2.5" and "mm" gives "2.5 mm". Surplus values are dropped and surplus markers
  // stay.
  std::size_t at = 0;
  for (const std::string& v : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    at += v.size();
  }
  return text;
}

// A number typed in C or local form; false for anything else.
bool readNumber(const QString& text, double* value) {
  bool ok = false;
  *value = QString(text).trimmed().replace(',', '.').toDouble(&ok);
  return ok && std::isfinite(*value);
}

}  // namespace

RowsDialog::RowsDialog(CViewTable& table, int lengthUnit, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("results3d-rows-dialog"));
  setWindowTitle(QStringLiteral("Rows"));
  unit_ = lengthUnitFactor(lengthUnit);
  const PathProbe& probe = *table.probe();
  // Lengths are converted to display units once, so they can be combined directly with the step as
  // typed; apply() converts the step back.
  total_ = probe.pathLength() / unit_;
  first_ = probe.segmentLength(0) / unit_;
  const SamplingSettings& s = table.sampling();
  auto* layout = new QVBoxLayout(this);
  const std::string unitName = common::GetLengthUnitName(lengthUnit);
  info_ = new QLabel(QString::fromStdString(fillMarkers(
                         common::LoadResString(35410), {numberText(total_).toStdString(), unitName, std::to_string(table.segmentCount())})),
                     this);
  layout->addWidget(info_);
  auto* grid = new QGridLayout;
  count_ = new QLineEdit(this);
  step_ = new QLineEdit(this);
  grid->addWidget(new QLabel(QStringLiteral("Rows"), this), 0, 0);
  grid->addWidget(count_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Step, ") + QString::fromStdString(unitName), this), 1, 0);
  grid->addWidget(step_, 1, 1);
  layout->addLayout(grid);
  whole_ = new QRadioButton(QStringLiteral("Over the whole path"), this);
  each_ = new QRadioButton(QStringLiteral("Over each part"), this);
  (s.perPart ? each_ : whole_)->setChecked(true);
  nodes_ = new QCheckBox(QStringLiteral("Also at the nodes between the parts"), this);
  nodes_->setChecked(s.nodesToo);
  for (QWidget* w : std::initializer_list<QWidget*>{whole_, each_, nodes_}) layout->addWidget(w);
  error_ = new QLabel(this);
  error_->setStyleSheet(QStringLiteral("color: #b00000"));
  layout->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // The opening values: the step given, or the count with the step it makes.
  if (s.usesStep()) {
    stepMode_ = true;
    step_->setText(numberText(s.step / unit_));
    count_->setText(QString::number(rowsCountOfStep(s.step / unit_, s.perPart, total_, first_)));
    step_->setFocus();
  } else {
    count_->setText(QString::number(s.count));
    step_->setText(numberText(rowsStepOfCount(static_cast<double>(s.count), s.perPart, total_, first_)));
    count_->setFocus();
  }
  // The slots are connected after the opening values are in place, so setting the radio buttons
  // above does not start a recalculation. textEdited reports only the user's typing, so the
  // setText() calls in countEdited() and stepEdited() do not trigger each other.
  connect(count_, &QLineEdit::textEdited, this, [this] { countEdited(); });
  connect(step_, &QLineEdit::textEdited, this, [this] { stepEdited(); });
  // One button of the exclusive pair is enough, as it toggles whenever the choice changes.
  connect(whole_, &QRadioButton::toggled, this, [this] { partChanged(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (apply()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void RowsDialog::countEdited() {
  double n = 0;
  if (!readNumber(count_->text(), &n) || n < 2) {
    error_->setText(QString::fromStdString(common::LoadResString(35412)));
    return;
  }
  error_->clear();
  stepMode_ = false;
  // A fractional count is rounded down, as the cast in apply() does: 7.9 gives the step for 7
  // rows.
  step_->setText(numberText(rowsStepOfCount(std::floor(n), perPart(), total_, first_)));
}

void RowsDialog::stepEdited() {
  double step = 0;
  if (!readNumber(step_->text(), &step) || step <= 0) {
    error_->setText(QString::fromStdString(common::LoadResString(35411)));
    return;
  }
  error_->clear();
  stepMode_ = true;
  count_->setText(QString::number(rowsCountOfStep(step, perPart(), total_, first_)));
}

// Runs the handler of the field that was given last, so that value stays and the other is worked
// out again for the new choice.
void RowsDialog::partChanged() {
  if (stepMode_) stepEdited();
  else countEdited();
}

bool RowsDialog::apply() {
  // Starts from the table's settings and reads only the field that drives, because the other holds
  // a result rounded for display. The field not used is stored as 0. A step of 2.5 with a unit
  // factor of 0.001 is stored as 0.0025. On a wrong number the table is left untouched and false
  // keeps the dialog open.
  SamplingSettings s = table_.sampling();
  double n = 0, step = 0;
  if (stepMode_) {
    if (!readNumber(step_->text(), &step) || step <= 0) {
      error_->setText(QString::fromStdString(common::LoadResString(35411)));
      step_->setFocus();
      return false;
    }
    s.step = step * unit_;
    s.count = 0;
  } else {
    if (!readNumber(count_->text(), &n) || n < 2) {
      error_->setText(QString::fromStdString(common::LoadResString(35412)));
      count_->setFocus();
      return false;
    }
    s.step = 0;
    s.count = static_cast<std::uint64_t>(n);
  }
  s.useOwnPoints = false;
  s.perPart = perPart();
  s.nodesToo = nodes_->isChecked();
  error_->clear();
  table_.setSampling(s);
  return true;
}

}  // namespace kv::plot3d
