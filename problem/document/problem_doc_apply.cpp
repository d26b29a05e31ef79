// Applying changed problem properties: the results question, the documents that follow the
// settings, and the Properties command.

#include <climits>
#include <cmath>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/status/results_status.h"
#include "res/kelvane.h"

namespace {

bool SameToFiveDigits(double a, double b) {
  if (a == b) return true;
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= scale * 5e-6;
}

}  // namespace

int CProblemDoc::ApplyProps(const ProblemProps& changed, bool confirmed) {
  std::string ignored;
  const bool upToDate = CheckResultsStatus(*this, &ignored) == 0;
  // The model's coordinates are in the problem's length unit, so a new unit changes the
  // geometry that was solved just as a new kind changes the equations.
  const bool sameInput = changed.SameSolutionInput(*this) && changed.lengthUnit == lengthUnit;
  if (upToDate && !sameInput && !confirmed) return static_cast<int>(kv::res::kelvane::IDS_RESULTS_WOULD_BE_STALE);
  if (sameInput && changed.SameSettings(*this)) return 0;

  const std::int32_t oldFlags = flags;
  const int oldUnit = lengthUnit;
  const float oldZ = zLength;
  const int oldKind = kind, oldClass = geometryClass;
  const bool dataKindChanged = DataKindOf(changed.kind) != DataKindOf(kind);
  SetProps(changed);
  if (dataKindChanged) {
    // Label libraries are shared per data kind: the new kind reads its own.
    LoadDataLabels();
    LoadLibraryLabels();
  }
  SetModifiedFlag(true);
  if (!sameInput) {
    // Later than the results even when they were written this second (equal stamps count as
    // up to date), and never a stamp no later solve could pass.
    std::int32_t stamp = CurrentTimeStamp32();
    if (const auto& read = GetProblemDocumentServices().readTimeStamp) {
      const std::uint32_t results = read(GetResultsPath());
      if (results != 0 && results < static_cast<std::uint32_t>(INT_MAX) && static_cast<std::int32_t>(results) >= stamp)
        stamp = static_cast<std::int32_t>(results) + 1;
    }
    timeStamp = stamp;
  }
  UpdateSolveFlags();

  if (kv::doc::Document* results = GetResultsDocument()) {
    if ((oldFlags & ProblemFlags::kPolar) != (flags & ProblemFlags::kPolar))
      kv::doc::SendCommand(*results, (flags & ProblemFlags::kPolar) ? 40002 : 40001);
    if (oldUnit != lengthUnit) kv::doc::SendCommand(*results, static_cast<kv::doc::CommandId>(40011 + lengthUnit));
    if (geometryClass == 0 && !SameToFiveDigits(oldZ, zLength)) results->UpdateAllViews(nullptr, 2);
  }
  const bool descriptorChanged = oldKind != kind || oldClass != geometryClass || oldUnit != lengthUnit ||
                                 oldFlags != flags || oldZ != zLength;
  if (descriptorChanged)
    if (ProblemModelDocument* model = GetModelDocument()) model->SetModelSettings(GetGeometrySettings());
  return 0;
}

void CProblemDoc::OnProblemProperties() {
  ProblemProps working = GetProps();
  const ProblemDocumentServices& services = GetProblemDocumentServices();
  if (!services.runPropertySheet || !services.runPropertySheet(*this, working)) return;
  if (const int message = ApplyProps(working); message != 0) {
    kv::base::Prompt prompt;
    prompt.text = kv::base::LoadResString(static_cast<unsigned>(message));
    prompt.buttons = kv::base::Buttons::YesNo;
    prompt.icon = kv::base::Icon::Question;
    if (kv::base::AskPrompt(prompt) != kv::base::IDYES) return;
    ApplyProps(working, true);
  }
  RefreshViewsAndPane();
}

void CProblemDoc::OnUpdateProblemProperties(kv::doc::CmdUI* ui) {
  if (ui == nullptr || !ui->IsMenuItem()) return;
  const std::string text = FormatPropertiesMenuText(ui->Text(), GetTitle());
  if (text != ui->Text()) ui->SetText(text);
}

void CProblemDoc::OnFileSendMail() {
  if (const auto& send = GetProblemDocumentServices().sendByMail) send(*this);
}

void CProblemDoc::OnUpdateFileSendMail(kv::doc::CmdUI* ui) {
  if (ui) ui->Enable(static_cast<bool>(GetProblemDocumentServices().sendByMail));
}
