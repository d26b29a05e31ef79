/*
 * Gives automation clients the table windows of general results: the window object, its columns
 * and its rows. The objects hold no table data, just a link, a frame pointer and perhaps a
 * position, and they look the table up afresh through the installed services when called. A table
 * that has gone therefore shows up as S_FALSE or a disconnected error. Changes are written into
 * the FieldTable first and then carried to the window, by apply for columns and headings and by
 * layOut for the spacing of rows. SetTableServices has to run first, because without its table
 * function no frame counts as having a table.
 */
#include "automation/results/table_objects.h"

#include <algorithm>
#include <vector>

#include "automation/results/row_range.h"
#include "automation/results/window_members.h"
#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/results/field_window.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/tables/field_table.h"
#include "post/values/contour.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;
namespace TF = kv::post::tables::TableFlags;

namespace {

constexpr std::int32_t kErrorNoTableContour = 10023;
// Used by both collections: for columns when index and id are both -1, for rows when the index is
// empty.
constexpr std::int32_t kErrorNoIndex = 10000;
constexpr std::int32_t kErrorColumnId = 10025;

// The services are built on first use, so SetTableServices can be called at any time without
// depending on the order in which static objects are initialised.
TableServices& Services() {
  static TableServices services;
  return services;
}

// VARIANT_TRUE is -1 and not 1, so a C++ bool must be mapped and cannot just be cast.
VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// This is the test for a live table used throughout: null means no frame, no installed service, or
// a frame that has no table.
kv::post::tables::FieldTable* TableOf(kv::doc::Frame* frame) {
  return frame && Services().table ? Services().table(frame) : nullptr;
}

// Visibility is one bit per column in a 64-bit mask; column 3 is the bit of value 8. The range
// test comes first because shifting by 64 or more, or by a negative amount, is undefined.
bool Visible(const kv::post::tables::FieldTable& t, int column) {
  return column >= 0 && column < 64 && (t.visibleColumns & (std::uint64_t{1} << column));
}

// The column number of a public id: 1000-1004 the fixed columns, below 1000 a quantity with a
// short id; -1 for any other id.
int ColumnOfId(std::int32_t id) {
  // The unsigned comparison also turns away negative ids, since -1 becomes 4294967295. Below the
  // limit, 1002 is column 2, and an id whose quantity is 3 is column 8, as quantities follow the
  // five fixed columns.
  if (static_cast<std::uint32_t>(id) > 1004) return -1;
  if (id >= 1000) return id - 1000;
  const int q = QuantityFromAutomationId(id);
  return q < 0 ? -1 : q + 5;
}

// The inverse of ColumnOfId: column 4 gives 1004, and column 8 gives the id of quantity 3.
std::int32_t IdOfColumn(int column) { return column > 4 ? AutomationIdFromQuantity(column - 5) : 1000 + column; }

// The number of visible columns at display positions 0 to position, both included.
int RankAt(const kv::post::tables::FieldTable& t, int position) {
  // With positions 0 to 3 shown, hidden, shown, shown, position 2 has rank 2. Hidden position 1
  // gives 1, the rank of the shown column before it. Position -1 gives 0, and a position past the
  // end counts all visible columns.
  int rank = 0;
  for (int p = 0; p <= position && p < t.Order().Count(); ++p)
    if (Visible(t, t.Order().At(p))) ++rank;
  return rank;
}

// The display position of the visible column of a 1-based rank, -1 when there is none.
int PositionOfRank(const kv::post::tables::FieldTable& t, int rank) {
  // The count goes up only at visible columns, because && skips the increment for hidden ones. In
  // the pattern shown, hidden, shown, shown, rank 2 is position 2. Rank 0 or below matches nothing
  // and gives -1.
  int seen = 0;
  for (int p = 0; p < t.Order().Count(); ++p)
    if (Visible(t, t.Order().At(p)) && ++seen == rank) return p;
  return -1;
}

// Declared ahead because the column and row objects return their window, whose class is defined
// after them.
HRESULT MakeTableWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, TableWindow** out);

// Stands for a display position and not for a certain column: get_Id looks up which column is at
// that position at the time of the call, so a changed order changes the answer.
class CoTableColumn final : public kv::com::Object<CoTableColumn, TableColumn, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableColumn::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  int position = -1;

  static HRESULT Make(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, int position,
                      TableColumn** out) {
    *out = nullptr;
    return MakeObject<CoTableColumn>(out, [&](CoTableColumn& made) {
      made.link = link, made.frame = frame, made.position = position;
    });
  }

  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    // Any failure to make the window is reduced to S_FALSE with no object.
    return kv::com::Succeeded(MakeTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_Id(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = 0;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *id = IdOfColumn(t->Order().At(position));
    return S_OK;
  }
  // The rank is counted anew on each call, so hiding a column further to the front lowers it, for
  // example from 3 to 2, while get_Position stays the same.
  HRESULT get_Index(std::int32_t* index) override {
    if (!index) return E_POINTER;
    *index = 0;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *index = RankAt(*t, position);
    return S_OK;
  }
  HRESULT get_Position(std::int32_t* value) override {
    // Answers from the stored position alone, so it works even when the table is gone. The stored
    // value counts from 0, the public one from 1.
    if (!value) return E_POINTER;
    *value = position + 1;
    return S_OK;
  }
};

// The collection is its own enumerator, so cursor and restart belong to the object itself. Two
// enumerations started on the same object share them; Clone gives an independent one.
class CoColumns final
    : public kv::com::Object<CoColumns, Columns, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Columns::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  int cursor = 0;  ///< visible columns already returned
  // Reset only raises this flag; the next call of Next or Skip sets the cursor back to the start.
  // A get_Item made in between moves the cursor without disturbing the fresh start.
  bool restart = true;

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    Reset();
    return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  }
  HRESULT get_Item(std::int32_t index, std::int32_t id, TableColumn** column) override {
    if (!column) return E_POINTER;
    *column = nullptr;
    // -1 means "not given" for both arguments, so at least one of them must be something else.
    if (index == -1 && id == -1) return ReportAutomationError(kErrorNoIndex, Columns::iid);
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    int position = -1;
    // A non-negative index takes precedence over the id. Index 0 also goes by rank and, as ranks
    // start at 1, finds nothing and answers S_FALSE.
    if (index <= -1) {
      const int c = ColumnOfId(id);
      if (c < 0) return ReportAutomationError(kErrorColumnId, Columns::iid);
      // A hidden column is not part of the collection: a valid id for it answers S_FALSE, whereas
      // an unknown id is an error.
      if (!Visible(*t, c)) return S_FALSE;
      position = t->Order().IndexOf(c);
    } else {
      position = PositionOfRank(*t, index);
    }
    if (position < 0) return S_FALSE;
    if (CoTableColumn::Make(link, frame, position, column) != S_OK) return S_FALSE;
    // Moves the enumeration too: a Next that continues a running enumeration goes on with the
    // column after this one.
    cursor = RankAt(*t, position);
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    *count = RankAt(*t, t->Order().Count() - 1);
    return S_OK;
  }
  HRESULT Add(std::int32_t id, TableColumn** column) override {
    if (column) *column = nullptr;
    // The id is checked before the table, so a bad id is reported as an error even when the table
    // has gone.
    const int c = ColumnOfId(id);
    if (c < 0) return ReportAutomationError(kErrorColumnId, Columns::iid);
    kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    const int position = t->Order().IndexOf(c);
    // A valid id for a column this table does not have changes nothing and still answers S_OK,
    // with a null column.
    if (position < 0) return S_OK;
    // Adding shows a hidden column at the place it already has in the order. A column already
    // visible skips the update of the window.
    if (!Visible(*t, c)) {
      t->visibleColumns |= std::uint64_t{1} << c;
      Services().apply(frame);
    }
    if (column) CoTableColumn::Make(link, frame, position, column);
    return S_OK;
  }
  HRESULT Remove(TableColumn* column) override {
    if (!column) return S_FALSE;
    kv::com::ComPtr<TableColumn> held(column);
    kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    std::int32_t rank = 0;
    // The column is known here just through its interface, so it is found again by rank. With
    // position 1 hidden, rank 2 leads to position 2. A rank that no visible column has ends in
    // S_OK with nothing hidden.
    if (kv::com::Failed(column->get_Index(&rank))) return S_FALSE;
    const int position = PositionOfRank(*t, rank);
    if (position < 0) return S_OK;
    const int c = t->Order().At(position);
    if (Visible(*t, c)) {
      // Clears the visibility bit only; the column keeps its place in the order, and Add can bring
      // it back there.
      t->visibleColumns &= ~(std::uint64_t{1} << c);
      Services().apply(frame);
    }
    return S_OK;
  }
  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    return kv::com::Succeeded(MakeTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_ShowSymbols(VariantBool* shown) override { return GetFlag(TF::kSymbol, shown); }
  HRESULT put_ShowSymbols(VariantBool shown) override { return PutFlag(TF::kSymbol, shown != 0); }
  HRESULT get_ShowNames(VariantBool* shown) override { return GetFlag(TF::kName, shown); }
  HRESULT put_ShowNames(VariantBool shown) override { return PutFlag(TF::kName, shown != 0); }
  HRESULT get_ShowUnits(VariantBool* shown) override { return GetFlag(TF::kUnit, shown); }
  HRESULT put_ShowUnits(VariantBool shown) override { return PutFlag(TF::kUnit, shown != 0); }
  HRESULT put_FitHeadings(std::int32_t fit) override { return PutFlag(TF::kWidthFromTitle, fit != 0); }

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    // A null array is accepted when no items are asked for.
    if (!items && count > 0) return E_POINTER;
    std::uint32_t done = 0;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (restart) restart = false, cursor = 0;
    while (t && done < count) {
      // Looks for the next rank in the table as it is now, so columns shown or hidden between two
      // calls change what comes next. The loop ends early at the last visible column or when an
      // object cannot be made.
      const int position = PositionOfRank(*t, cursor + 1);
      TableColumn* column = nullptr;
      if (position < 0 || CoTableColumn::Make(link, frame, position, &column) != S_OK) break;
      items[done++] = Variant::FromDispatch(column);
      // Drops the reference that Make returned, now that the variant carries the column.
      column->Release();
      ++cursor;
    }
    if (fetched) *fetched = done;
    // S_OK means the full number was delivered; a shorter run gives S_FALSE, and the items before
    // the end are still valid.
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (restart) restart = false, cursor = 0;
    const int visible = t ? RankAt(*t, t->Order().Count() - 1) : 0;
    // Columns may have been hidden since the cursor last moved, so the remainder is held at 0 or
    // above. With 5 visible, the cursor at 3 and a count of 4, the step is 2, the cursor ends at 5
    // and the answer is S_FALSE.
    const int left = std::max(0, visible - cursor);
    const int step = static_cast<int>(std::min<std::uint32_t>(count, static_cast<std::uint32_t>(left)));
    cursor += step;
    return static_cast<std::uint32_t>(step) == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    restart = true;
    return S_OK;
  }
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MakeObject<CoColumns>(out, [&](CoColumns& copy) {
      // Cursor and restart are copied as well, so the clone goes on from the same place and then
      // moves independently.
      copy.link = link, copy.frame = frame, copy.cursor = cursor, copy.restart = restart;
    });
  }

private:
  HRESULT GetFlag(int bit, VariantBool* on) const {
    if (!on) return E_POINTER;
    *on = kv::com::VARIANT_FALSE;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    *on = Bool(t->flags & bit);
    return S_OK;
  }
  // Changes one heading bit and leaves the others alone. The window is updated even when the bit
  // already had the wanted value.
  HRESULT PutFlag(int bit, bool on) {
    kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return S_FALSE;
    if (on) t->flags |= bit;
    else t->flags &= ~bit;
    Services().apply(frame);
    return S_OK;
  }
};

// The position of a row of the table, or null when none is there any more.
const kv::post::tables::TableRow* RowAt(const kv::post::tables::FieldTable& t, int row) {
  // The pointer leads into the table's own rows, so it must not be kept across a call that
  // inserts, removes or lays out rows.
  return row >= 0 && static_cast<std::size_t>(row) < t.Rows().size() ? &t.Rows()[static_cast<std::size_t>(row)] : nullptr;
}

// A row's distance: along its own branch from the branch's start.
double RowDistance(const kv::post::values::Contour& contour, const kv::post::tables::TableRow& row) {
  // A row whose branch the contour does not have counts as distance 0. Distances begin again on
  // each branch, so rows of different branches can have equal ones.
  if (row.branch < 0 || static_cast<std::size_t>(row.branch) >= contour.Branches().size()) return 0;
  return contour.Branches()[static_cast<std::size_t>(row.branch)].LengthUpTo(static_cast<std::size_t>(row.part),
                                                                            {row.record.x, row.record.y});
}

// Holds a row index, not the row itself. After rows before it are inserted or removed, the object
// stands for whichever row now has that index.
class CoTableRow final : public kv::com::Object<CoTableRow, TableRow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableRow::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  int row = -1;

  static HRESULT Make(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, int row, TableRow** out) {
    *out = nullptr;
    return MakeObject<CoTableRow>(out, [&](CoTableRow& made) {
      made.link = link, made.frame = frame, made.row = row;
    });
  }

  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    return kv::com::Succeeded(MakeTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_Selected(VariantBool* selected) override {
    if (!selected) return E_POINTER;
    *selected = kv::com::VARIANT_FALSE;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // Three outcomes are kept apart: no table is a disconnected error, a table without this row is
    // S_FALSE, and a row that exists is S_OK.
    if (!RowAt(*t, row)) return S_FALSE;
    *selected = Bool(Services().selected(frame, row));
    return S_OK;
  }
  HRESULT put_Selected(VariantBool selected) override {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    if (!RowAt(*t, row)) return S_FALSE;
    Services().select(frame, row, selected != 0);
    return S_OK;
  }
  // Without a row at the object's position any more the answers are S_FALSE and nothing.
  HRESULT get_Distance(double* distance) override {
    if (!distance) return E_POINTER;
    *distance = 0;
    const kv::post::tables::TableRow* r = Row();
    // Row() gives null both for a lost table and for a lost row, so the table is asked for again
    // to tell the two apart.
    if (!r) return TableOf(frame) ? S_FALSE : kv::com::RPC_E_DISCONNECTED;
    *distance = RowDistance(*Services().contour(frame), *r);
    return S_OK;
  }
  HRESULT get_Normal(Point** normal) override {
    if (!normal) return E_POINTER;
    *normal = nullptr;
    const kv::post::tables::TableRow* r = Row();
    if (!r) return TableOf(frame) ? S_FALSE : kv::com::RPC_E_DISCONNECTED;
    // Computes all values of the row and takes the normal's components from slots 3 and 4.
    const kv::post::tables::RowValues v = TableOf(frame)->ComputeRowValues(*Services().contour(frame), *r);
    return CoPoint::Make(v[3], v[4], normal) == S_OK && *normal ? S_OK : S_FALSE;
  }
  HRESULT get_Point(Point** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    const kv::post::tables::TableRow* r = Row();
    if (!r) return TableOf(frame) ? S_FALSE : kv::com::RPC_E_DISCONNECTED;
    return CoPoint::Make(r->record.x, r->record.y, point) == S_OK && *point ? S_OK : S_FALSE;
  }
  HRESULT get_FieldPoint(kv::com::IDispatch** fieldPoint) override {
    if (!fieldPoint) return E_POINTER;
    *fieldPoint = nullptr;
    const kv::post::tables::TableRow* r = Row();
    if (!r) return TableOf(frame) ? S_FALSE : kv::com::RPC_E_DISCONNECTED;
    const HRESULT hr = MakeFieldPoint(link, r->record.x, r->record.y, fieldPoint);
    // An object that was made decides the answer; otherwise a failure code is passed on, and a
    // success without an object becomes S_FALSE.
    return *fieldPoint ? S_OK : kv::com::Failed(hr) ? hr : S_FALSE;
  }

private:
  const kv::post::tables::TableRow* Row() const {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    return t ? RowAt(*t, row) : nullptr;
  }
};

// Works as its own enumerator in the same way as CoColumns, except that the cursor is the index of
// the last row returned, so -1 is the state before the first row.
class CoRows final : public kv::com::Object<CoRows, Rows, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Rows::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  int cursor = -1;  ///< the row returned last
  bool restart = true;

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    Reset();
    return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  }
  HRESULT get_Item(const Variant& index, TableRow** row) override {
    if (!row) return E_POINTER;
    *row = nullptr;
    // An empty variant or an empty string is treated as a missing index and reported as such,
    // before any conversion is tried.
    if (index.Type() == kv::com::VT_EMPTY || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
      return ReportAutomationError(kErrorNoIndex, Rows::iid);
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    Variant number;
    // Rows have no names: an index that is no number finds none.
    if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_I4, &number))) return S_FALSE;
    const std::int32_t n = number.I4();
    // Public indexes start at 1, so index 1 is row 0. The test for n < 1 comes before the cast,
    // which would turn a negative number into a huge one. Unlike its counterpart in CoColumns,
    // this method leaves the cursor alone.
    if (n < 1 || static_cast<std::size_t>(n) > t->Rows().size()) return ReportAutomationError(kErrorRowIndex, Rows::iid);
    return CoTableRow::Make(link, frame, n - 1, row);
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *count = static_cast<std::int32_t>(t->Rows().size());
    return S_OK;
  }
  // Rows answer without an application object.
  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = nullptr;
    return S_OK;
  }
  HRESULT SetStep(double step, VariantBool endRows) override {
    kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // Written as a negation so that NaN is refused together with zero and negative steps.
    if (!(step > 0)) return ReportAutomationError(kErrorStep, Rows::iid);
    t->flags |= TF::kByStep;
    SetEnds(*t, endRows);
    t->rowStep = step;
    // Flag, end rule and step must all be stored before this call, which lays the rows out from
    // them.
    Services().layOut(frame);
    return S_OK;
  }
  HRESULT SetCount(std::int32_t count, VariantBool endRows) override {
    kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    if (count < 2) return ReportAutomationError(kErrorCount, Rows::iid);
    // Spacing by step and spacing by count exclude each other: this clears the bit SetStep sets,
    // while the stored step remains in the table.
    t->flags &= ~TF::kByStep;
    SetEnds(*t, endRows);
    t->rowCount = count;
    Services().layOut(frame);
    return S_OK;
  }
  HRESULT InsertLong(std::int32_t distance, TableRow** row) override { return Insert(distance, row); }
  HRESULT Insert(double distance, TableRow** row) override {
    if (row) *row = nullptr;
    if (!TableOf(frame)) return kv::com::RPC_E_DISCONNECTED;
    // The service inserts the row and returns its index, or a negative number when it cannot. The
    // insertion happens even if the caller passed no place for the row object, in which case the
    // answer is S_FALSE.
    const int index = Services().insert(frame, distance);
    if (index < 0 || !row) return S_FALSE;
    return CoTableRow::Make(link, frame, index, row) == S_OK && *row ? S_OK : S_FALSE;
  }
  HRESULT Select(const Variant& from, const Variant& to) override {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // The contour service must give a contour for any frame with a table, as its result is
    // dereferenced directly.
    const kv::post::values::Contour& contour = *Services().contour(frame);
    const int count = static_cast<int>(t->Rows().size());
    const double tolerance = link->doc->PickTolerance();
    const auto distance = [&](int i) { return RowDistance(contour, t->Rows()[static_cast<std::size_t>(i)]); };
    int lower = 0, upper = count;
    // With rows at 0, 10, 20 and 30, a tolerance of 0.5 and the real bounds 10 and 20, the first
    // row beyond 9.5 is 1 and the first beyond 20.5 is 3, so rows 1 and 2 are selected. When the
    // range cannot be formed, the existing selection stays as it was.
    if (!RowRange(from, to, count, tolerance, distance, lower, upper)) return S_FALSE;
    // Every row is set one way or the other, so the new range replaces the old selection; an empty
    // range deselects everything.
    for (int i = 0; i < count; ++i) Services().select(frame, i, i >= lower && i < upper);
    return S_OK;
  }
  HRESULT RemoveSelected(std::int32_t* count) override {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // The count has to be taken before the removal, since the selected rows cannot be counted
    // afterwards. A caller who passes null skips the counting but the rows still go.
    if (count) {
      *count = 0;
      for (int i = 0; i < static_cast<int>(t->Rows().size()); ++i)
        if (Services().selected(frame, i)) ++*count;
    }
    Services().removeSelected(frame);
    return S_OK;
  }

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    if (!items && count > 0) return E_POINTER;
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (restart) restart = false, cursor = -1;
    std::uint32_t done = 0;
    // The row count is read again on each pass, and the cursor's start value of -1 makes the first
    // row tested row 0.
    while (t && done < count && static_cast<std::size_t>(cursor + 1) < t->Rows().size()) {
      TableRow* made = nullptr;
      if (CoTableRow::Make(link, frame, cursor + 1, &made) != S_OK) break;
      items[done++] = Variant::FromDispatch(made);
      made->Release();
      ++cursor;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    const kv::post::tables::FieldTable* t = TableOf(frame);
    if (restart) restart = false, cursor = -1;
    // Without a table there are 0 rows, so any count above 0 answers S_FALSE. With 4 rows, the
    // cursor at 1 and a count of 3, the cursor stops at 3 after two steps, also with S_FALSE.
    const std::size_t rows = t ? t->Rows().size() : 0;
    std::uint32_t done = 0;
    while (done < count && static_cast<std::size_t>(cursor + 1) < rows) ++cursor, ++done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    restart = true;
    return S_OK;
  }
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MakeObject<CoRows>(out, [&](CoRows& copy) {
      copy.link = link, copy.frame = frame, copy.cursor = cursor, copy.restart = restart;
    });
  }

private:
  static constexpr std::int32_t kErrorRowIndex = 10001, kErrorStep = 35411, kErrorCount = 35412;
  static void SetEnds(kv::post::tables::FieldTable& t, VariantBool endRows) {
    if (endRows != 0) t.flags |= TF::kStepAtSegmentEnds;
    else t.flags &= ~TF::kStepAtSegmentEnds;
  }
};

// The root of the table objects: the collections it hands out get copies of its link and frame, so
// they do not depend on this object staying alive.
class CoTableWindow final : public kv::com::Object<CoTableWindow, TableWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableWindow::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_WINDOW_TYPE(5)
  HRESULT CopyToClipboard() override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    // The copy service is optional, and without one the call is reported as not implemented.
    return Services().copy ? Services().copy(frame) : E_NOTIMPL;
  }
  KV_RESULTS_TABLE_COPY_MEMBERS

  HRESULT get_Contour(Contour** contour) override {
    if (!contour) return E_POINTER;
    *contour = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    kv::com::ComPtr<FieldWindow> field;
    // The contour belongs to the field view behind the table, so it is fetched through that view's
    // window object, which is released again on return.
    if (FieldWindowOfView(link, Services().fieldView(frame), field.Put()) != S_OK || !field) return S_FALSE;
    return field->get_Contour(contour) == S_OK && *contour ? S_OK : S_FALSE;
  }
  HRESULT get_Columns(Columns** columns) override {
    if (!columns) return E_POINTER;
    *columns = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return MakeObject<CoColumns>(columns, [&](CoColumns& made) { made.link = link, made.frame = frame; });
  }
  HRESULT get_Rows(Rows** rows) override {
    if (!rows) return E_POINTER;
    *rows = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return MakeObject<CoRows>(rows, [&](CoRows& made) { made.link = link, made.frame = frame; });
  }

private:
  // Needs both the frame's window object and a table in the frame; the members above check it
  // before they use either.
  bool Live() const { return window && TableOf(frame) != nullptr; }
};

HRESULT MakeTableWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, TableWindow** out) {
  return MakeResultsWindowObject<CoTableWindow>(frame, out, [&](CoTableWindow& object) {
    object.link = link;
    object.frame = frame;
  });
}

}  // namespace

// Replaces the whole set at once. Objects already handed out use the new services from their next
// call, because they ask Services() each time.
void SetTableServices(TableServices services) { Services() = std::move(services); }

HRESULT OpenTableWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                        kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::doc::View* source = nullptr;
  if (contour) {
    kv::doc::View* v = ContourView(contour);
    // The client's contour must come from a view of this document and have at least one branch. If
    // it does not, the call ends in the error below and does not fall back to another view.
    const kv::post::values::Contour* c = ContourOfView(link->doc, v);
    if (c && c->BranchCount() >= 1) source = v;
  } else {
    source = FieldViewWithContour(link->doc, 1);
  }
  if (!source) return ReportAutomationError(kErrorNoTableContour, IResult::iid);
  // A missing open service is treated like one that opened no window: both give S_FALSE.
  kv::doc::Frame* frame = Services().open ? Services().open(source) : nullptr;
  if (!frame) return S_FALSE;
  TableWindow* window = nullptr;
  const HRESULT hr = MakeTableWindow(link, frame, &window);
  *out = window;
  // A failure code is passed on unchanged, and success without an object becomes S_FALSE.
  return kv::com::Failed(hr) ? hr : window ? S_OK : S_FALSE;
}


HRESULT TableWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE for a frame without a table lets a caller that tries several window types go on to the
  // next one.
  if (!link || !link->doc || !(TableOf(frame))) return S_FALSE;
  TableWindow* made = nullptr;
  const HRESULT hr = MakeTableWindow(link, frame, &made);
  if (hr != S_OK) return S_FALSE;
  // There is no Release here; the new object is left to HandOutAsWindow, along with the caller's
  // pointer.
  return HandOutAsWindow(made, out);
}

}  // namespace Autoplex
