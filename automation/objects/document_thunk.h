#pragma once
// The automation object of a document (its thunk): one per document, made on first request,
// pointing at the document without owning it. The document holds one reference to its thunk
// while both live; when the document is destroyed the thunk is detached and its methods answer
// message 10032, and a Close through automation also cuts the thunk's clients off.

#include <cstdint>

#include "automation/errors/automation_errors.h"
#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"
#include "platform/doc/document.h"

namespace Autoplex {

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::VariantBool;

/// Document kind codes of IDocument's DocumentKind.
inline constexpr int kKindProblem = 0;
inline constexpr int kKindModel = 1;
inline constexpr int kKindOther = 11;
inline constexpr int kKindCircuit = 12;
/// The data document code of a kind of analysis (0->2, 1->3, 2 and 3->4, 4->6, 5->7, 6->8,
/// 7->3, 8->9, 9->10, any other 11).
int DataDocumentKindOf(int analysisKind);

/// The carrying-out of the IDocument operations on one document.
class CIDocumentImpl {
public:
  virtual ~CIDocumentImpl() = default;
  void Attach(kv::doc::Document* document, int kind) {
    document_ = document;
    kind_ = kind;
  }
  void Detach() {
    document_ = nullptr;
    kind_ = kKindOther;
  }
  kv::doc::Document* GetDocument() const { return document_; }
  int Kind() const { return kind_; }

  HRESULT Name(BString* name);
  HRESULT Path(BString* path);
  HRESULT FullName(BString* name);
  HRESULT GetSaved(VariantBool* saved);
  HRESULT PutSaved(VariantBool saved);
  HRESULT Windows(Autoplex::Windows** windows);
  HRESULT DocumentKind(std::int32_t* kind);
  HRESULT Activate();
  HRESULT Close(VariantBool save, const BString& path);
  HRESULT NewWindow(Window** window);
  HRESULT PrintOut();
  HRESULT PrintPreview();
  HRESULT Save();
  HRESULT SaveAs(const BString& path);

private:
  HRESULT Closed() const { return ReportAutomationError(kErrorDocumentClosed, IDocument::iid); }
  kv::doc::Document* document_ = nullptr;
  int kind_ = kKindOther;
};

/// What every thunk offers the program besides its interface.
class IThunk {
public:
  virtual kv::com::IDispatch* GetDispatch() = 0;
  virtual const kv::com::IID& GetPrimaryIID() const = 0;
  virtual HRESULT QueryThunkInterface(const kv::com::IID& iid, void** out) = 0;
  virtual CIDocumentImpl& Impl() = 0;

protected:
  ~IThunk() = default;
};

/// The common part of the thunks over an interface X derived from IDocument.
template <class Derived, class X>
class IDocumentThunk : public kv::com::Object<Derived, X, kv::com::ISupportErrorInfo>,
                       public IThunk,
                       public kv::doc::AutomationLink {
public:
  /// Ties the thunk to the document (the document's reference is taken).
  void AttachDocument(kv::doc::Document* document, int kind) {
    impl_.Attach(document, kind);
    document->SetAutomationLink(this);
    held_ = true;
    this->AddRef();
  }
  /// The document dies: the thunk forgets it and loses the document's reference.
  void DocumentDestroyed(kv::doc::Document&) override {
    impl_.Detach();
    OnDetached();
    if (held_) {
      held_ = false;
      this->Release();
    }
  }

  kv::com::IDispatch* GetDispatch() override { return static_cast<X*>(this); }
  const kv::com::IID& GetPrimaryIID() const override { return X::iid; }
  HRESULT QueryThunkInterface(const kv::com::IID& iid, void** out) override { return this->QueryInterface(iid, out); }
  CIDocumentImpl& Impl() override { return impl_; }

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Name(BString* name) override { return impl_.Name(name); }
  HRESULT get_Path(BString* path) override { return impl_.Path(path); }
  HRESULT get_FullName(BString* name) override { return impl_.FullName(name); }
  HRESULT get_Saved(VariantBool* saved) override { return impl_.GetSaved(saved); }
  HRESULT put_Saved(VariantBool saved) override { return impl_.PutSaved(saved); }
  HRESULT get_Windows(Autoplex::Windows** windows) override { return impl_.Windows(windows); }
  HRESULT get_DocumentKind(std::int32_t* kind) override { return impl_.DocumentKind(kind); }
  HRESULT Activate() override { return impl_.Activate(); }
  HRESULT Close(VariantBool save, const BString& path) override {
    kv::com::ComPtr<X> self(static_cast<X*>(this));  // the close may drop the document's reference
    const HRESULT hr = impl_.Close(save, path);
    OnDetached();
    kv::com::DisconnectObject(this->Identity());
    return hr;
  }
  HRESULT NewWindow(Window** window) override { return impl_.NewWindow(window); }
  HRESULT PrintOut(const kv::com::Variant&) override { return impl_.PrintOut(); }
  HRESULT PrintPreview() override { return impl_.PrintPreview(); }
  HRESULT Save() override { return impl_.Save(); }
  HRESULT SaveAs(const BString& path) override { return impl_.SaveAs(path); }

protected:
  ~IDocumentThunk() override {
    if (kv::doc::Document* document = impl_.GetDocument())
      if (document->GetAutomationLink() == this) document->SetAutomationLink(nullptr);
  }
  /// Told when the document is gone (destroyed or closed through the thunk).
  virtual void OnDetached() {}
  kv::doc::Document* Document() const { return impl_.GetDocument(); }

private:
  CIDocumentImpl impl_;
  bool held_ = false;
};

HRESULT GetApplicationDispatchForThunk(IApplication** application);

template <class Derived, class X>
HRESULT IDocumentThunk<Derived, X>::get_Application(IApplication** application) {
  return GetApplicationDispatchForThunk(application);
}

/// The thunk of documents without a richer interface.
class CDocumentThunk final : public IDocumentThunk<CDocumentThunk, IDocument> {};

/// The thunk of data documents; its own slots come with the data objects.
class CDataDocThunk final : public IDocumentThunk<CDataDocThunk, IDataDoc> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {IDataDoc::iid, IDocument::iid};

  /// The labels of a type (1 vertex, 2 edge, 3 block); empty while the object stands for no
  /// document.
  HRESULT get_Labels(std::int32_t type, Labels** labels) override;
  /// A new data document of the kind code for an object that stands for none (or for a closed
  /// one); the object becomes its automation object.
  HRESULT SetKind(std::int32_t kind) override;
};

/// The document's thunk, made and attached on first request; null for a null document.
IThunk* GetThunk(kv::doc::Document* document);
/// The document's own automation interface (IProblem for a problem, IModel for a model …),
/// counted; E_POINTER for a null out, S_FALSE and null for a null document.
HRESULT GetPrimaryInterface(kv::doc::Document* document, IDocument** out);
/// Any interface of the document's thunk, counted.
HRESULT QueryThunkInterface(kv::doc::Document* document, const kv::com::IID& iid, void** out);

}  // namespace Autoplex
