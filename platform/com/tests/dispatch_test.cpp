/*
 * Drives test objects through IDispatch as a late-bound caller would, and checks how names,
 * argument order, coercion, defaults, references and failures come out. The Dispatch fixture
 * creates a CoTestPoint, and its helpers wrap GetIDsOfNames and Invoke; Call leaves the error
 * details in fields that a test must read before its next Call. Further tests read the type
 * descriptions, and small local classes implement other interfaces to show explicit ids, boolean
 * conversion and dispatch through an imported base.
 */
#include <gtest/gtest.h>

#include "platform/base/services/trace.h"
#include "platform/com/core/type_info.h"
#include "platform/com/tests/test_objects.h"

namespace kv::comtest {
namespace {

using com::ComPtr;
using com::DispParams;
using com::ExcepInfo;
using com::HRESULT;
using com::Variant;

// Holds one object under two interfaces, point_ for direct calls and disp_ for Invoke, so a value
// set one way can be checked the other way. GoogleTest builds a new fixture for each test, so
// property values do not carry over.
class Dispatch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(CoTestPoint::CreateInstance(&point_), com::S_OK);
    disp_ = point_.As<com::IDispatch>();
    ASSERT_TRUE(disp_);
  }
  // Gives the id for a name, -1 for a proper refusal and -999 for anything else. A proper refusal
  // needs both DISP_E_UNKNOWNNAME and DISPID_UNKNOWN in id; the start value 12345 exposes a lookup
  // that fails without writing id.
  com::DISPID Id(const char* name) {
    com::BString n = com::BString::FromUtf8(name);
    com::DISPID id = 12345;
    const HRESULT hr = disp_->GetIDsOfNames(com::IID_NULL, &n, 1, com::LOCALE_USER_DEFAULT, &id);
    return hr == com::S_OK ? id : hr == com::DISP_E_UNKNOWNNAME && id == com::DISPID_UNKNOWN ? -1 : -999;
  }
  // args last-first, as they travel.
  HRESULT Call(com::DISPID id, std::uint16_t flags, std::vector<Variant> args, Variant* result = nullptr) {
    DispParams params;
    params.args = args.data();
    params.count = static_cast<std::uint32_t>(args.size());
    // A property put passes the new value as an argument named DISPID_PROPERTYPUT. The variable
    // lives outside the if because params keeps its address until Invoke has returned.
    com::DISPID put = com::DISPID_PROPERTYPUT;
    if (flags & com::DISPATCH_PROPERTYPUT) {
      params.namedArgs = &put;
      params.namedCount = 1;
    }
    // No test expects 777, so a check on argError_ passes only when this call wrote it. Clearing
    // exception_ likewise keeps an earlier failure out of the result.
    argError_ = 777;
    exception_ = ExcepInfo{};
    return disp_->Invoke(id, com::IID_NULL, com::LOCALE_USER_DEFAULT, flags, &params, result, &exception_, &argError_);
  }
  // The object behind point_, used to see what the implementation received, such as lastIndex and
  // lastOffsetType.
  CoTestPoint& Impl() { return *com::ImplementationOf<CoTestPoint>(point_.Get()); }

  ComPtr<ITestPoint3> point_;
  ComPtr<com::IDispatch> disp_;
  ExcepInfo exception_;
  std::uint32_t argError_ = 0;
};

TEST_F(Dispatch, NamesIgnoreCaseAndPropertiesShareOneId) {
  EXPECT_EQ(Id("x"), 7);
  EXPECT_EQ(Id("X"), 7);
  EXPECT_EQ(Id("vALUEaT"), 11);
  EXPECT_EQ(Id("Z"), 20);  // a member of the derived interface
  EXPECT_EQ(Id("NoSuchMember"), -1);
  // Put and get share id 7 and the flag picks the accessor. The long 3 is coerced to the
  // property's double, so it reads back as 3.0.
  EXPECT_EQ(Call(7, com::DISPATCH_PROPERTYPUT, {Variant::FromI4(3)}), com::S_OK);
  Variant x;
  EXPECT_EQ(Call(7, com::DISPATCH_PROPERTYGET, {}, &x), com::S_OK);
  EXPECT_EQ(x.R8(), 3.0);
  // Text is coerced to double as well. Reading Z through point_ shows that the value reached the
  // object behind both pointers.
  EXPECT_EQ(Call(20, com::DISPATCH_PROPERTYPUT, {Variant::FromUtf8("2.5")}), com::S_OK);
  double z = 0;
  point_->get_Z(&z);
  EXPECT_EQ(z, 2.5);
}

TEST_F(Dispatch, ArgumentsTravelLastFirstAndOptionalsTakeTheirDefaults) {
  // The expected results fit X * factor + offset: 2 * 10 + 0.5 = 20.5, and 2 * 10 = 20 when the
  // offset is left out.
  point_->put_X(2);
  Variant r;
  // Scale(factor, offset): args[1] is the first argument.
  ASSERT_EQ(Call(12, com::DISPATCH_METHOD, {Variant::FromR8(0.5), Variant::FromI4(10)}, &r), com::S_OK);
  EXPECT_EQ(r.R8(), 20.5);
  ASSERT_EQ(Call(12, com::DISPATCH_METHOD, {Variant::FromI4(10)}, &r), com::S_OK);
  EXPECT_EQ(Impl().lastOffsetType, com::VT_ERROR);  // the "missing" marker
  EXPECT_EQ(r.R8(), 20.0);
  // An argument left out and one passed as Missing must give the same default.
  ASSERT_EQ(Call(11, com::DISPATCH_METHOD, {}, &r), com::S_OK);
  EXPECT_EQ(r.R8(), 3.4028234663852886e38);
  ASSERT_EQ(Call(11, com::DISPATCH_METHOD, {Variant::Missing()}, &r), com::S_OK);
  EXPECT_EQ(r.R8(), 3.4028234663852886e38);
  // Late-bound callers that cannot tell a method call from an indexed property read send both
  // flags; the method must still be found.
  ASSERT_EQ(Call(11, com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET, {Variant::FromUtf8("1.25")}, &r), com::S_OK);
  EXPECT_EQ(r.R8(), 1.25);
}

TEST_F(Dispatch, CountsTypesAndFlagsAreChecked) {
  Variant r;
  // ValueAt takes one argument, so two are too many. Too few gives another code: the factor of
  // Scale is required, so an empty list is DISP_E_PARAMNOTOPTIONAL.
  EXPECT_EQ(Call(11, com::DISPATCH_METHOD, {Variant::FromI4(1), Variant::FromI4(2)}, &r), com::DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(12, com::DISPATCH_METHOD, {}, &r), com::DISP_E_PARAMNOTOPTIONAL);
  ASSERT_EQ(Call(12, com::DISPATCH_METHOD, {Variant::FromUtf8(" 4 ")}, &r), com::S_OK);  // text coerced to long
  // With the last argument first, "id7" at index 1 is the first parameter, the factor. It does not
  // convert to a long, so the index reported is 1 and not its declared position 0.
  EXPECT_EQ(Call(12, com::DISPATCH_METHOD, {Variant::FromUtf8("1.0"), Variant::FromUtf8("id7")}, &r), com::DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError_, 1u);  // index in the last-first array
  EXPECT_EQ(Call(999, com::DISPATCH_METHOD, {}, &r), com::DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(15, com::DISPATCH_METHOD, {}, &r), com::E_NOTIMPL);  // reserved slot
  EXPECT_EQ(Call(7, com::DISPATCH_METHOD, {}, &r), com::DISP_E_MEMBERNOTFOUND);  // a property is not a method

  // A method refuses named arguments. Invoke is called directly because Call names an argument
  // only for a property put.
  com::DISPID named = 1;
  Variant arg = Variant::FromI4(1);
  DispParams params{&arg, &named, 1, 1};
  EXPECT_EQ(disp_->Invoke(12, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::DISP_E_NONAMEDARGS);
}

TEST_F(Dispatch, DefaultAndEnumeratorMembersAnswerTheirSpecialIds) {
  Variant item;
  // DISPID_VALUE selects the default member, here Item; the 4 in lastIndex shows that its getter
  // ran. The object returned is the test point itself.
  ASSERT_EQ(Call(com::DISPID_VALUE, com::DISPATCH_PROPERTYGET, {Variant::FromI4(4)}, &item), com::S_OK);
  ASSERT_EQ(item.Type(), com::VT_DISPATCH);
  EXPECT_EQ(com::ImplementationOf<CoTestPoint>(item.Dispatch()), &Impl());
  EXPECT_EQ(Impl().lastIndex.I4(), 4);

  Variant e;
  // The enumerator arrives as a plain VT_UNKNOWN and must be queried for IEnumVARIANT before it
  // can be walked.
  ASSERT_EQ(Call(com::DISPID_NEWENUM, com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, {}, &e), com::S_OK);
  ASSERT_EQ(e.Type(), com::VT_UNKNOWN);
  ComPtr<com::IEnumVARIANT> walk = ComPtr<com::IUnknown>(e.Unknown()).As<com::IEnumVARIANT>();
  ASSERT_TRUE(walk);
  Variant first;
  EXPECT_EQ(walk->Next(1, &first, nullptr), com::S_OK);
  EXPECT_EQ(first.I4(), 1);
}

TEST_F(Dispatch, ObjectArgumentsAreQueriedForTheDeclaredInterface) {
  Variant item;
  // Item's index is a VARIANT: an object passes unchanged.
  ASSERT_EQ(Call(17, com::DISPATCH_PROPERTYGET, {Variant::FromDispatch(disp_.Get())}, &item), com::S_OK);
  EXPECT_EQ(Impl().lastIndex.Type(), com::VT_DISPATCH);
  // The object now holds a reference to itself; let it go, or it never dies.
  Impl().lastIndex = Variant();
}

TEST_F(Dispatch, FailuresComeBackAsExceptionsWithTheErrorInfo) {
  // An unrelated error is planted first, so the checks below prove that the exception carries the
  // details of this failing call.
  com::SetErrorInfo(com::ErrorInfo{{}, "stale", "stale", "", 0});
  // Member 13 fails with the code it is given. Invoke itself answers DISP_E_EXCEPTION, and the
  // member's own code travels in scode.
  EXPECT_EQ(Call(13, com::DISPATCH_METHOD, {Variant::FromI4(com::E_INVALIDARG)}), com::DISP_E_EXCEPTION);
  EXPECT_EQ(exception_.scode, com::E_INVALIDARG);
  EXPECT_EQ(exception_.description.ToUtf8(), "failed on purpose");
  EXPECT_EQ(exception_.source.ToUtf8(), "KvTest.Point");
  EXPECT_EQ(exception_.helpFile.ToUtf8(), "point.html");
  EXPECT_EQ(exception_.helpContext, 42u);

  // The slot is cleared before each call, so a stale error is never reported.
  com::SetErrorInfo(com::ErrorInfo{{}, "stale", "stale", "", 0});
  EXPECT_EQ(Call(11, com::DISPATCH_METHOD, {}), com::S_OK);
  EXPECT_FALSE(com::GetErrorInfo().has_value());

  // Member 14 throws a C++ exception, which must not escape Invoke. The caller sees E_UNEXPECTED
  // without a description, while the text goes to the trace, so the capture has to start before
  // the call.
  kv::base::ScopedTraceCapture trace;
  EXPECT_EQ(Call(14, com::DISPATCH_METHOD, {}), com::DISP_E_EXCEPTION);
  EXPECT_EQ(exception_.scode, com::E_UNEXPECTED);
  EXPECT_TRUE(exception_.description.IsEmpty());
  EXPECT_TRUE(trace.Contains("thrown on purpose"));
}

TEST_F(Dispatch, OutAndInOutParametersGoThroughReferences) {
  // Member 19 moves the old value into previous and stores a text in value: 41 ends up in
  // previous, and value changes from a long to a string.
  Variant value = Variant::FromI4(41);
  Variant previous;
  std::vector<Variant> args;  // built by moves: a copy would read through the references
  args.push_back(Variant::ByRef(com::VT_VARIANT, &previous));
  args.push_back(Variant::ByRef(com::VT_VARIANT, &value));
  ASSERT_EQ(Call(19, com::DISPATCH_METHOD, std::move(args)), com::S_OK);
  EXPECT_EQ(value.String().ToUtf8(), "swapped");
  EXPECT_EQ(previous.I4(), 41);

  // A reference to exactly the declared type serves too; another type is refused.
  std::int32_t typed = 0;
  value = Variant::FromI4(7);
  // The vector was moved into Call; clear gives it a known empty state before it is filled again.
  args.clear();
  args.push_back(Variant::ByRef(com::VT_I4, &typed));
  args.push_back(Variant::ByRef(com::VT_VARIANT, &value));
  ASSERT_EQ(Call(19, com::DISPATCH_METHOD, std::move(args)), com::S_OK);
  EXPECT_EQ(typed, 7);
  double wrong = 0;
  args.clear();
  // VT_R8 is neither VT_VARIANT nor the declared long, so the reference is refused. It was pushed
  // first, hence the argument index 0.
  args.push_back(Variant::ByRef(com::VT_R8, &wrong));
  args.push_back(Variant::ByRef(com::VT_VARIANT, &value));
  EXPECT_EQ(Call(19, com::DISPATCH_METHOD, std::move(args)), com::DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError_, 0u);
  args.clear();
  args.push_back(Variant::FromI4(1));  // an out-parameter needs a reference
  args.push_back(Variant::ByRef(com::VT_VARIANT, &value));
  EXPECT_EQ(Call(19, com::DISPATCH_METHOD, std::move(args)), com::DISP_E_TYPEMISMATCH);
}

TEST(TypeInformation, DescribesMembersAndTheLibrary) {
  ComPtr<ITestPoint> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  std::uint32_t count = 0;
  ASSERT_EQ(point->GetTypeInfoCount(&count), com::S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<com::ITypeInfo> info;
  // With a count of one, 0 is the only valid index.
  EXPECT_EQ(point->GetTypeInfo(1, 0, info.Put()), com::DISP_E_BADINDEX);
  ASSERT_EQ(point->GetTypeInfo(0, 0, info.Put()), com::S_OK);
  // The pointer used is an ITestPoint, yet the description is that of the object's derived
  // interface, ITestPoint3.
  std::string name;
  info->GetName(&name);
  EXPECT_EQ(name, "ITestPoint3");
  info->GetMemberCount(&count);
  EXPECT_EQ(count, 10u);  // X, Name, ValueAt, Scale, Fail, Throw, Item, _NewEnum, Swap, Z counted once per property
  // Both sides are addresses: the lookup by iid must find the same description that Info returns,
  // not an equal copy.
  EXPECT_EQ(com::FindInterface(ITestPoint::iid), &ITestPoint::Info());
  EXPECT_EQ(ITestExplicit::Info().members[1].dispid, 8);
  // Integer defaults are decimal and typed long where they fit.
  const auto& pick = ITestDefaults::Info().members[0];
  ASSERT_EQ(pick.params[0].defaultValue.Type(), com::VT_I4);
  EXPECT_EQ(pick.params[0].defaultValue.I4(), 10);
  // 4294967296 is 2 to the power 32 and does not fit a 32-bit long, so this default is typed
  // VT_I8.
  ASSERT_EQ(pick.params[1].defaultValue.Type(), com::VT_I8);
  EXPECT_EQ(pick.params[1].defaultValue.I8(), 4294967296);
  const com::TypeLibrary& library = ComTestTypeLibrary();
  EXPECT_EQ(library.major, 1);
  EXPECT_EQ(library.minor, 2);
  // Class names are matched without regard to case, and an unknown name gives the null id.
  EXPECT_EQ(library.ClassId("testpoint"), CLSID_TestPoint);
  EXPECT_EQ(library.ClassId("Missing"), com::IID_NULL);
}

// Explicit dispatch ids are not slots: an id that is also a reserved slot number reaches its member.
class CoTestExplicit final : public com::Object<CoTestExplicit, ITestExplicit> {
public:
  HRESULT Open(const com::BString&) override { return com::S_OK; }
  // Echoes its input, so the test can tell that this member ran and not Open, which returns no
  // value.
  HRESULT Command(const com::BString& command, com::BString* result) override {
    *result = command;
    return com::S_OK;
  }
};

TEST(ExplicitDispatchIds, ReachTheirMembersWhateverTheReservedSlots) {
  ComPtr<ITestExplicit> object;
  ASSERT_EQ(CoTestExplicit::CreateInstance(&object), com::S_OK);
  Variant arg = Variant::FromUtf8("echo");
  DispParams params{&arg, nullptr, 1, 0};
  Variant r;
  // Id 8 must reach Command. Id 9 belongs to no member and answers DISP_E_MEMBERNOTFOUND, not the
  // E_NOTIMPL that a reserved slot gives.
  ASSERT_EQ(object->Invoke(8, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::S_OK);
  EXPECT_EQ(r.String().ToUtf8(), "echo");
  EXPECT_EQ(object->Invoke(9, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr),
            com::DISP_E_MEMBERNOTFOUND);
}

class CoTestDefaults final : public com::Object<CoTestDefaults, ITestDefaults> {
public:
  HRESULT Pick(const Variant& count, const Variant&, Variant* picked) override {
    *picked = count;
    return com::S_OK;
  }
  // Returns the flag as a number, so the test sees the exact value that arrived and not just true
  // or false.
  HRESULT Flag(com::VariantBool on, std::int32_t* seen) override {
    *seen = on;
    return com::S_OK;
  }
};

TEST(DispatchArguments, BooleanWithAnySetBitArrivesAsTrue) {
  ComPtr<ITestDefaults> object;
  ASSERT_EQ(CoTestDefaults::CreateInstance(&object), com::S_OK);
  // Every true value must arrive as -1, which is VARIANT_TRUE. 0x0100 has an empty low byte, so
  // cutting it to eight bits would turn it into false.
  const struct {
    Variant given;
    std::int32_t seen;
  } cases[] = {
      {Variant::FromVariantBool(0x0100), -1},
      {Variant::FromVariantBool(0), 0},
      {Variant::FromI4(2), -1},
      {Variant::FromUtf8("false"), 0},
  };
  for (const auto& c : cases) {
    Variant arg = c.given;
    DispParams params{&arg, nullptr, 1, 0};
    Variant r;
    ASSERT_EQ(object->Invoke(8, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(r.I4(), c.seen);
  }
}

}  // namespace
}  // namespace kv::comtest

#include "platform/com/tests/idl/derived.h"

namespace kv::comtest {
namespace {

// Implements an interface declared in a file that imports the test interfaces.
class CoTestPoint4 final : public com::Object<CoTestPoint4, derived::ITestPoint4> {
public:
  // The getters of X, Z and W return 1, 3 and 4, so the test can tell which one an id reached. The
  // members that answer E_NOTIMPL are not called by it.
  HRESULT get_X(double* v) override { return Set(v, 1); }
  HRESULT put_X(double) override { return com::S_OK; }
  HRESULT get_Name(com::BString*) override { return com::E_NOTIMPL; }
  HRESULT put_Name(const com::BString&) override { return com::E_NOTIMPL; }
  HRESULT ValueAt(double, double*) override { return com::E_NOTIMPL; }
  HRESULT Scale(std::int32_t, const Variant&, double*) override { return com::E_NOTIMPL; }
  HRESULT Fail(std::int32_t) override { return com::E_NOTIMPL; }
  HRESULT Throw() override { return com::E_NOTIMPL; }
  HRESULT get_Item(const Variant&, ITestPoint**) override { return com::E_NOTIMPL; }
  HRESULT get__NewEnum(com::IUnknown**) override { return com::E_NOTIMPL; }
  HRESULT Swap(Variant*, std::int32_t*) override { return com::E_NOTIMPL; }
  HRESULT get_Z(double* v) override { return Set(v, 3); }
  HRESULT put_Z(double) override { return com::S_OK; }
  HRESULT get_W(double* v) override { return Set(v, 4); }
  // Hands back its argument. The caller owns the returned reference, so it is counted here;
  // without AddRef the object would be released once too often. Null passes through uncounted.
  HRESULT Mirror(ITestPoint* other, ITestPoint** mirrored) override {
    *mirrored = other;
    if (other) other->AddRef();
    return com::S_OK;
  }

private:
  static HRESULT Set(double* v, double value) {
    *v = value;
    return com::S_OK;
  }
};

TEST(ImportedInterfaces, DerivedInterfaceDispatchesOwnAndInheritedMembers) {
  ComPtr<derived::ITestPoint4> p4;
  ASSERT_EQ(CoTestPoint4::CreateInstance(&p4), com::S_OK);
  // Compares addresses: the importing interface must link to the one existing description of
  // ITestPoint3.
  EXPECT_EQ(derived::ITestPoint4::Info().base, &ITestPoint3::Info());
  ComPtr<ITestPoint> asBase = p4.As<ITestPoint>();
  ASSERT_TRUE(asBase);
  DispParams none;
  Variant r;
  // Ids 7 and 20 are the inherited X and Z, 22 is the interface's own W.
  for (const auto& [id, expected] : {std::pair{7, 1.0}, std::pair{20, 3.0}, std::pair{22, 4.0}}) {
    ASSERT_EQ(p4->Invoke(id, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(r.R8(), expected) << id;
  }

  // An object argument is queried for its declared interface; another kind is refused.
  ComPtr<ITestPoint> other;
  ASSERT_EQ(CoTestPoint::CreateInstance(&other), com::S_OK);
  Variant arg = Variant::FromUnknown(other.Get());
  // params keeps the address of arg, so each later assignment to arg changes what the next call
  // passes.
  DispParams params{&arg, nullptr, 1, 0};
  ASSERT_EQ(p4->Invoke(23, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::S_OK);
  ASSERT_EQ(r.Type(), com::VT_DISPATCH);
  // The two pointers have different interface types, so the objects behind them are compared.
  EXPECT_EQ(com::ImplementationOf<CoTestPoint>(r.Dispatch()), com::ImplementationOf<CoTestPoint>(other.Get()));
  ComPtr<com::IEnumVARIANT> e;
  // An enumerator is a real COM object but does not offer ITestPoint, so the query for the
  // declared interface fails and argError changes from 99 to index 0.
  ASSERT_EQ(com::VariantEnumerator::FromSnapshot({}, e.Put()), com::S_OK);
  arg = Variant::FromUnknown(e.Get());
  std::uint32_t argError = 99;
  EXPECT_EQ(p4->Invoke(23, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, &argError), com::DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);
  arg = Variant::FromI4(5);
  EXPECT_EQ(p4->Invoke(23, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::DISP_E_TYPEMISMATCH);
  // An empty variant counts as a null object: the call succeeds, Mirror receives null and null
  // comes back.
  arg = Variant();
  ASSERT_EQ(p4->Invoke(23, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, &r, nullptr, nullptr), com::S_OK);
  EXPECT_EQ(r.Dispatch(), nullptr);
}

}  // namespace
}  // namespace kv::comtest
