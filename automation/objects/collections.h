#pragma once
// The automation collections of documents and windows. Each is its own enumerator with one
// cursor; Count and Item keep the cursor where it was; Clone gives an independent cursor. The
// collections hold no references: every walk reads the live lists, so a document or window
// closed meanwhile is simply no longer found.

#include <cstddef>
#include <cstdint>

#include "automation/idl/autoplex.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/core/object.h"

namespace kv::doc {
class DocTemplate;
class Document;
class Frame;
}  // namespace kv::doc

namespace Autoplex {

using kv::com::HRESULT;

/// The common cursor of the collections: a restart flag and a position, with a saved copy.
struct CollectionCursor {
  bool restart = true;
  std::size_t position = 0;
};

/// Longest caption or name an Item lookup compares, in UTF-16 units.
inline constexpr std::size_t kMaxItemName = 4096;

class CoDocuments final
    : public kv::com::Object<CoDocuments, Documents, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Documents::iid};
  /// The documents of one type code (0 problems, 1 models, 2..10 data, 12 circuits).
  static HRESULT MakeOfType(int typeCode, Documents** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, IDocument** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT Add(IDocument** document) override;
  HRESULT Open(const kv::com::BString& path, IDocument** document) override;
  HRESULT CloseAll() override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

private:
  kv::doc::Document* NextDocument();
  int mode_ = 0;
  int kind_ = 11;
  kv::doc::DocTemplate* template_ = nullptr;
  CollectionCursor cursor_;
};

class CoWindows final
    : public kv::com::Object<CoWindows, Windows, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Windows::iid, kv::com::IEnumVARIANT::iid};
  /// The document windows of the main window (none without one).
  static HRESULT MakeOfApplication(Windows** out);
  /// The frames of a document's views, one per view.
  static HRESULT MakeForDocument(kv::doc::Document* document, Windows** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Window** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT Arrange(std::int32_t style) override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

private:
  kv::doc::Frame* NextFrame();
  int mode_ = 0;
  kv::doc::Document* document_ = nullptr;
  CollectionCursor cursor_;
};

}  // namespace Autoplex
