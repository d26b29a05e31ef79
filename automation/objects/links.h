#pragma once
// The links of a problem to the problems whose results it takes as loads. Links lists, adds
// and removes them; a Link is a copy of one link record taken when it was handed out, and
// every change made through it is written back by adding the changed copy to the problem
// again (the problem checks it as any new link). Both hold the problem's automation object,
// so a problem closed meanwhile is reported as closed, never reached.

#include <cstdint>

#include "automation/idl/autoplex.h"
#include "automation/objects/collections.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"
#include "problem/props/problem_props.h"

class CProblemDoc;

namespace Autoplex {

class CProblemThunk;

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::VariantBool;

class CoLinks final : public kv::com::Object<CoLinks, Links, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Links::iid};
  /// The links of the problem the thunk stands for, counted, into *out.
  static HRESULT Make(CProblemThunk* problem, Links** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Link** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Problem(IProblem** problem) override;
  HRESULT get_LinksAllowed(VariantBool* allowed) override;
  HRESULT Add(std::int32_t linkType, const BString& path, Link** link) override;
  HRESULT Remove(const kv::com::Variant& index) override;
  HRESULT AddAtTime(std::int32_t linkType, const BString& path, double time, Link** link) override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

private:
  CProblemDoc* Problem() const;
  /// The link Item finds and its index (-1 with S_FALSE when none).
  HRESULT Find(const kv::com::Variant& index, Link** item, int* found);

  kv::com::ComPtr<IProblem> problemRef_;
  CProblemThunk* problem_ = nullptr;
  CollectionCursor cursor_;
};

class CoLink final : public kv::com::Object<CoLink, Link, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Link::iid};
  /// A copy of a link record of the problem, counted, into *out.
  static HRESULT Make(CProblemThunk* problem, const ::ProblemLink& record, Link** out);

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Name(BString* path) override;
  HRESULT put_Name(const BString& path) override;
  HRESULT get_Problem(IProblem** problem) override;
  HRESULT get_LinkType(std::int32_t* type) override;
  HRESULT get_SourceKind(std::int32_t* kind) override;
  HRESULT get_Time(double* time) override;
  HRESULT put_Time(double time) override;
  HRESULT get_Layer(std::int32_t* value) override;
  HRESULT put_Layer(std::int32_t value) override;

private:
  /// Adds the changed copy to the problem again.
  HRESULT WriteBack(CProblemDoc& problem);

  kv::com::ComPtr<IProblem> problemRef_;
  CProblemThunk* problem_ = nullptr;
  ::ProblemLink record_;
};

}  // namespace Autoplex
