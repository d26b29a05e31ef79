#pragma once
// The object other programs create as "TVL.SimpleInterface": the optimisation study open in
// the tool driven point by point. Errors are shown to the tool's user, end the started state
// and are returned as rich error information with DISP_E_EXCEPTION.

#include <array>

#include "platform/com/core/object.h"
#include "variation/idl/tvl.h"
#include "variation/study/study_doc.h"

namespace tvl {

class CTVLSimpleInterface final
    : public kv::com::Object<CTVLSimpleInterface, TVL::ITVLSimpleInterface, kv::com::ISupportErrorInfo> {
public:
  using HRESULT = kv::com::HRESULT;
  HRESULT Open(const kv::com::BString& name) override;
  HRESULT StartCalc(std::int32_t maxnum, std::int32_t keepResults, std::int32_t* code) override;
  HRESULT EndCalc() override;
  HRESULT SetVariation(std::int32_t num, double variation) override;
  HRESULT Solve(std::int32_t* code) override;
  HRESULT GetResult(std::int32_t num, double* result) override;
  HRESULT Command(const kv::com::BString& command, kv::com::BString* result) override;
  HRESULT LastError(kv::com::BString* message) override;
  HRESULT ClearResults() override;

private:
  /// The first call of Open, StartCalc or EndCalc shows the main window.
  void ShowWindow();
  /// StartCalc with no range and the results kept, when not started.
  HRESULT EnsureStarted();
  /// False (and not started) when the bound study is no longer the active one.
  bool StillBound();
  /// Shows the text, ends the run and returns it as the error.
  HRESULT Fail(const std::string& text);
  /// Returns the text as the error without showing it.
  HRESULT Refuse(const std::string& text);

  bool windowShown_ = false;
  COPDoc* document_ = nullptr;
  bool started_ = false;
  std::array<double, 100> parameters_{};
};

}  // namespace tvl
