// The results document's object: the argument checks it makes before the results objects are
// reached, and its common part once the document is gone.
#include <gtest/gtest.h>

#include "automation/objects/export_settings.h"
#include "automation/objects/result_thunk.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/doc/document.h"

namespace Autoplex {
namespace {

using kv::com::ComPtr;
using kv::com::Variant;

TEST(ResultThunkTest, ArgumentChecksAndTheGoneDocument) {
  auto* document = new kv::doc::Document();
  CShowDocThunk* thunk = CShowDocThunk::MakeUnreferenced();
  thunk->AttachDocument(document, kKindOther);
  ComPtr<IResult> result;
  ASSERT_EQ(thunk->QueryInterface(IResult::iid, reinterpret_cast<void**>(result.Put())), kv::com::S_OK);

  const Variant none;
  // Any object stands in for the integrand (a document without results side integrates nothing).
  const Variant integrand = Variant::FromDispatch(result.Get());
  struct Case {
    std::int32_t type;
    kv::com::HRESULT value, all;
  } cases[] = {
      {0, kv::com::S_OK, kv::com::S_OK},          {5, kv::com::S_OK, kv::com::S_OK},
      {1, kv::com::E_NOTIMPL, kv::com::E_INVALIDARG}, {3, kv::com::E_NOTIMPL, kv::com::E_INVALIDARG},
      {4, kv::com::E_NOTIMPL, kv::com::E_NOTIMPL},
  };
  for (const Case& c : cases) {
    ComPtr<kv::com::IDispatch> value;
    EXPECT_EQ(result->GetValue(integrand, c.type, none, value.Put()), c.value) << c.type;
    EXPECT_EQ(result->GetValueAll(integrand, c.type, value.Put()), c.all) << c.type;
    EXPECT_FALSE(value);
  }
  // Without an integrand, or without a place for the result.
  ComPtr<kv::com::IDispatch> value;
  EXPECT_EQ(result->GetValue(none, 2, none, value.Put()), kv::com::E_INVALIDARG);
  EXPECT_EQ(result->GetValueAll(none, 4, value.Put()), kv::com::E_INVALIDARG);
  EXPECT_EQ(result->GetValue(integrand, 2, none, nullptr), kv::com::E_POINTER);

  ComPtr<ExportSettings> settings;
  ASSERT_EQ(result->get_ExportSettings(settings.Put()), kv::com::S_OK);
  settings->put_Format(3);
  EXPECT_EQ(result->ExportGrid(settings.Get(), none), static_cast<kv::com::HRESULT>(0x80040000u | 10036u));
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iid, IResult::iid);
  EXPECT_EQ(result->ExportGrid(nullptr, none), kv::com::E_POINTER);

  // The document dies while the client holds the object: the object stays and reports it.
  delete document;
  kv::com::BString name;
  EXPECT_EQ(result->get_Name(&name), static_cast<kv::com::HRESULT>(0x80040000u | 10032u));
  double time = -1;
  EXPECT_EQ(result->get_Time(&time), static_cast<kv::com::HRESULT>(0x80040000u | 10032u));
  std::int32_t kind = -1;
  result->get_DocumentKind(&kind);
  EXPECT_EQ(kind, kKindOther);
}

}  // namespace
}  // namespace Autoplex
