// The value objects, the export settings and the error reporting of the automation interface:
// their edge cases as tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/export_settings.h"
#include "automation/objects/value_objects.h"
#include "automation/server/type_lib_class_map.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "res/kelvane.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;

constexpr double kPi = 3.141592653589793;

ComPtr<Point> MakePoint(double x, double y) {
  ComPtr<Point> p;
  EXPECT_EQ(CoPoint::Make(x, y, p.Put()), kv::com::S_OK);
  return p;
}

std::pair<double, double> XY(Point* p) {
  double x = 0, y = 0;
  p->get_X(&x);
  p->get_Y(&y);
  return {x, y};
}

TEST(PointTest, PolarEditsAreExactAtRightAngles) {
  ComPtr<Point> p;
  // Computed directly, 2 * cos(kPi / 2) is about 1.2e-16; EXPECT_EQ on the pair accepts no such
  // remainder.
  ASSERT_EQ(CoApplication::Instance().MakePolarPoint(2, kPi / 2, p.Put()), kv::com::S_OK);
  EXPECT_EQ(XY(p.Get()), std::make_pair(0.0, 2.0));

  struct Case {
    double x, y;
    bool radius;  // Radius put, else Angle put
    double value;
    double ex, ey;
  } cases[] = {
      {0, 0, true, 3, 3, 0},      // the origin keeps angle 0
      {0, 0, false, 1.0, 0, 0},   // turning the origin leaves it there
      {2, 0, false, kPi, -2, 0},  // exactly, through degree trigonometry
      {3, 4, true, 10, 6, 8},
  };
  // A new radius keeps the direction: (3, 4) has radius 5, so putting 10 doubles both coordinates
  // to (6, 8).
  for (const Case& c : cases) {
    ComPtr<Point> q = MakePoint(c.x, c.y);
    if (c.radius) q->put_Radius(c.value);
    else q->put_Angle(c.value);
    const auto [x, y] = XY(q.Get());
    EXPECT_NEAR(x, c.ex, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-12) << c.x << "," << c.y;
  }
  double angle = 0;
  // The negative x axis is where the angle jumps between pi and -pi; this point on it must give
  // +pi. The temporary point lives until the statement ends.
  MakePoint(-1, 0)->get_Angle(&angle);
  EXPECT_EQ(angle, 3.141592653589793);
  EXPECT_EQ(p->get_X(nullptr), kv::com::E_POINTER);
}

TEST(RectangleTest, EmptyNullAndArithmetic) {
  ComPtr<Rectangle> r;
  ASSERT_EQ(CoApplication::Instance().NewRectangle(r.Put()), kv::com::S_OK);
  kv::com::VariantBool flag = 0;
  r->get_IsNull(&flag);
  EXPECT_EQ(flag, kv::com::VARIANT_TRUE);
  r->get_IsEmpty(&flag);
  EXPECT_EQ(flag, kv::com::VARIANT_TRUE);

  // left 0, bottom 0, right 1, top 1: the top lies below the bottom until normalised.
  ComPtr<Rectangle> m;
  // Height is bottom minus top, so 0 - 1 = -1 here. Normalize swaps the two sides and makes it 1.
  ASSERT_EQ(CoApplication::Instance().MakeRectangle(0, 0, 1, 1, m.Put()), kv::com::S_OK);
  double h = 0;
  m->get_Height(&h);
  EXPECT_EQ(h, -1);
  m->Normalize();
  m->get_Height(&h);
  EXPECT_EQ(h, 1);

  ComPtr<Rectangle> a, b, c;
  CoRectangle::Make(RectF{0, 0, 10, 10}, a.Put());
  CoRectangle::Make(RectF{20, 20, 30, 30}, b.Put());
  CoRectangle::Make(RectF{1, 1, 2, 2}, c.Put());
  // The call writes the intersection into c itself, replacing (1, 1, 2, 2). a ends at 10 and b
  // starts at 20, so c becomes all zeros, and yet the flag is true: it does not say that the two
  // overlap.
  c->get_Intersect(a.Get(), b.Get(), &flag);
  EXPECT_EQ(flag, kv::com::VARIANT_TRUE);
  double sides[4];
  c->get_Left(&sides[0]);
  c->get_Top(&sides[1]);
  c->get_Right(&sides[2]);
  c->get_Bottom(&sides[3]);
  for (double s : sides) EXPECT_EQ(s, 0);

  // Each margin moves its side inwards: 0 + 1 = 1 for left and top, 10 - 1 = 9 for right and
  // bottom.
  a->Deflate(1, 1, 1, 1);  // left, bottom, right, top
  a->get_Left(&sides[0]);
  a->get_Top(&sides[1]);
  a->get_Right(&sides[2]);
  a->get_Bottom(&sides[3]);
  EXPECT_EQ(sides[0], 1);
  EXPECT_EQ(sides[1], 1);
  EXPECT_EQ(sides[2], 9);
  EXPECT_EQ(sides[3], 9);
  a->Inflate(1, 1, 1, 1);
  a->get_Right(&sides[2]);
  EXPECT_EQ(sides[2], 10);

  // Null arguments change nothing or stand for their substitutes.
  EXPECT_EQ(a->put_TopRight(nullptr), kv::com::S_FALSE);
  // A null point stands for (0, 0), which lies in the rectangle only because Inflate has put left
  // and top back to 0.
  a->get_PtInRect(nullptr, &flag);
  EXPECT_EQ(flag, kv::com::VARIANT_TRUE);  // (0, 0) lies on the corner
  // flag is still true from the point check, so the false below must come from this call.
  a->get_RectInRect(nullptr, &flag);
  EXPECT_EQ(flag, kv::com::VARIANT_FALSE);
}

TEST(ConstantsTest, ExactValues) {
  ComPtr<Constants> k;
  ASSERT_EQ(CoApplication::Instance().get_Constants(k.Put()), kv::com::S_OK);
  double v = 0;
  k->get_ElectronMass(&v);
  EXPECT_EQ(v, 9.109389754e-31);
  k->get_StefanBoltzmann(&v);
  EXPECT_EQ(v, 5.6703e-08);
  k->get_ElectronCharge(&v);
  EXPECT_LT(v, 0);
}

TEST(Vector3DTest, NewCopiedAndIndependent) {
  using kv::com::ComPtr;
  ComPtr<Vector3D> fresh;
  ASSERT_EQ(CoVector3D::Make(0, 0, 0, fresh.Put()), kv::com::S_OK);
  double x = 9, y = 9, z = 9;
  fresh->get_X(&x);
  fresh->get_Y(&y);
  fresh->get_Z(&z);
  EXPECT_EQ(x + y + z, 0.0);
  EXPECT_EQ(fresh->get_Z(nullptr), kv::com::E_POINTER);

  fresh->put_X(1);
  fresh->put_Y(2);
  fresh->put_Z(3);
  ComPtr<Vector3D> copy;
  ASSERT_EQ(CoVector3D::Make(fresh.Get(), copy.Put()), kv::com::S_OK);
  copy->get_X(&x);
  copy->get_Y(&y);
  copy->get_Z(&z);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 2.0);
  EXPECT_EQ(z, 3.0);
  // Far beyond the range of float (about 3.4e38), so the component has to be held as a double.
  copy->put_Y(-5e300);  // stored as given
  copy->get_Y(&y);
  EXPECT_EQ(y, -5e300);
  fresh->get_Y(&y);
  EXPECT_EQ(y, 2.0);  // the source is left as it was

  // A non-null marker that is never dereferenced: it shows that Make clears the result pointer
  // even when it refuses a null source.
  Vector3D* none = reinterpret_cast<Vector3D*>(1);
  EXPECT_EQ(CoVector3D::Make(nullptr, &none), kv::com::E_POINTER);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CoVector3D::Make(fresh.Get(), nullptr), kv::com::E_POINTER);

  kv::com::ComPtr<kv::com::ISupportErrorInfo> errors;
  ASSERT_EQ(copy->QueryInterface(kv::com::ISupportErrorInfo::iid, reinterpret_cast<void**>(errors.Put())),
            kv::com::S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(Vector3D::iid), kv::com::S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(Point::iid), kv::com::S_FALSE);
}

TEST(GridTest, MillimetreGridSnaps) {
  // The record's lengths are 1000 times smaller than those of the grid's points in this unit:
  // 0.005 reads as 5.
  GridRecord record{0, 0, 0.005, 0.005};
  const std::int32_t millimetre = 1;
  ComPtr<Grid> grid;
  ASSERT_EQ(CoGrid::Make(&record, &millimetre, grid.Put()), kv::com::S_OK);
  ComPtr<Point> step;
  grid->get_Step(step.Put());
  const auto [sx, sy] = XY(step.Get());
  EXPECT_NEAR(sx, 5, 1e-12);
  EXPECT_NEAR(sy, 5, 1e-12);
  ComPtr<Point> snapped;
  // Each coordinate goes to the nearest multiple of 5: 12.4 / 5 = 2.48 rounds to 2 and gives 10,
  // and 7.6 / 5 = 1.52 rounds to 2 and gives 10 as well.
  grid->get_Snap(MakePoint(12.4, 7.6).Get(), snapped.Put());
  const auto [x, y] = XY(snapped.Get());
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 10, 1e-9);
  ComPtr<Point> none;
  EXPECT_EQ(grid->get_Snap(nullptr, none.Put()), kv::com::S_FALSE);
  EXPECT_EQ(grid->put_Origin(nullptr), kv::com::S_FALSE);
}

TEST(ExportSettingsTest, DefaultsFormatsAndRefusals) {
  ComPtr<ExportSettings> s;
  ASSERT_EQ(CoExportSettings::Make(s.Put()), kv::com::S_OK);
  std::int32_t format = -1;
  s->get_Format(&format);
  EXPECT_EQ(format, 0);
  kv::com::BString name;
  s->get_FileName(&name);
  EXPECT_EQ(name.ToUtf8(), "_Export.txt");
  double step = 0;
  s->get_StepX(&step);
  // This is 0.05f widened to double: the step is held in single precision, so comparing it with
  // 0.05 would fail.
  EXPECT_EQ(step, 0.05000000074505806);
  kv::com::VariantBool csv = -1;
  s->get_Csv(&csv);
  EXPECT_EQ(csv, kv::com::VARIANT_FALSE);

  auto* object = static_cast<CoExportSettings*>(s.Get());
  struct Case {
    // kind is derived from the format: 0 and 1 give themselves, while 7 and 100 both give 2. The
    // number put is kept, so get_Format does not return the kind.
    std::int32_t put, get, kind;
  } formats[] = {{100, 100, 2}, {7, 7, 2}, {1, 1, 1}, {0, 0, 0}};
  for (const Case& c : formats) {
    s->put_Format(c.put);
    s->get_Format(&format);
    EXPECT_EQ(format, c.get);
    EXPECT_EQ(object->Record().kind, c.kind) << c.put;
  }

  s->put_Alignment(1);
  // Reads off any record left by earlier calls, so that the one examined next comes from the
  // refused alignment.
  kv::com::GetErrorInfo();
  EXPECT_EQ(s->put_Alignment(3), AutomationFailureCode(10036));
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, ExportSettings::iid);
  std::int32_t alignment = 0;
  s->get_Alignment(&alignment);
  EXPECT_EQ(alignment, 1);
  // A name longer than the field is refused whole, never cut into another file's name.
  EXPECT_EQ(s->put_FileName(kv::com::BString::FromUtf8(std::string(300, 'a'))), AutomationFailureCode(10036));
  s->get_FileName(&name);
  EXPECT_EQ(name.ToUtf8(), "_Export.txt");
}

TEST(AutomationErrorsTest, CodesTextsAndHelp) {
  kv::res::kelvane::RegisterAsProgram();
  SetAutomationHelpFile("/opt/kelvane/help/Autoplex.html");
  struct Case {
    std::int32_t id;
    kv::com::IID iid;
    bool known;
  } cases[] = {{10000, IProblem::iid, true}, {10032, IDocument::iid, true}, {10999, IModel::iid, false}};
  for (const Case& c : cases) {
    // For 10000, which is 0x2710, the code is 0x80042710 and the help context 0x32710. The unknown
    // number 10999 gets its code and record in the same way, with a fixed text as the description.
    EXPECT_EQ(ReportAutomationError(c.id, c.iid), static_cast<kv::com::HRESULT>(0x80040000u | c.id));
    const auto info = kv::com::GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iid, c.iid);
    EXPECT_EQ(info->helpContext, static_cast<std::uint32_t>(c.id) + 0x30000u);
    EXPECT_EQ(info->helpFile, "/opt/kelvane/help/Autoplex.html");
    if (!c.known) EXPECT_EQ(info->description, "Unknown Error");
    else EXPECT_FALSE(info->description.empty());
  }
  // A null text still counts as an error and leaves a record, with an empty description and help
  // context 0.
  EXPECT_EQ(ReportAutomationErrorText(nullptr, IProblem::iid), kv::com::DISP_E_EXCEPTION);
  const auto text = kv::com::GetErrorInfo();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->description.empty());
  EXPECT_EQ(text->helpContext, 0u);
  // The path outlasts a single report, so it is replaced here to keep it from tests that run later
  // in this process.
  SetAutomationHelpFile("");
}

TEST(TypeLibClassMapTest, NamesOfTheLibrary) {
  EXPECT_NE(FindClsid("TypeLib"), kv::com::IID_NULL);
  EXPECT_EQ(FindClsid("Application"), CLSID_Application);
  EXPECT_EQ(FindClsid("Result"), CLSID_Result);
  EXPECT_EQ(FindClsid("application"), kv::com::IID_NULL);  // names compare exactly
  // A library without a coclass gets no entry for it; the others stay.
  kv::com::TypeLibrary partial = AutoplexTypeLibrary();
  // partial is held by value, so the erase works on a copy. It has to come before the map is built
  // from it.
  std::erase_if(partial.coclasses, [](const kv::com::CoclassInfo& c) { return c.name == "Result"; });
  const TypeLibClassMap map(partial);
  EXPECT_EQ(map.Size(), 5u);
  EXPECT_EQ(map.FindClsid("Result"), kv::com::IID_NULL);
  EXPECT_EQ(map.Major(), 6);
  EXPECT_EQ(map.Minor(), 6);
}

}  // namespace
}  // namespace Autoplex

namespace Autoplex {
namespace {

TEST(ApplicationObjectTest, TextsAndRefusals) {
  CoApplication& application = CoApplication::Instance();
  BString version;
  ASSERT_EQ(application.get_Version(&version), kv::com::S_OK);
  const std::string text = version.ToUtf8();
  EXPECT_EQ(text.rfind("6.6.", 0), 0u) << text;
  // Stops the test before size() - 2 could wrap around, as it would for a text of one character.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.back(), ' ');
  EXPECT_NE(text[text.size() - 2], ' ') << "exactly one blank at the end";
  BString path;
  application.get_Path(&path);
  EXPECT_EQ(path.ToUtf8().back(), '/');
  std::int32_t helpers = -1;
  application.get_HelperCount(&helpers);
  EXPECT_EQ(helpers, 0);
  // The last path exists on a Unix system but is a file: existing is not enough, it has to be a
  // folder.
  for (const char* folder : {"", "/nonexistent/folder", "/etc/passwd"})
    EXPECT_EQ(application.put_CurrentDirectory(BString::FromUtf8(folder)), kv::com::E_INVALIDARG) << folder;
  ComPtr<IApplication> self;
  ASSERT_EQ(application.get_Application(self.Put()), kv::com::S_OK);
  EXPECT_EQ(self.Get(), static_cast<IApplication*>(&application));
  ComPtr<kv::com::ISupportErrorInfo> support;
  self->QueryInterface(kv::com::ISupportErrorInfo::iid, reinterpret_cast<void**>(support.Put()));
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IApplication::iid), kv::com::S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDocument::iid), kv::com::S_FALSE);
  // Without a desktop there is no main window and the window collection is empty.
  ComPtr<Window> main;
  EXPECT_EQ(application.get_MainWindow(main.Put()), kv::com::S_FALSE);
  ComPtr<Windows> windows;
  ASSERT_EQ(application.get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t count = -1;
  windows->get_Count(&count);
  EXPECT_EQ(count, 0);
  // Arranging a collection without windows is a success with nothing to do.
  EXPECT_EQ(windows->Arrange(1), kv::com::S_OK);
}

}  // namespace
}  // namespace Autoplex
