#include "platform/com/values/variant.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/com/core/com_ptr.h"
#include "platform/com/core/ref_counted.h"
#include "platform/com/values/safe_array.h"

namespace kv::com {
namespace {

// Counts its own destruction so tests can see the last release.
class Probe final : public DispatchObject {
public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }

private:
  int* destroyed_;
};

TEST(Variant, CopyAddsReferencesAndClearReleasesThem) {
  int destroyed = 0;
  auto* probe = new Probe(&destroyed);
  ComPtr<IDispatch> keep(probe);
  ASSERT_EQ(probe->RefCount(), 1u);
  {
    Variant a = Variant::FromDispatch(probe);
    EXPECT_EQ(probe->RefCount(), 2u);
    Variant b = a;
    EXPECT_EQ(probe->RefCount(), 3u);
    EXPECT_EQ(b.Dispatch(), probe);
    Variant c = std::move(b);
    EXPECT_EQ(probe->RefCount(), 3u);
    EXPECT_TRUE(b.IsEmpty());
    c.Clear();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(probe->RefCount(), 2u);
    a = Variant::FromI4(1);
    EXPECT_EQ(probe->RefCount(), 1u);
  }
  EXPECT_EQ(destroyed, 0);
  keep.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(Variant, ObjectConversionsQueryTheInterface) {
  int destroyed = 0;
  ComPtr<IDispatch> probe(new Probe(&destroyed));
  Variant unknown;
  ASSERT_EQ(ChangeType(Variant::FromDispatch(probe.Get()), VT_UNKNOWN, &unknown), S_OK);
  ASSERT_NE(unknown.Unknown(), nullptr);
  Variant dispatch;
  ASSERT_EQ(ChangeType(unknown, VT_DISPATCH, &dispatch), S_OK);
  EXPECT_EQ(dispatch.Dispatch(), probe.Get());
  unknown.Clear();
  dispatch.Clear();
  EXPECT_EQ(static_cast<Probe*>(probe.Get())->RefCount(), 1u);

  void* raw = nullptr;
  EXPECT_EQ(probe->QueryInterface(Guid::Parse("{11111111-2222-3333-4444-555555555555}").value(), &raw),
            E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(probe->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

TEST(Variant, CopyDeepCopiesStringsAndArrays) {
  Variant a = Variant::FromArray(SafeArray::CreateVector(VT_BSTR, 0, 2));
  ASSERT_TRUE(a.IsArray());
  EXPECT_EQ(a.Type(), VT_ARRAY | VT_BSTR);
  const std::int32_t first = 0;
  ASSERT_EQ(a.Array()->PutElement({&first, 1}, Variant::FromUtf8("one")), S_OK);
  Variant b = a;
  ASSERT_EQ(b.Array()->PutElement({&first, 1}, Variant::FromUtf8("changed")), S_OK);
  Variant element;
  ASSERT_EQ(a.Array()->GetElement({&first, 1}, &element), S_OK);
  EXPECT_EQ(element.String().ToUtf8(), "one");
  EXPECT_NE(a.Array(), b.Array());
}

TEST(Variant, TypedReadsCheckTheTag) {
  const Variant v = Variant::FromI4(5);
  EXPECT_EQ(v.I4(), 5);
  EXPECT_THROW(v.R8(), std::logic_error);
  EXPECT_THROW(v.Int(), std::logic_error);
  EXPECT_EQ(Variant::FromBool(true).Bool(), VARIANT_TRUE);
  EXPECT_EQ(Variant::Missing().Error(), DISP_E_PARAMNOTFOUND);
  EXPECT_TRUE(Variant::FromArray(nullptr).IsEmpty());
  EXPECT_TRUE(Variant::ByRef(VT_I4, nullptr).IsEmpty());
}

TEST(Variant, ByRefReadsThroughOnCopy) {
  BString text = BString::FromUtf8("first");
  const Variant ref = Variant::ByRef(VT_BSTR, &text);
  EXPECT_EQ(ref.Type(), VT_BYREF | VT_BSTR);
  text = BString::FromUtf8("second");
  const Variant copy = ref;
  EXPECT_EQ(copy.Type(), VT_BSTR);
  EXPECT_EQ(copy.String().ToUtf8(), "second");

  Variant inner = Variant::FromR4(1.5f);
  const Variant refToVariant = Variant::ByRef(VT_VARIANT, &inner);
  EXPECT_EQ(Variant(refToVariant).R4(), 1.5f);

  // A variant reference to a variant reference (here to itself) reads as empty, not forever.
  Variant self;
  self = Variant::ByRef(VT_VARIANT, &self);
  EXPECT_TRUE(Variant(self).IsEmpty());
  std::int32_t number = 7;
  Variant toNumber = Variant::ByRef(VT_I4, &number);
  const Variant refToRef = Variant::ByRef(VT_VARIANT, &toNumber);
  EXPECT_EQ(Variant(refToRef).I4(), 7);
}

TEST(ResultCodes, ValuesAndTexts) {
  EXPECT_TRUE(Succeeded(S_FALSE));
  EXPECT_TRUE(Failed(E_FAIL));
  EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_TYPEMISMATCH), 0x80020005u);
  EXPECT_EQ(static_cast<std::uint32_t>(MakeItfError(0x201)), 0x80040201u);
  EXPECT_EQ(SystemMessage(RPC_S_SERVER_UNAVAILABLE), "The RPC server is unavailable.");
  EXPECT_EQ(SystemMessage(RPC_E_CANTCALLOUT_ININPUTSYNCCALL),
            "An outgoing call cannot be made since the application is dispatching an input-synchronous call.");
  EXPECT_EQ(SystemMessage(REGDB_E_CLASSNOTREG), "Class not registered");
  EXPECT_EQ(SystemMessage(MakeItfError(0x1234)), "");
}

TEST(Guid, ParseAndFormat) {
  const auto g = Guid::Parse("{c0e82b56-2fcb-11d3-bec8-0080ad0ebf00}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->data1, 0xC0E82B56u);
  EXPECT_EQ(g->data4[7], 0x00);
  EXPECT_EQ(g->ToString(), "{C0E82B56-2FCB-11D3-BEC8-0080AD0EBF00}");
  EXPECT_EQ(Guid::Parse("C0E82B56-2FCB-11D3-BEC8-0080AD0EBF00"), g);
  EXPECT_FALSE(Guid::Parse("{C0E82B56-2FCB-11D3-BEC8-0080AD0EBF0}"));
  EXPECT_FALSE(Guid::Parse("{C0E82B56-2FCB-11D3-BEC8-0080AD0EBF0G}"));
  EXPECT_FALSE(Guid::Parse("C0E82B56+2FCB-11D3-BEC8-0080AD0EBF00"));
  static_assert(IDispatch::iid.data1 == 0x00020400u);
}

}  // namespace
}  // namespace kv::com
