/*
 * Gives a data document's automation object its label collections and lets an object without a
 * known kind acquire one. SetKind creates a new document through the template of the requested
 * kind and attaches this object to it, after which get_Labels can serve that document's labels.
 */
#include "automation/objects/document_thunk.h"
#include "automation/objects/labels.h"
#include "data/documents/data_doc.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "shell/kelvane_app.h"

namespace Autoplex {

namespace {

inline constexpr std::int32_t kErrorBadLabelType = 10012;
inline constexpr std::int32_t kErrorKindKnown = 10033;
inline constexpr std::int32_t kErrorBadDataKind = 10034;

// The codes accepted are 2, 3, 4, 6, 7, 8, 9 and 10, the same set DataDocumentKindOf can give
// besides kKindOther.
bool IsDataKindCode(std::int32_t kind) { return kind >= 2 && kind <= 10 && kind != 5; }

}  // namespace

HRESULT CDataDocThunk::get_Labels(std::int32_t type, Labels** labels) {
  if (type < 1 || type > 3) return ReportAutomationError(kErrorBadLabelType, IDataDoc::iid);
  if (!labels) return kv::com::E_POINTER;
  *labels = nullptr;
  CoLabelSource source;
  if (dynamic_cast<CDataDoc*>(Impl().GetDocument())) source.SetDataDocument(this);
  // The label type is turned round for CoLabels: 1 becomes 2, 2 stays 1 less than that at 1, and 3
  // becomes 0.
  return CoLabels::Make(source, 3 - type, labels);
}

HRESULT CDataDocThunk::SetKind(std::int32_t kind) {
  // The kind can be set only while no document is attached or the attached one is of kind
  // kKindOther.
  if (Impl().GetDocument() && Impl().Kind() != kKindOther) return ReportAutomationError(kErrorKindKnown, IDataDoc::iid);
  if (!IsDataKindCode(kind)) return ReportAutomationError(kErrorBadDataKind, IDataDoc::iid);
  kv::shell::CKelvaneApp* application = kv::shell::CKelvaneApp::Instance();
  kv::doc::DocTemplate* kindTemplate = application ? application->TemplateForType(kind) : nullptr;
  if (!kindTemplate) return kv::com::S_FALSE;
  kv::doc::Document* made = nullptr;
  {
    // No message box of the program waits for a client while the document is made.
    const bool oldQuiet = application->SetQuiet(true);
    made = kindTemplate->OpenDocumentFile({}, false, true);
    application->SetQuiet(oldQuiet);
  }
  auto* data = dynamic_cast<CDataDoc*>(made);
  // A document that has an automation object already keeps it.
  if (!data || data->GetAutomationLink()) return kv::com::S_FALSE;
  // The stored kind comes from the document actually made, not from the argument.
  AttachDocument(data, DataDocumentKindOf(data->GetKind()));
  return kv::com::S_OK;
}

}  // namespace Autoplex
