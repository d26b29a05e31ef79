#include "variation/server/simple_interface.h"

#include <cctype>

#include "platform/com/core/error_info.h"
#include "variation/model/tool_texts.h"
#include "variation/server/tvl_application.h"
#include "variation/study/connection.h"

namespace tvl {

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::S_OK;

namespace {

const char kProgId[] = "TVL.SimpleInterface.1";

bool EqualsNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

}  // namespace

void CTVLSimpleInterface::ShowWindow() {
  if (windowShown_) return;
  windowShown_ = true;
  if (TvlApplication::Instance().showMainWindow) TvlApplication::Instance().showMainWindow();
}

HRESULT CTVLSimpleInterface::Refuse(const std::string& text) {
  kv::com::ErrorInfo info;
  info.source = kProgId;
  info.description = text;
  kv::com::SetErrorInfo(info);
  return kv::com::DISP_E_EXCEPTION;
}

HRESULT CTVLSimpleInterface::Fail(const std::string& text) {
  ReportMessage(text);
  EndCalc();
  return Refuse(text);
}

HRESULT CTVLSimpleInterface::Open(const BString& name) {
  ShowWindow();
  if (started_) return Refuse("Open should be called before BeginCalc");
  if (!TvlApplication::Instance().OpenDocument(name.ToUtf8())) return Refuse("Can not open file");
  document_ = nullptr;
  return S_OK;
}

HRESULT CTVLSimpleInterface::StartCalc(std::int32_t maxnum, std::int32_t keepResults, std::int32_t* code) {
  ShowWindow();
  if (started_) EndCalc();
  TvlApplication& app = TvlApplication::Instance();
  if (app.AnalysisType() != kOptimisationStudy) return Fail(LoadResString(840));
  auto* doc = dynamic_cast<COPDoc*>(app.ActiveDocument());
  if (!doc) return Fail(LoadResString(840));
  // The runs box shows the study's own maximum.
  if (!doc->ReadMaxProblems(std::to_string(doc->maxProblems))) {
    EndCalc();
    return Refuse(LoadResString(815));
  }
  if (!doc->application) {
    try {
      doc->application = GetMainApp();
    } catch (const ComError& e) {
      ShowComError(e);
    }
  }
  document_ = doc;
  const int status = doc->BeginExternalRun(maxnum, keepResults != 0);
  parameters_.fill(0);
  started_ = true;
  if (code) *code = keepResults != 0 ? 0 : status;
  return S_OK;
}

bool CTVLSimpleInterface::StillBound() {
  // The study may have been replaced (another program's Open, the user's File Open).
  if (document_ && document_ != TvlApplication::Instance().ActiveDocument()) {
    document_ = nullptr;
    started_ = false;
  }
  return document_ != nullptr;
}

HRESULT CTVLSimpleInterface::EndCalc() {
  ShowWindow();
  if (StillBound()) document_->EndExternalRun();
  started_ = false;
  return S_OK;
}

HRESULT CTVLSimpleInterface::EnsureStarted() {
  if (started_ && StillBound()) return S_OK;
  std::int32_t code = 0;
  return StartCalc(0, 1, &code);
}

HRESULT CTVLSimpleInterface::SetVariation(std::int32_t num, double variation) {
  if (const HRESULT hr = EnsureStarted(); kv::com::Failed(hr)) return hr;
  if (num < 0 || num >= document_->variations.ParameterCount() || num >= 100) return Fail(LoadResString(835));
  parameters_[static_cast<std::size_t>(num)] = variation;
  return S_OK;
}

HRESULT CTVLSimpleInterface::Solve(std::int32_t* code) {
  if (const HRESULT hr = EnsureStarted(); kv::com::Failed(hr)) return hr;
  const int n = std::min(document_->variations.ParameterCount(), 100);
  const std::vector<double> point(parameters_.begin(), parameters_.begin() + n);
  document_->EvaluatePoint(&point, false);
  if (code) *code = document_->status;
  if (document_->status == kPointCancelled) return Refuse(LoadResString(836));
  return S_OK;
}

HRESULT CTVLSimpleInterface::GetResult(std::int32_t num, double* result) {
  if (const HRESULT hr = EnsureStarted(); kv::com::Failed(hr)) return hr;
  if (!document_->evaluated || document_->problems.empty()) return Fail(LoadResString(841));
  if (num < 0 || num >= static_cast<std::int32_t>(document_->values.items.size())) return Fail(FormatResString(842, "num"));
  if (result) *result = document_->problems.back().GetValue(num);
  return S_OK;
}

HRESULT CTVLSimpleInterface::Command(const BString& command, BString* result) {
  const std::string text = command.ToUtf8();
  const std::vector<std::string> words = SplitAtBlanks(text);
  if (result) *result = BString();
  if (words.empty()) return S_OK;
  if (EqualsNoCase(words[0], "Open")) {
    if (words.size() < 2) return Fail(FormatResString(843, text.c_str()));
    return Open(BString::FromUtf8(words[1]));
  }
  if (const HRESULT hr = EnsureStarted(); kv::com::Failed(hr)) return hr;
  document_->ExecuteCommandLine(text);
  if (result) *result = BString::FromUtf8(document_->reply);
  return S_OK;
}

HRESULT CTVLSimpleInterface::LastError(BString* message) {
  if (message) *message = BString::FromUtf8(StillBound() ? document_->reply : std::string());
  return S_OK;
}

HRESULT CTVLSimpleInterface::ClearResults() {
  if (const HRESULT hr = EnsureStarted(); kv::com::Failed(hr)) return hr;
  document_->ClearResults();
  document_->EvaluatePoint(nullptr, true);
  return S_OK;
}

}  // namespace tvl
