#pragma once
// The labels of one type (block, edge or vertex) as a problem or a data document sees them.
// The source holds the automation object of its document, so a document closed meanwhile
// leaves it without labels, never dangling. A listing is made afresh at every use: for a
// problem the names its model uses (in the model's order), then the data labels, then the
// library labels not listed yet; for a data document its list. A Label holds only the name
// and finds its record again at every call, so a rename made elsewhere leaves it with the old
// name. Its content is a detached object of the label's type and the problem's kind
// (automation/labels); handing one back rebuilds the label's record from it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

class CDataDoc;
class CProblemDoc;
class DataLabels;

namespace Autoplex {

class CDataDocThunk;
class CProblemThunk;

using kv::com::BString;
using kv::com::HRESULT;

/// Type index 0 block, 1 edge, 2 vertex; the interfaces show 3 - index.
class CoLabelSource {
public:
  void SetDataDocument(CDataDocThunk* document);
  void SetProblem(CProblemThunk* problem);

  CDataDoc* DataDocument() const;
  CProblemDoc* Problem() const;
  /// The data document's labels, else the problem's data labels; empty when there are none.
  std::shared_ptr<DataLabels> GetDataLabels() const;
  /// The problem's library labels; empty for a data document.
  std::shared_ptr<DataLabels> GetLibraryLabels() const;

private:
  kv::com::ComPtr<kv::com::IDispatch> holder_;
  CDataDocThunk* data_ = nullptr;
  CProblemThunk* problem_ = nullptr;
};

/// One entry of a listing.
struct LabelRef {
  std::string name;                   ///< at most 16 characters
  std::int32_t type = 3;              ///< type index
  std::shared_ptr<DataLabels> store;  ///< the labels that hold a label of the name, else empty
  bool usedByModel = false;

  /// Fills store and flag from the source: the data labels, then the library labels, else
  /// whether the problem's model uses the name.
  void Resolve(const CoLabelSource& source);
  bool IsMissing() const { return name.empty() || (!store && !usedByModel); }
};

/// The listing of a source for a type index.
std::vector<LabelRef> ListLabels(const CoLabelSource& source, std::int32_t type);

class CoLabels final : public kv::com::Object<CoLabels, Labels, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Labels::iid};
  /// A new collection over the source's labels of the type index, counted, into *out.
  static HRESULT Make(const CoLabelSource& source, std::int32_t type, Labels** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Label** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(kv::com::IDispatch** application) override;
  HRESULT get_Type(std::int32_t* type) override;
  HRESULT Add(Label** label) override;
  HRESULT Remove(const kv::com::Variant& index) override;
  HRESULT AddCopy(Label* source, Label** copy) override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

private:
  HRESULT MakeLabel(const LabelRef& ref, Label** out) const;

  CoLabelSource source_;
  std::int32_t type_ = 3;
  std::size_t position_ = 0;
};

class CoLabel final : public kv::com::Object<CoLabel, Label, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Label::iid};
  static HRESULT Make(const CoLabelSource& source, const LabelRef& ref, Label** out);

  HRESULT get_Application(kv::com::IDispatch** application) override;
  HRESULT get_Content(kv::com::IDispatch** content) override;
  HRESULT put_Content(kv::com::IDispatch* content) override;
  HRESULT get_Type(std::int32_t* type) override;
  HRESULT get_Document(kv::com::IDispatch** document) override;
  HRESULT get_Name(BString* name) override;
  HRESULT put_Name(const BString& name) override;
  HRESULT Edit(kv::com::VariantBool* changed) override;

  /// The label as the source finds it now.
  LabelRef Resolved() const;
  /// The kind of analysis of the problem, else of the data document; -1 without either.
  std::int32_t ProblemKind() const;

private:
  std::string name_;
  std::int32_t type_ = 0;
  CoLabelSource source_;
};

}  // namespace Autoplex
