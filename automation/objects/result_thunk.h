#pragma once
// The automation object of a results document (any of the three postprocessors). Its slots
// pass on to the results objects; those that exist now are the problem, the time, the export
// settings and the argument checks of the grid export and the value requests.

#include "automation/objects/document_thunk.h"

class CProblemDoc;

namespace Autoplex {

class CShowDocThunk final : public IDocumentThunk<CShowDocThunk, IResult> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {IResult::iid, IDocument::iid};

  /// The problem whose results the document shows (not owned).
  void SetProblem(CProblemDoc* problem) { problem_ = problem; }

  HRESULT ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) override;
  HRESULT get_Time(double* time) override;
  HRESULT get_Problem(IProblem** problem) override;
  HRESULT get_ExportSettings(ExportSettings** settings) override;
  HRESULT GetValue(const kv::com::Variant& a, std::int32_t type, const kv::com::Variant& b,
                   const kv::com::Variant& c) override;
  HRESULT GetValueAll(const kv::com::Variant& a, std::int32_t type, const kv::com::Variant& b) override;

private:
  void OnDetached() override { problem_ = nullptr; }
  CProblemDoc* problem_ = nullptr;
};

}  // namespace Autoplex
