// The plot windows of a results document from another process: this test is the client of
// KelvaneFennic started as an automation server. It solves an example in the server, draws a
// contour through the result object, opens the XY plot window on it and drives the window:
// pictures taken, changed and put back, zoom, legend and clipboard, and the window's end.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/objects/result_values.h"
#include "automation/results/tests/remote_results_fixture.h"
#include "automation/server/automation_server.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "post/generaldoc/general_document.h"
#include "post/plots/xy_plot.h"
#include "solvers/common/testing/solver_fixture.h"

namespace Autoplex {
namespace {

namespace fs = std::filesystem;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;

using testing::As;
using testing::Code;
using testing::Eventually;

// Drives the XY plot, table, time table and time plot windows of a solved result through remote
// objects and checks what comes back. Every test solves an example in the server, then opens the
// same problem file a second time in the test process, where a local results document supplies the
// length unit, the kind or the bounds from which expected values are worked out. Windows over
// space need a contour drawn in the field window first, while windows over time need several time
// layers. Plot settings travel as pictures: a get hands out a separate copy, edits stay in it, and
// a put carries them into the window. Once a window has ended, calls that need it answer
// RPC_E_DISCONNECTED, and the tests poll for the first such answer.
class RemotePlots : public testing::RemoteResultsFixture {};

using kv::com::S_FALSE;

// Both reads hang on the one if through the comma operator, so a null p gives (0, 0), the same
// pair as a point at the origin. The results of the reads are dropped, so callers assert that they
// got their point before they compare the pair.
std::pair<double, double> XY(Point* p) {
  double x = 0, y = 0;
  if (p) p->get_X(&x), p->get_Y(&y);
  return {x, y};
}
using kv::com::S_OK;
using kv::com::VARIANT_FALSE;
using kv::com::VARIANT_TRUE;

// The steps build on one another: the contour must exist before the plot, the picture is edited
// before it is put, and the contour is cleared last because that ends the window used by
// everything before it.
TEST_F(RemotePlots, XYPlotWindowTakesAndPutsPicturesAndEndsWithItsContour) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  // The document is a local of the test and dies with its scope, so autoDelete is cleared before
  // Open.
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  // The example's radii are divided by this factor to get coordinates in the document's own length
  // unit. If a were 0.01, b 0.03 and the factor 0.001, the line below would run from x0 = 12 to x1
  // = 26.
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());

  // Without a contour of one branch there is no plot.
  ComPtr<kv::com::IDispatch> made;
  // A null contour asks for the result's own one. The same call fails here and succeeds further
  // down, and the line drawn in between makes the difference.
  EXPECT_EQ(result->XYPlotWindow(nullptr, made.Put()), Code(10022));
  EXPECT_FALSE(made);
  EXPECT_EQ(result->XYPlotWindow(nullptr, nullptr), kv::com::E_POINTER);

  // A radius between the conductors.
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<FieldWindow> field = As<FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  ComPtr<Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  // The fractions 0.1 and 0.8 keep both ends inside the gap between the conductors. With y = 0 at
  // both ends the line lies along the x axis, so its length is simply x1 - x0.
  const float x0 = static_cast<float>((a + 0.1 * (b - a)) / unit), x1 = static_cast<float>((a + 0.8 * (b - a)) / unit);
  ComPtr<Point> p0, p1;
  application_->MakePoint(x0, 0, p0.Put());
  application_->MakePoint(x1, 0, p1.Put());
  kv::com::VariantBool added = 0;
  // The first call gives the contour its start point and the second draws the line to p1, which is
  // why added is checked after the second call.
  ASSERT_EQ(contour->AddLineTo(p0.Get(), 0, &added), S_OK);
  ASSERT_EQ(contour->AddLineTo(p1.Get(), 0, &added), S_OK);
  ASSERT_EQ(added, VARIANT_TRUE);

  ASSERT_EQ(result->XYPlotWindow(nullptr, made.Put()), S_OK);
  ComPtr<XYPlotWindow> plot = As<XYPlotWindow>(made.Get());
  ASSERT_TRUE(plot);
  std::int32_t type = 0;
  EXPECT_EQ(plot->get_WindowType(&type), S_OK);
  // Window types are plain numbers in this interface. In these tests an XY plot answers 4, the
  // field window it follows 3, a table 5, a time plot 7 and a time table 8.
  EXPECT_EQ(type, 4);
  // The same contour object opens the same window again.
  ASSERT_EQ(result->XYPlotWindow(contour.Get(), made.Put()), S_OK);
  ComPtr<XYPlotWindow> again = As<XYPlotWindow>(made.Get());
  ASSERT_TRUE(again);
  // Whether both objects stand for one window is judged by caption, not by comparing pointers. The
  // check for a caption that is not empty keeps two blank ones from passing as a match.
  BString caption, captionAgain;
  EXPECT_EQ(plot->get_Caption(&caption), S_OK);
  EXPECT_EQ(again->get_Caption(&captionAgain), S_OK);
  EXPECT_EQ(caption.ToUtf8(), captionAgain.ToUtf8());
  EXPECT_FALSE(caption.ToUtf8().empty());

  // The field window and the contour that the plot follows.
  ComPtr<FieldWindow> plotField;
  ASSERT_EQ(plot->get_FieldWindow(plotField.Put()), S_OK);
  ASSERT_TRUE(plotField);
  plotField->get_WindowType(&type);
  EXPECT_EQ(type, 3);
  ComPtr<Contour> followed;
  ASSERT_EQ(plot->get_Contour(followed.Put()), S_OK);
  std::int32_t branches = 0;
  followed->get_BranchCount(&branches);
  EXPECT_EQ(branches, 1);

  // A new plot: grid, closed frame and markers; the argument runs along the contour.
  ComPtr<PlotPicture> picture;
  EXPECT_EQ(plot->get_PlotPicture(nullptr), kv::com::E_POINTER);
  ASSERT_EQ(plot->get_PlotPicture(picture.Put()), S_OK);
  ASSERT_TRUE(picture);
  kv::com::VariantBool on = 0;
  picture->get_Grid(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  picture->get_Markers(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  double lo = -1, hi = -1;
  picture->get_ArgumentLimit(0, &lo);
  // Index 0 is the lower limit, and 7 shows that an index other than 0 or 1 still reads the upper
  // one. The argument is distance along the contour, so the range is 0 to x1 - x0, compared with a
  // tolerance because single precision is involved.
  picture->get_ArgumentLimit(7, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_NEAR(hi, double(x1) - double(x0), 1e-5 * x1);
  ComPtr<Window> back;
  ASSERT_EQ(picture->get_PlotWindow(back.Put()), S_OK);
  back->get_WindowType(&type);
  EXPECT_EQ(type, 4);

  // The families are the plot's for the kind: Quantity picks the family of a quantity.
  const std::vector<std::vector<int>>& rows = kv::post::plots::XYQuantityRows(doc.Kind());
  ASSERT_GE(rows.size(), 2u);
  std::int32_t first = 0;
  ASSERT_EQ(picture->get_Quantity(&first), S_OK);
  const int firstNumber = QuantityFromAutomationId(first);
  // Gives the index of the family that holds q, or -1 when no family of this kind of problem has
  // it.
  const auto holding = [&](int q) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (std::find(rows[i].begin(), rows[i].end(), q) != rows[i].end()) return static_cast<int>(i);
    return -1;
  };
  const int currentFamily = holding(firstNumber);
  ASSERT_GE(currentFamily, 0);
  EXPECT_EQ(rows[static_cast<std::size_t>(currentFamily)].front(), firstNumber);
  // The search wants two ids: one that leads a family other than the current one, and one that
  // names a real quantity outside every family. The first must be a family's front entry, since
  // get_Quantity answers with the front and the put below expects the very same id back. A kind of
  // problem may have no stray quantity, so that id is optional and its check is skipped when it is
  // missing.
  std::optional<std::int32_t> otherId, strayId;
  for (std::int32_t id = 0; id < 1000; ++id) {
    const int q = QuantityFromAutomationId(id);
    if (q < 0) continue;
    const int f = holding(q);
    if (f < 0 && !strayId) strayId = id;
    if (f >= 0 && f != currentFamily && q == rows[static_cast<std::size_t>(f)].front() && !otherId) otherId = id;
  }
  ASSERT_TRUE(otherId);
  if (strayId) {
    EXPECT_EQ(picture->put_Quantity(*strayId), S_FALSE);
    std::int32_t still = 0;
    picture->get_Quantity(&still);
    EXPECT_EQ(still, first);
  }
  ASSERT_EQ(picture->put_Quantity(*otherId), S_OK);
  std::int32_t now = 0;
  picture->get_Quantity(&now);
  EXPECT_EQ(now, *otherId);
  // An id naming no quantity stands for every curve of the current family.
  ASSERT_EQ(QuantityFromAutomationId(999), -1);
  // The whole family is hidden through 999 and then one curve is shown by its own id. The group's
  // answer goes from false to true with that single curve, so 999 reads as well as writes the
  // family.
  EXPECT_EQ(picture->put_CurveShown(999, VARIANT_FALSE), S_OK);
  picture->get_CurveShown(999, &on);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(picture->put_CurveShown(*otherId, VARIANT_TRUE), S_OK);
  picture->get_CurveShown(999, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  picture->get_CurveShown(*otherId, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  // A quantity of another family changes nothing.
  EXPECT_EQ(picture->put_CurveShown(first, VARIANT_TRUE), S_OK);
  // The put answered S_OK although it had no effect, so reading the curve back is the only way to
  // see that it was ignored. The time plot picture differs here: it keeps such a setting for
  // later.
  picture->get_CurveShown(first, &on);
  EXPECT_EQ(on, VARIANT_FALSE);
  // Limits are single precision; an empty range is widened around its value when put.
  ASSERT_EQ(picture->put_ValueLimit(0, 0.1), S_OK);
  picture->get_ValueLimit(0, &lo);
  // The expected number is 0.1 rounded to single precision and widened again. A limit kept as a
  // double would read back as 0.1 and fail this exact comparison.
  EXPECT_EQ(lo, 0.10000000149011612);
  // Both limits are set to 1.0 on purpose, which leaves a range of no height for the put further
  // down to widen.
  picture->put_ValueLimit(0, 1.0);
  picture->put_ValueLimit(1, 1.0);
  picture->put_Grid(VARIANT_FALSE);
  // Nothing reaches the window before the put.
  {
    // A fresh picture is taken from the window, because the edited one would only show its own
    // changes. It must still have the grid and the first family.
    ComPtr<PlotPicture> untouched;
    ASSERT_EQ(plot->get_PlotPicture(untouched.Put()), S_OK);
    untouched->get_Grid(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    std::int32_t id = 0;
    untouched->get_Quantity(&id);
    EXPECT_EQ(id, first);
  }
  EXPECT_EQ(plot->put_PlotPicture(nullptr), kv::com::E_POINTER);
  ASSERT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
  ComPtr<PlotPicture> after;
  ASSERT_EQ(plot->get_PlotPicture(after.Put()), S_OK);
  after->get_Grid(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  after->get_Markers(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  after->get_Quantity(&now);
  EXPECT_EQ(now, *otherId);
  after->get_CurveShown(*otherId, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  after->get_ValueLimit(0, &lo);
  after->get_ValueLimit(1, &hi);
  // The range 1.0 to 1.0 came back as 0.99 to 1.01, one hundredth to either side. The float
  // literals are widened to double because the limits are held in single precision.
  EXPECT_EQ(lo, double(0.99f));
  EXPECT_EQ(hi, double(1.01f));
  // The reserved properties answer and keep nothing.
  std::int32_t spare = 0;
  EXPECT_EQ(after->get_Spare1(&spare), S_OK);
  EXPECT_EQ(after->put_Spare2(5), S_OK);

  // The legend opens with the plot; it is copied only while it is shown.
  picture->get_CurveShown(999, &on);
  kv::com::VariantBool legend = 0;
  ASSERT_EQ(plot->get_LegendVisible(&legend), S_OK);
  EXPECT_EQ(legend, VARIANT_TRUE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_OK);
  EXPECT_EQ(plot->put_LegendVisible(VARIANT_FALSE), S_OK);
  plot->get_LegendVisible(&legend);
  EXPECT_EQ(legend, VARIANT_FALSE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_FALSE);
  // The value 1 is not VARIANT_TRUE, which is -1. A nonzero value switches the legend on, and the
  // get must still answer with the proper VARIANT_TRUE.
  EXPECT_EQ(plot->put_LegendVisible(1), S_OK);
  plot->get_LegendVisible(&legend);
  EXPECT_EQ(legend, VARIANT_TRUE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_OK);

  // Zoom to a rectangle, around one point given either way, and back.
  ComPtr<Point> c0, c1;
  // The values 0.995 and 1.005 lie inside the range 0.99 to 1.01 that the put left on the value
  // axis.
  application_->MakePoint(0.1 * hi, 0.995, c0.Put());
  application_->MakePoint(0.5 * (double(x1) - double(x0)), 1.005, c1.Put());
  EXPECT_EQ(plot->Zoom(c0.Get(), c1.Get()), S_OK);
  EXPECT_EQ(plot->Zoom(c0.Get(), nullptr), S_OK);
  EXPECT_EQ(plot->Zoom(nullptr, c0.Get()), S_OK);
  EXPECT_EQ(plot->Zoom(nullptr, nullptr), S_OK);

  // Pictures of the plot on the clipboard.
  EXPECT_EQ(plot->CopyToClipboard(), S_OK);
  EXPECT_EQ(plot->CopyToClipboardSized(800, 600, 8), S_OK);
  // A width of 0 is accepted by a plot. The table windows in the later tests refuse the sized copy
  // altogether with S_FALSE.
  EXPECT_EQ(plot->CopyToClipboardSized(0, 600, 24), S_OK);

  // A client letting go of its window object leaves the window open.
  again.Reset();
  back.Reset();
  EXPECT_EQ(plot->get_WindowType(&type), S_OK);
  EXPECT_EQ(plot->get_Caption(&caption), S_OK);

  // Clearing the contour ends the plot: the window closes, its objects answer that it has
  // gone, and a picture keeps its copy.
  ASSERT_EQ(contour->Clear(VARIANT_TRUE), S_OK);
  // The window need not have gone when Clear returns, so the first check polls for up to ten
  // seconds. After it has succeeded, the calls that follow can be checked once, without waiting.
  EXPECT_TRUE(Eventually([&] { return plot->get_LegendVisible(&legend) == kv::com::RPC_E_DISCONNECTED; },
                         std::chrono::seconds(10)));
  EXPECT_EQ(plot->get_Caption(&caption), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(plot->get_PlotPicture(after.Put()), kv::com::RPC_E_DISCONNECTED);
  // The picture is an object of its own and still answers after the window has gone. Asked for its
  // window it gives S_FALSE and empties back, not a disconnect error.
  EXPECT_EQ(picture->get_PlotWindow(back.Put()), S_FALSE);
  EXPECT_FALSE(back);
  picture->get_Quantity(&now);
  EXPECT_EQ(now, *otherId);
  // With the contour cleared the result is where it began, and the request fails with the same
  // code as the first one.
  EXPECT_EQ(result->XYPlotWindow(nullptr, made.Put()), Code(10022));
}

// The reverse of the test before: there the contour was cleared and took the plot with it, here
// the plot is closed and the field window and contour must live on.
TEST_F(RemotePlots, ClosingTheXYPlotWindowDisconnectsItsObject) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<FieldWindow> field = As<FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  ComPtr<Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  ComPtr<Point> p0, p1;
  // Model units of the example are millimetres or metres: take the fractions of the gap in the
  // units the contour's own length reports.
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  // The coordinates stay doubles here, since nothing in this test compares them exactly. The
  // points only have to lie in the gap, at 0.2 and 0.6 of its width.
  application_->MakePoint((a + 0.2 * (b - a)) / unit, 0, p0.Put());
  application_->MakePoint((a + 0.6 * (b - a)) / unit, 0, p1.Put());
  kv::com::VariantBool added = 0;
  contour->AddLineTo(p0.Get(), 0, &added);
  contour->AddLineTo(p1.Get(), 0, &added);
  // The contour object of the caller names the view: the plot follows it.
  ASSERT_EQ(result->XYPlotWindow(contour.Get(), made.Put()), S_OK);
  ComPtr<XYPlotWindow> plot = As<XYPlotWindow>(made.Get());
  ASSERT_TRUE(plot);
  // Taken before the close and put into the reopened window at the end, which shows that a picture
  // is not bound to the window it came from.
  ComPtr<PlotPicture> picture;
  ASSERT_EQ(plot->get_PlotPicture(picture.Put()), S_OK);
  ASSERT_EQ(plot->Close(VARIANT_TRUE, BString::FromUtf8("")), S_OK);
  // Zoom without points suits the polling: on a living window it answers S_OK and only restores
  // the full view, so repeating it does no harm.
  EXPECT_TRUE(Eventually([&] { return plot->Zoom(nullptr, nullptr) == kv::com::RPC_E_DISCONNECTED; },
                         std::chrono::seconds(10)));
  EXPECT_EQ(plot->CopyToClipboard(), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(plot->put_PlotPicture(picture.Get()), kv::com::RPC_E_DISCONNECTED);
  // The field window and its contour stay; the plot opens again on request.
  std::int32_t branches = 0;
  EXPECT_EQ(contour->get_BranchCount(&branches), S_OK);
  EXPECT_EQ(branches, 1);
  ASSERT_EQ(result->XYPlotWindow(contour.Get(), made.Put()), S_OK);
  ComPtr<XYPlotWindow> reopened = As<XYPlotWindow>(made.Get());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->put_PlotPicture(picture.Get()), S_OK);
}

// Follows the columns through their whole life: defaults, lookup by rank and by id, hiding,
// showing again, enumeration, and last the answers after the window is closed.
TEST_F(RemotePlots, TableWindowShowsAndHidesColumnsById) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  // The table has its own code for a missing contour, 10023, where the XY plot answers 10022.
  EXPECT_EQ(result->TableWindow(nullptr, made.Put()), Code(10023));
  EXPECT_FALSE(made);
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<FieldWindow> field = As<FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  ComPtr<Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  ComPtr<Point> p0, p1;
  application_->MakePoint((a + 0.2 * (b - a)) / unit, 0, p0.Put());
  application_->MakePoint((a + 0.6 * (b - a)) / unit, 0, p1.Put());
  kv::com::VariantBool added = 0;
  contour->AddLineTo(p0.Get(), 0, &added);
  contour->AddLineTo(p1.Get(), 0, &added);
  ASSERT_EQ(added, VARIANT_TRUE);

  ASSERT_EQ(result->TableWindow(contour.Get(), made.Put()), S_OK);
  ComPtr<TableWindow> table = As<TableWindow>(made.Get());
  ASSERT_TRUE(table);
  std::int32_t type = 0;
  table->get_WindowType(&type);
  EXPECT_EQ(type, 5);
  ComPtr<Contour> followed;
  ASSERT_EQ(table->get_Contour(followed.Put()), S_OK);
  std::int32_t branches = 0;
  followed->get_BranchCount(&branches);
  EXPECT_EQ(branches, 1);
  EXPECT_EQ(table->CopyToClipboard(), S_OK);
  EXPECT_EQ(table->CopyTable(), S_OK);
  // A table can be copied as it stands but not at a given size. S_FALSE says so without being an
  // error, so a client that tests only for failure will not notice.
  EXPECT_EQ(table->CopyToClipboardSized(800, 600, 24), S_FALSE);

  ComPtr<Columns> columns;
  ASSERT_EQ(table->get_Columns(columns.Put()), S_OK);
  ASSERT_TRUE(columns);
  // A new table shows symbols and units in its headings.
  kv::com::VariantBool on = 0;
  columns->get_ShowSymbols(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  columns->get_ShowUnits(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  columns->get_ShowNames(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(columns->put_ShowNames(1), S_OK);
  columns->get_ShowNames(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(columns->put_FitHeadings(0), S_OK);
  // As with the legend, a put accepts any of the nonzero values tried here, 1 and 5 included.
  EXPECT_EQ(columns->put_FitHeadings(5), S_OK);

  std::int32_t count = 0;
  ASSERT_EQ(columns->get_Count(&count), S_OK);
  // The steps below hide the third visible column and look for it again, so a shorter table would
  // make them meaningless.
  ASSERT_GE(count, 4);
  // The distance column comes first, by id and by rank.
  ComPtr<TableColumn> column;
  // An index of -1 means that the column is found by its id. With a rank from 1 in the first
  // argument, as in the next lookup, the second is passed as 0.
  ASSERT_EQ(columns->get_Item(-1, 1002, column.Put()), S_OK);
  std::int32_t value = 0;
  column->get_Position(&value);
  EXPECT_EQ(value, 1);
  column->get_Id(&value);
  EXPECT_EQ(value, 1002);
  ASSERT_EQ(columns->get_Item(1, 0, column.Put()), S_OK);
  column->get_Id(&value);
  EXPECT_EQ(value, 1002);
  ComPtr<TableWindow> owner;
  ASSERT_EQ(column->get_TableWindow(owner.Put()), S_OK);
  ASSERT_TRUE(owner);
  // Bad ranks and ids.
  struct Bad {
    std::int32_t index, id;
    HRESULT expected;
  };
  // Ranks that do not exist, 0 and count + 1, are a mild S_FALSE. With the index at -1 the id
  // decides: -1 gives 10000 for a call that names no column, and 1005 and -3 give 10025 as ids
  // that cannot be columns here.
  for (const Bad& bad : {Bad{count + 1, 0, S_FALSE}, Bad{0, 0, S_FALSE}, Bad{-1, -1, Code(10000)},
                         Bad{-1, 1005, Code(10025)}, Bad{-1, -3, Code(10025)}}) {
    // Packs both arguments into one number for the failure message: index -1 with id 1005 shows as
    // -8995, and index -1 with id -3 as -10003.
    SCOPED_TRACE(bad.index * 10000 + bad.id);
    ComPtr<TableColumn> none;
    EXPECT_EQ(columns->get_Item(bad.index, bad.id, none.Put()), bad.expected);
    EXPECT_FALSE(none);
  }
  ComPtr<TableColumn> none;
  EXPECT_EQ(columns->Add(1005, none.Put()), Code(10025));
  EXPECT_EQ(columns->Add(-3, none.Put()), Code(10025));
  EXPECT_EQ(columns->Remove(nullptr), S_FALSE);

  // Removing the third visible column hides it; adding its id shows it again in its place.
  ComPtr<TableColumn> third;
  ASSERT_EQ(columns->get_Item(3, 0, third.Put()), S_OK);
  // Id and position are read before the removal, because the id is what brings the column back and
  // the position is what it must return to.
  std::int32_t thirdId = 0, thirdPosition = 0;
  third->get_Id(&thirdId);
  third->get_Position(&thirdPosition);
  ASSERT_EQ(columns->Remove(third.Get()), S_OK);
  std::int32_t fewer = 0;
  columns->get_Count(&fewer);
  EXPECT_EQ(fewer, count - 1);
  // A hidden column answers S_FALSE, whereas an id that is no column at all gave 10025 above. A
  // client can tell the two cases apart by this.
  EXPECT_EQ(columns->get_Item(-1, thirdId, none.Put()), S_FALSE);
  ComPtr<TableColumn> back;
  ASSERT_EQ(columns->Add(thirdId, back.Put()), S_OK);
  ASSERT_TRUE(back);
  back->get_Position(&value);
  EXPECT_EQ(value, thirdPosition);
  back->get_Index(&value);
  EXPECT_EQ(value, 3);
  columns->get_Count(&value);
  EXPECT_EQ(value, count);
  // Adding a visible column changes nothing and still gives it.
  ASSERT_EQ(columns->Add(1002, back.Put()), S_OK);
  ASSERT_TRUE(back);
  columns->get_Count(&value);
  EXPECT_EQ(value, count);

  // The enumerator gives the visible columns in display order.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(columns->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk = As<kv::com::IEnumVARIANT>(unknown.Get());
  ASSERT_TRUE(walk);
  // Two slots more than there are columns, so that one Next reaches the end. By the enumerator's
  // contract it then answers S_FALSE, and fetched tells how many slots were filled.
  std::vector<kv::com::Variant> items(static_cast<std::size_t>(count) + 2);
  std::uint32_t fetched = 0;
  EXPECT_EQ(walk->Next(static_cast<std::uint32_t>(items.size()), items.data(), &fetched), S_FALSE);
  ASSERT_EQ(fetched, static_cast<std::uint32_t>(count));
  std::int32_t last = 0;
  for (std::uint32_t i = 0; i < fetched; ++i) {
    ComPtr<TableColumn> item = As<TableColumn>(items[i].Dispatch());
    ASSERT_TRUE(item);
    std::int32_t position = 0, index = 0;
    item->get_Position(&position);
    item->get_Index(&index);
    // Position only has to rise from column to column, so it may have gaps. Index has to run 1, 2,
    // 3 without one.
    EXPECT_GT(position, last);
    EXPECT_EQ(index, static_cast<std::int32_t>(i) + 1);
    last = position;
  }
  EXPECT_EQ(walk->Reset(), S_OK);
  // Skipping exactly as many columns as there are still succeeds. Only the step past the end gives
  // S_FALSE.
  EXPECT_EQ(walk->Skip(static_cast<std::uint32_t>(count)), S_OK);
  EXPECT_EQ(walk->Skip(1), S_FALSE);

  // A closed table's objects answer that it has gone.
  ASSERT_EQ(table->Close(VARIANT_FALSE, BString::FromUtf8("")), S_OK);
  // The type is a fixed answer that a closed table still gives, so it cannot show that the window
  // has ended. The clipboard copy needs the window and does show it.
  EXPECT_TRUE(Eventually([&] { return table->get_WindowType(&type) == S_OK &&
                                      table->CopyToClipboard() == kv::com::RPC_E_DISCONNECTED; },
                         std::chrono::seconds(10)));
  // The objects differ once the table is closed: the column collection answers a mild S_FALSE,
  // while a single column and the table object obtained through it report the disconnect.
  EXPECT_EQ(columns->get_Count(&value), S_FALSE);
  EXPECT_EQ(column->get_Id(&value), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(owner->get_Contour(followed.Put()), kv::com::RPC_E_DISCONNECTED);
}

// The checks share one table and each starts from the rows the last one left, so moving or
// dropping a step changes the counts and row numbers expected after it.
TEST_F(RemotePlots, TableRowsAreLaidOutInsertedSelectedAndRemoved) {
  ComPtr<IResult> result = SolvedResult("coaxial_capacitor");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<FieldWindow> field = As<FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  ComPtr<Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  // Rounded to single precision here so that the first row's point can be compared exactly further
  // down, and so that length is the length the server sees.
  const float x0 = static_cast<float>((a + 0.1 * (b - a)) / unit), x1 = static_cast<float>((a + 0.8 * (b - a)) / unit);
  const double length = double(x1) - double(x0);
  ComPtr<Point> p0, p1;
  application_->MakePoint(x0, 0, p0.Put());
  application_->MakePoint(x1, 0, p1.Put());
  kv::com::VariantBool added = 0;
  contour->AddLineTo(p0.Get(), 0, &added);
  contour->AddLineTo(p1.Get(), 0, &added);
  ASSERT_EQ(added, VARIANT_TRUE);
  ASSERT_EQ(result->TableWindow(nullptr, made.Put()), S_OK);
  ComPtr<TableWindow> table = As<TableWindow>(made.Get());
  ASSERT_TRUE(table);
  ComPtr<Rows> rows;
  ASSERT_EQ(table->get_Rows(rows.Put()), S_OK);
  ASSERT_TRUE(rows);

  // Starts at -1 so that a failed call cannot pass for an empty table.
  const auto count = [&] {
    std::int32_t n = -1;
    EXPECT_EQ(rows->get_Count(&n), S_OK);
    return n;
  };
  // Rows are fetched anew by number, from 1, at every use. Inserting and removing shift the
  // numbers, so a number is good only until the next change.
  const auto row = [&](std::int32_t n) {
    ComPtr<TableRow> r;
    EXPECT_EQ(rows->get_Item(kv::com::Variant::FromI4(n), r.Put()), S_OK);
    return r;
  };
  const auto distance = [&](std::int32_t n) {
    double d = -1;
    ComPtr<TableRow> r = row(n);
    if (r) {
      EXPECT_EQ(r->get_Distance(&d), S_OK);
    }
    return d;
  };
  // Collects the numbers of the selected rows by asking row after row. The result is in rising
  // order, which lets the tests compare it directly with a literal list.
  const auto selection = [&] {
    std::vector<std::int32_t> on;
    for (std::int32_t n = 1; n <= count(); ++n) {
      kv::com::VariantBool s = 0;
      if (ComPtr<TableRow> r = row(n)) r->get_Selected(&s);
      if (s == VARIANT_TRUE) on.push_back(n);
    }
    return on;
  };
  const double tolerance = 1e-5 * length;

  // Five rows by count run from the start to the end of the contour.
  ASSERT_EQ(rows->SetCount(5, VARIANT_FALSE), S_OK);
  ASSERT_EQ(count(), 5);
  // Five rows make four equal steps. With a length of 14 they would lie at 0, 3.5, 7, 10.5 and 14.
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_NEAR(distance(n), length * (n - 1) / 4, tolerance) << n;
  ComPtr<TableRow> none;
  // Integers outside 1 to the count give 10001, and an empty variant gives 10000. Text is read as
  // a number, so "2" finds the second row, while "abc" finds nothing and gives S_FALSE.
  EXPECT_EQ(rows->get_Item(kv::com::Variant::FromI4(6), none.Put()), Code(10001));
  EXPECT_EQ(rows->get_Item(kv::com::Variant::FromI4(0), none.Put()), Code(10001));
  EXPECT_EQ(rows->get_Item(kv::com::Variant(), none.Put()), Code(10000));
  EXPECT_EQ(rows->get_Item(kv::com::Variant::FromString(BString::FromUtf8("")), none.Put()), Code(10000));
  EXPECT_EQ(rows->get_Item(kv::com::Variant::FromString(BString::FromUtf8("abc")), none.Put()), S_FALSE);
  EXPECT_FALSE(none);
  ComPtr<TableRow> second;
  ASSERT_EQ(rows->get_Item(kv::com::Variant::FromString(BString::FromUtf8("2")), second.Put()), S_OK);
  double d = 0;
  second->get_Distance(&d);
  EXPECT_NEAR(d, length / 4, tolerance);
  // Bad layouts change nothing.
  EXPECT_EQ(rows->SetCount(1, VARIANT_FALSE), Code(35412));
  // A step must be positive and a count at least 2, and each rule has its own code. The count is
  // read afterwards to show that the five rows are still there.
  EXPECT_EQ(rows->SetStep(0, VARIANT_FALSE), Code(35411));
  EXPECT_EQ(rows->SetStep(-1, VARIANT_TRUE), Code(35411));
  EXPECT_EQ(count(), 5);

  // The first row lies at the contour's start; its normal is a unit vector; its field point
  // is of the document's kind.
  ComPtr<Point> at, normal;
  ASSERT_EQ(row(1)->get_Point(at.Put()), S_OK);
  double px = 0, py = 0, nx = 0, ny = 0;
  at->get_X(&px), at->get_Y(&py);
  EXPECT_EQ(px, double(x0));
  EXPECT_EQ(py, 0.0);
  ASSERT_EQ(row(3)->get_Normal(normal.Put()), S_OK);
  normal->get_X(&nx), normal->get_Y(&ny);
  // The contour runs along x, so the normal has no x part and its length is all in y. Its sign is
  // left open.
  EXPECT_NEAR(std::hypot(nx, ny), 1.0, 1e-6);
  EXPECT_NEAR(nx, 0.0, 1e-6);

  // Inserting at a row's distance selects that row; between two rows adds one there; off the
  // contour nothing changes.
  ComPtr<TableRow> inserted;
  ASSERT_EQ(rows->Insert(length / 4, inserted.Put()), S_OK);
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{2});
  // Halfway between rows 1 and 2 a row is added and becomes the new row 2. With a length of 14 the
  // rows then lie at 0, 1.75, 3.5, 7, 10.5 and 14.
  ASSERT_EQ(rows->Insert(length / 8, inserted.Put()), S_OK);
  EXPECT_EQ(count(), 6);
  EXPECT_NEAR(distance(2), length / 8, tolerance);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{2});
  inserted->get_Distance(&d);
  EXPECT_NEAR(d, length / 8, tolerance);
  EXPECT_EQ(rows->Insert(-1.0, inserted.Put()), S_FALSE);
  // The refused insert also empties the out pointer, which still held the row inserted before.
  EXPECT_FALSE(inserted);
  EXPECT_EQ(rows->Insert(2 * length, inserted.Put()), S_FALSE);
  EXPECT_EQ(count(), 6);
  // A whole-number distance inserts as the same double.
  const std::int32_t whole = static_cast<std::int32_t>(std::floor(length * 0.6));
  // A whole of 0 would fall on the first row and select it instead of adding one, and the count of
  // 7 expected below would not be reached. With a length of 14, whole is 8 and lies between the
  // rows at 7 and 10.5.
  ASSERT_GT(whole, 0);
  ASSERT_EQ(rows->InsertLong(whole, inserted.Put()), S_OK);
  inserted->get_Distance(&d);
  EXPECT_NEAR(d, whole, tolerance);
  EXPECT_EQ(count(), 7);
  const std::int32_t rowsNow = count();

  // Select by distances (doubles) and by positions (integers, from 0, the upper one excluded).
  ASSERT_EQ(rows->Select(kv::com::Variant::FromR8(length / 4), kv::com::Variant::FromR8(length / 2)), S_OK);
  std::vector<std::int32_t> expected;
  // The expected rows are worked out from the distances the table reports, both ends included.
  // With a length of 14 the range is 3.5 to 7, which selects rows 3 and 4.
  for (std::int32_t n = 1; n <= rowsNow; ++n)
    if (distance(n) >= length / 4 - tolerance && distance(n) <= length / 2 + tolerance) expected.push_back(n);
  EXPECT_EQ(selection(), expected);
  // A range wholly beyond the contour is refused and the earlier selection stays. An upper end
  // beyond the contour is accepted when the range still meets rows, as the later selection of all
  // rows shows.
  EXPECT_EQ(rows->Select(kv::com::Variant::FromR8(2 * length), kv::com::Variant::FromR8(3 * length)), S_FALSE);
  EXPECT_EQ(selection(), expected);
  ASSERT_EQ(rows->Select(kv::com::Variant::FromI4(1), kv::com::Variant::FromI4(3)), S_OK);
  // Positions 1 and 2 are taken and 3 is left out. Since positions count from 0 and row numbers
  // from 1, these are rows 2 and 3.
  EXPECT_EQ(selection(), (std::vector<std::int32_t>{2, 3}));
  ASSERT_EQ(rows->Select(kv::com::Variant::FromR8(0.0), kv::com::Variant::FromR8(100.0 * length)), S_OK);
  EXPECT_EQ(static_cast<std::int32_t>(selection().size()), rowsNow);
  // Selected put touches that row only.
  ASSERT_EQ(row(1)->put_Selected(VARIANT_FALSE), S_OK);
  EXPECT_EQ(static_cast<std::int32_t>(selection().size()), rowsNow - 1);

  // Removing the selection reports how many went and selects the row at the first one's place.
  ASSERT_EQ(rows->Select(kv::com::Variant::FromI4(1), kv::com::Variant::FromI4(3)), S_OK);
  std::int32_t removed = -1;
  ASSERT_EQ(rows->RemoveSelected(&removed), S_OK);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(count(), rowsNow - 2);
  // Rows 2 and 3 have gone, so the row that was number 4 is now number 2 and takes the selection.
  EXPECT_EQ(selection(), std::vector<std::int32_t>{2});
  // Integers past the end are accepted, unlike distances past the end, and leave nothing selected.
  // This is the way to reach the case below, where an empty selection removes nothing and the
  // first row becomes selected.
  ASSERT_EQ(rows->Select(kv::com::Variant::FromI4(100), kv::com::Variant::FromI4(100)), S_OK);
  EXPECT_TRUE(selection().empty());
  ASSERT_EQ(rows->RemoveSelected(&removed), S_OK);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(count(), rowsNow - 2);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{1});

  // The enumerator gives every row; each has a field point of the document's kind.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(rows->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk = As<kv::com::IEnumVARIANT>(unknown.Get());
  ASSERT_TRUE(walk);
  // One slot more than there are rows, so that Next runs into the end and answers S_FALSE.
  std::vector<kv::com::Variant> items(static_cast<std::size_t>(count()) + 1);
  std::uint32_t fetched = 0;
  EXPECT_EQ(walk->Next(static_cast<std::uint32_t>(items.size()), items.data(), &fetched), S_FALSE);
  ASSERT_EQ(fetched, static_cast<std::uint32_t>(count()));
  for (std::uint32_t i = 0; i < fetched; ++i) {
    ComPtr<TableRow> item = As<TableRow>(items[i].Dispatch());
    ASSERT_TRUE(item);
    ComPtr<kv::com::IDispatch> point;
    EXPECT_EQ(item->get_FieldPoint(point.Put()), S_OK);
    EXPECT_TRUE(As<FieldPoint>(point.Get()));
  }
  ComPtr<TableWindow> owner;
  ASSERT_EQ(row(1)->get_TableWindow(owner.Put()), S_OK);
  std::int32_t type = 0;
  owner->get_WindowType(&type);
  EXPECT_EQ(type, 5);
}

TEST_F(RemotePlots, TimeTableWindowMovesItsPointAndSelectsRowsByNumberOrTime) {
  ComPtr<IResult> result = SolvedResult("slab_heating");
  ASSERT_TRUE(result);
  kv::com::SafeArrayPtr layers;
  ASSERT_EQ(result->get_TimeLayers(&layers), S_OK);
  ASSERT_TRUE(layers);
  // The span points into the array, so layers has to stay alive for as long as times is read.
  // Going through as_const gives the read-only view that the span's type asks for.
  const std::span<const double> times = std::as_const(*layers).Data<double>();
  ASSERT_GE(times.size(), 3u);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const float* bounds = doc.Bounds();
  // The middle of the results, kept in single precision so that the point read back from the
  // window can be compared exactly.
  const float cx = 0.5f * (bounds[0] + bounds[2]), cy = 0.5f * (bounds[1] + bounds[3]);

  ComPtr<Point> inside;
  application_->MakePoint(cx, cy, inside.Put());
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->TimeTable(inside.Get(), made.Put()), S_OK);
  ComPtr<TimeTableWindow> table = As<TimeTableWindow>(made.Get());
  ASSERT_TRUE(table);
  std::int32_t type = 0;
  table->get_WindowType(&type);
  EXPECT_EQ(type, 8);
  ComPtr<Point> at;
  ASSERT_EQ(table->get_Point(at.Put()), S_OK);
  EXPECT_EQ(XY(at.Get()), std::make_pair(double(cx), double(cy)));

  // Rows by number (from 0, the last excluded) and by time (the first row beyond it).
  using V = kv::com::Variant;
  const double t1 = times[1], t2 = times[2];
  EXPECT_EQ(table->SelectRows(V::FromI4(1), V::FromI4(3)), S_OK);
  // With layers at 0, 10 and 20 the limits would be 5 and 15. The first row beyond 5 is row 1 and
  // the first beyond 15 is row 2, which is excluded, so the range holds row 1 alone.
  EXPECT_EQ(table->SelectRows(V::FromR8(0.5 * (times[0] + t1)), V::FromR8(0.5 * (t1 + t2))), S_OK);
  // No row lies beyond the last time, so a limit at or past it finds nothing and the call gives
  // S_FALSE, whichever end of the range it is. The other end may even be a number, as in the next
  // line.
  EXPECT_EQ(table->SelectRows(V::FromR8(0.5 * (times[0] + t1)), V::FromR8(times.back())), S_FALSE);
  EXPECT_EQ(table->SelectRows(V::FromR8(times.back() + 1), V::FromI4(2)), S_FALSE);
  EXPECT_EQ(table->SelectRows(V::FromUtf8("x"), V::FromUtf8("y")), S_OK);
  EXPECT_EQ(table->CopyToClipboard(), S_OK);
  EXPECT_EQ(table->CopyTable(), S_OK);
  EXPECT_EQ(table->CopyToClipboardSized(100, 100, 24), S_FALSE);

  // The point moves, also outside the results; the same window opens again on request.
  ComPtr<Point> outside;
  // Ten widths to the right of the results. The time table accepts such a point, while the time
  // plot in the next test refuses one.
  application_->MakePoint(bounds[2] + 10.0 * (bounds[2] - bounds[0]), cy, outside.Put());
  EXPECT_EQ(table->put_Point(outside.Get()), S_OK);
  ASSERT_EQ(table->get_Point(at.Put()), S_OK);
  EXPECT_EQ(XY(at.Get()).first, double(static_cast<float>(bounds[2] + 10.0 * (bounds[2] - bounds[0]))));
  EXPECT_EQ(table->put_Point(nullptr), S_OK);
  BString caption, again;
  EXPECT_EQ(table->get_Caption(&caption), S_OK);
  ASSERT_EQ(result->TimeTable(nullptr, made.Put()), S_OK);
  ComPtr<TimeTableWindow> reopened = As<TimeTableWindow>(made.Get());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->get_Caption(&again), S_OK);
  EXPECT_EQ(caption.ToUtf8(), again.ToUtf8());
  ASSERT_EQ(reopened->get_Point(at.Put()), S_OK);
  // After a put of no point and a request without one, the window reports the origin. The caption
  // compared above shows that it is still the same window.
  EXPECT_EQ(XY(at.Get()), std::make_pair(0.0, 0.0));

  // Closed, its objects answer that the window has gone.
  ASSERT_EQ(table->Close(VARIANT_FALSE, BString::FromUtf8("")), S_OK);
  // The window was closed through table and is probed through reopened, so both objects are seen
  // to lose the one window they share.
  EXPECT_TRUE(Eventually([&] { return reopened->CopyToClipboard() == kv::com::RPC_E_DISCONNECTED; },
                         std::chrono::seconds(10)));
  EXPECT_EQ(table->get_Point(at.Put()), kv::com::RPC_E_DISCONNECTED);
}

TEST_F(RemotePlots, TimePlotPicturesCarryTheirPointsAndRangesIntoTheWindow) {
  ComPtr<IResult> result = SolvedResult("slab_heating");
  ASSERT_TRUE(result);
  kv::com::SafeArrayPtr layers;
  ASSERT_EQ(result->get_TimeLayers(&layers), S_OK);
  ASSERT_TRUE(layers);
  const std::span<const double> times = std::as_const(*layers).Data<double>();
  ASSERT_GE(times.size(), 3u);
  solver_testing::OpenProblem problem(path_);
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const float* bounds = doc.Bounds();
  const double w = bounds[2] - bounds[0], h = bounds[3] - bounds[1];
  const double cx = bounds[0] + 0.5 * w, cy = bounds[1] + 0.5 * h;
  // The returned pointer is a temporary that lives until the end of the full expression, so at(x,
  // y).Get() is good as an argument of one call but must not be stored.
  const auto at = [&](double x, double y) {
    ComPtr<Point> p;
    application_->MakePoint(x, y, p.Put());
    return p;
  };

  ComPtr<kv::com::IDispatch> made;
  EXPECT_EQ(result->TimePlot(nullptr), kv::com::E_POINTER);
  ASSERT_EQ(result->TimePlot(made.Put()), S_OK);
  ComPtr<TimePlotWindow> plot = As<TimePlotWindow>(made.Get());
  ASSERT_TRUE(plot);
  std::int32_t type = 0;
  plot->get_WindowType(&type);
  EXPECT_EQ(type, 7);

  // A window opened without points: a picture of no points, fitted on both axes, grid and
  // markers on; it names its window.
  ComPtr<TimePlotPicture> picture;
  ASSERT_EQ(plot->get_PlotPicture(picture.Put()), S_OK);
  ASSERT_TRUE(picture);
  ComPtr<TimePlotPoints> points;
  ASSERT_EQ(picture->get_Points(points.Put()), S_OK);
  std::int32_t count = -1, scale = -1;
  points->get_Count(&count);
  EXPECT_EQ(count, 0);
  picture->get_AutoScale(&scale);
  // The scale adds 1 for a fitted argument axis and 2 for a fitted value axis, so 3 means both.
  // The limits put further down take it from 3 to 2 and then to 0.
  EXPECT_EQ(scale, 3);
  kv::com::VariantBool on = 0;
  picture->get_Grid(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  picture->get_Markers(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  double lo = -1, hi = -1;
  picture->get_ArgumentLimit(0, &lo);
  picture->get_ArgumentLimit(1, &hi);
  // Without points the fitted argument range still spans the first to the last layer, rounded to
  // single precision.
  EXPECT_EQ(lo, double(static_cast<float>(times.front())));
  EXPECT_EQ(hi, double(static_cast<float>(times.back())));
  ComPtr<Window> back;
  ASSERT_EQ(picture->get_PlotWindow(back.Put()), S_OK);
  back->get_WindowType(&type);
  EXPECT_EQ(type, 7);
  // The picture also answers to the interface of XY plot pictures, so code written for that one
  // can take it.
  ComPtr<PlotPicture> base = As<PlotPicture>(picture.Get());
  EXPECT_TRUE(base);
  ComPtr<TimePlotPicture> owner;
  ASSERT_EQ(points->get_Picture(owner.Put()), S_OK);
  ASSERT_TRUE(owner);
  owner->get_AutoScale(&scale);
  EXPECT_EQ(scale, 3);

  // Points: added once per place, refused outside the results, removed by position from 0.
  using V = kv::com::Variant;
  ComPtr<TimePlotPoint> first, same, none;
  EXPECT_EQ(points->get_Item(V(), first.Put()), Code(10000));
  EXPECT_EQ(points->get_Item(V::FromI4(1), first.Put()), Code(10001));
  ASSERT_EQ(points->Add(at(cx, cy).Get(), first.Put()), S_OK);
  ASSERT_TRUE(first);
  // A second add at the same place succeeds and gives the point already there, so the count stays
  // at 1.
  ASSERT_EQ(points->Add(at(cx, cy).Get(), same.Put()), S_OK);
  points->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(XY(same.Get()), XY(first.Get()));
  EXPECT_EQ(points->Add(at(bounds[2] + 10 * w, cy).Get(), none.Put()), S_FALSE);
  EXPECT_FALSE(none);
  points->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(points->get_Item(V::FromUtf8("first"), none.Put()), S_FALSE);
  EXPECT_EQ(points->get_Item(V::FromI4(2), none.Put()), Code(10001));
  // (A null out-parameter is refused by the remote runtime before it reaches the server.)
  const double qx = bounds[0] + 0.25 * w;
  EXPECT_EQ(points->Add(at(qx, cy).Get(), none.Put()), S_OK);
  points->get_Count(&count);
  ASSERT_EQ(count, 2);
  // Remove counts from 0 while get_Item counts from 1. With two points, position 2 is past the end
  // for Remove, yet item 2 is the second point, and Remove at position 1 takes that same point
  // away.
  EXPECT_EQ(points->Remove(V::FromI4(2)), S_FALSE);
  EXPECT_EQ(points->Remove(V::FromI4(-1)), S_FALSE);
  EXPECT_EQ(points->Remove(V::FromUtf8("x")), S_FALSE);
  ComPtr<TimePlotPoint> second;
  ASSERT_EQ(points->get_Item(V::FromI4(2), second.Put()), S_OK);
  EXPECT_EQ(XY(second.Get()).first, double(static_cast<float>(qx)));
  ASSERT_EQ(points->Remove(V::FromI4(1)), S_OK);
  double x = 0;
  // The point object stands for a point of the picture and does not outlive it there.
  EXPECT_EQ(second->get_X(&x), kv::com::RPC_E_DISCONNECTED);
  // The enumerator walks the points.
  ComPtr<kv::com::IUnknown> walker;
  ASSERT_EQ(points->get__NewEnum(walker.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk = As<kv::com::IEnumVARIANT>(walker.Get());
  ASSERT_TRUE(walk);
  V items[2];
  std::uint32_t fetched = 0;
  // One point is left for two slots, so the walk ends early with S_FALSE.
  EXPECT_EQ(walk->Next(2, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);

  // A point moves inside the results only; its angle is in degrees.
  EXPECT_EQ(first->put_X(bounds[2] + 10 * w), S_FALSE);
  // The refused move leaves the old coordinate in place.
  first->get_X(&x);
  EXPECT_EQ(x, double(static_cast<float>(cx)));
  const double nx = bounds[0] + 0.75 * w;
  EXPECT_EQ(first->put_X(nx), S_OK);
  first->get_X(&x);
  EXPECT_EQ(x, double(static_cast<float>(nx)));
  double angle = 0, radius = 0;
  first->get_Angle(&angle);
  first->get_Radius(&radius);
  // The point keeps single precision coordinates, so the expected angle and radius start from the
  // rounded values. The factor in the next line turns radians into degrees.
  const double fy = static_cast<float>(cy), fx = static_cast<float>(nx);
  EXPECT_NEAR(angle, std::atan2(fy, fx) * 57.29577951308232, 1e-9);
  EXPECT_NEAR(radius, std::hypot(fx, fy), 1e-9 * radius);

  // Curves: quantity 0 at a new point; another family's quantity is kept for when that family
  // is current; an id naming no quantity stands for the current family.
  const std::int32_t id0 = AutomationIdFromQuantity(0), id2 = AutomationIdFromQuantity(2);
  ASSERT_EQ(QuantityFromAutomationId(999), -1);
  std::int32_t quantity = -1;
  ASSERT_EQ(picture->get_Quantity(&quantity), S_OK);
  EXPECT_EQ(quantity, id0);
  first->get_CurveShown(id0, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  first->get_CurveShown(id2, &on);
  EXPECT_EQ(on, VARIANT_FALSE);
  // Set through the picture and read back through its point, so the picture's setting reaches the
  // point it already holds.
  EXPECT_EQ(picture->put_CurveShown(id2, VARIANT_TRUE), S_OK);
  first->get_CurveShown(id2, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(picture->put_Quantity(999), S_FALSE);
  EXPECT_EQ(picture->put_Quantity(id2), S_OK);
  picture->get_Quantity(&quantity);
  // Quantities 1 and 2 share a family that 1 leads. The picture was given the id of 2 and names
  // the family by the id of 1.
  EXPECT_EQ(quantity, AutomationIdFromQuantity(1));
  picture->get_CurveShown(999, &on);
  // True because the curve of quantity 2, switched on while another family was current, has been
  // kept.
  EXPECT_EQ(on, VARIANT_TRUE);
  // Here 999 is used on a single point and hides that point's curves of the current family. The
  // curve of quantity 0 belongs to the other family and stays on.
  EXPECT_EQ(first->put_CurveShown(999, VARIANT_FALSE), S_OK);
  picture->get_CurveShown(999, &on);
  EXPECT_EQ(on, VARIANT_FALSE);
  first->get_CurveShown(id0, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  // This has to come before the family is changed back, since 999 means the family that is current
  // at the time. The curve of quantity 2 that the window is later expected to show is switched on
  // again here.
  EXPECT_EQ(picture->put_CurveShown(999, VARIANT_TRUE), S_OK);
  picture->put_Quantity(id0);

  // Limits switch off the fitting of their axis; a get changes nothing.
  picture->get_ValueLimit(0, &lo);
  picture->get_AutoScale(&scale);
  EXPECT_EQ(scale, 3);
  // Setting one limit of an axis is enough to end its fitting. The scale drops from 3 to 2, which
  // leaves only the value axis fitted.
  ASSERT_EQ(picture->put_ArgumentLimit(0, 0.0), S_OK);
  picture->get_AutoScale(&scale);
  EXPECT_EQ(scale, 2);
  ASSERT_EQ(picture->put_ArgumentLimit(1, 0.5 * times.back()), S_OK);
  ASSERT_EQ(picture->put_ValueLimit(0, 1.0), S_OK);
  ASSERT_EQ(picture->put_ValueLimit(1, 2.0), S_OK);
  picture->get_AutoScale(&scale);
  EXPECT_EQ(scale, 0);
  picture->put_Grid(VARIANT_FALSE);

  // Nothing reaches the window before the put.
  {
    ComPtr<TimePlotPicture> untouched;
    ASSERT_EQ(plot->get_PlotPicture(untouched.Put()), S_OK);
    ComPtr<TimePlotPoints> none;
    untouched->get_Points(none.Put());
    none->get_Count(&count);
    EXPECT_EQ(count, 0);
    untouched->get_Grid(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
  }
  EXPECT_EQ(plot->put_PlotPicture(nullptr), kv::com::E_POINTER);
  ASSERT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
  // The points moved into the window: the picture has none, its point objects have gone.
  points->get_Count(&count);
  // The XY picture kept its contents after a put, but this put hands the points over. Code that
  // goes on working with them has to get a new picture from the window.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(first->get_X(&x), kv::com::RPC_E_DISCONNECTED);
  ComPtr<TimePlotPicture> shown;
  ASSERT_EQ(plot->get_PlotPicture(shown.Put()), S_OK);
  shown->get_ArgumentLimit(0, &lo);
  shown->get_ArgumentLimit(1, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, double(static_cast<float>(0.5 * times.back())));
  shown->get_ValueLimit(0, &lo);
  shown->get_ValueLimit(1, &hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
  shown->get_Grid(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  ComPtr<TimePlotPoints> shownPoints;
  ASSERT_EQ(shown->get_Points(shownPoints.Put()), S_OK);
  shownPoints->get_Count(&count);
  ASSERT_EQ(count, 1);
  ComPtr<TimePlotPoint> kept;
  ASSERT_EQ(shownPoints->get_Item(V::FromI4(1), kept.Put()), S_OK);
  // This is the place to which the point was moved before the put, not the one where it was added.
  EXPECT_EQ(XY(kept.Get()), std::make_pair(double(static_cast<float>(nx)), double(static_cast<float>(cy))));
  kept->get_CurveShown(id2, &on);
  EXPECT_EQ(on, VARIANT_TRUE);

  // Fitted on both axes the plot runs over every layer and the values at its point; a second
  // put of an emptied picture leaves the plot without points.
  ASSERT_EQ(shown->put_AutoScale(3), S_OK);
  // The point goes back into the window with shown, so the range that is fitted now has a curve
  // behind it.
  ASSERT_EQ(plot->put_PlotPicture(shown.Get()), S_OK);
  ComPtr<TimePlotPicture> fitted;
  ASSERT_EQ(plot->get_PlotPicture(fitted.Put()), S_OK);
  fitted->get_ArgumentLimit(0, &lo);
  fitted->get_ArgumentLimit(1, &hi);
  EXPECT_EQ(lo, double(static_cast<float>(times.front())));
  EXPECT_EQ(hi, double(static_cast<float>(times.back())));
  kv::com::HRESULT hr = S_OK;
  // The potential at the same place is read directly from the result, without the plot, and must
  // lie within the fitted range.
  ComPtr<FieldPoint> value = PointAt<FieldPoint>(result.Get(), nx, cy, &hr);
  ASSERT_TRUE(value);
  double now = 0;
  value->get_Potential(&now);
  fitted->get_ValueLimit(0, &lo);
  fitted->get_ValueLimit(1, &hi);
  EXPECT_LE(lo, now);
  EXPECT_GE(hi, now);
  EXPECT_LT(lo, hi);
  // Rules out that the fixed limits 1 and 2 from the first put are still in force.
  EXPECT_NE(std::make_pair(lo, hi), std::make_pair(1.0, 2.0));
  // The picture lost its points at its first put, so this one brings none. The window's points are
  // replaced by the picture's and not added to, which leaves the plot empty.
  ASSERT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
  ASSERT_EQ(plot->get_PlotPicture(fitted.Put()), S_OK);
  fitted->get_Points(shownPoints.Put());
  shownPoints->get_Count(&count);
  EXPECT_EQ(count, 0);

  // Legend, zoom and clipboard.
  kv::com::VariantBool legend = 0;
  ASSERT_EQ(plot->get_LegendVisible(&legend), S_OK);
  EXPECT_EQ(legend, VARIANT_TRUE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_OK);
  EXPECT_EQ(plot->put_LegendVisible(VARIANT_FALSE), S_OK);
  plot->get_LegendVisible(&legend);
  EXPECT_EQ(legend, VARIANT_FALSE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_FALSE);
  EXPECT_EQ(plot->put_LegendVisible(VARIANT_TRUE), S_OK);
  EXPECT_EQ(plot->Zoom(at(times[1], 0.2).Get(), at(times[2], 0.8).Get()), S_OK);
  EXPECT_EQ(plot->Zoom(nullptr, at(times[1], 0.5).Get()), S_OK);
  EXPECT_EQ(plot->Zoom(nullptr, nullptr), S_OK);
  EXPECT_EQ(plot->CopyToClipboard(), S_OK);
  EXPECT_EQ(plot->CopyToClipboardSized(640, 480, 24), S_OK);

  // The same window opens again; closed, its objects answer that it has gone and the
  // picture keeps what it holds.
  BString caption, again;
  EXPECT_EQ(plot->get_Caption(&caption), S_OK);
  ASSERT_EQ(result->TimePlot(made.Put()), S_OK);
  ComPtr<TimePlotWindow> reopened = As<TimePlotWindow>(made.Get());
  ASSERT_TRUE(reopened);
  reopened->get_Caption(&again);
  // Equal captions show that the second request led to the window already open. Closing it through
  // plot must therefore end reopened as well.
  EXPECT_EQ(caption.ToUtf8(), again.ToUtf8());
  ASSERT_EQ(plot->Close(VARIANT_FALSE, BString::FromUtf8("")), S_OK);
  EXPECT_TRUE(Eventually([&] { return reopened->get_LegendVisible(&legend) == kv::com::RPC_E_DISCONNECTED; },
                         std::chrono::seconds(10)));
  EXPECT_EQ(plot->put_PlotPicture(picture.Get()), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(picture->get_PlotWindow(back.Put()), S_FALSE);
  EXPECT_FALSE(back);
  // The picture has lost its window but still answers with the family chosen last.
  picture->get_Quantity(&quantity);
  EXPECT_EQ(quantity, id0);
}

}  // namespace
}  // namespace Autoplex
