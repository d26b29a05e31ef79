#pragma once
// The application object: the one object every client of the program shares. It never dies
// through its reference count; references only lock the module. From it clients reach the
// documents, windows and value objects.

#include <string>

#include "automation/idl/autoplex.h"
#include "platform/com/core/object.h"

namespace kv::doc {
class Document;
}

namespace Autoplex {

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::VariantBool;

class CoApplication final : public kv::com::Object<CoApplication, IApplication, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::ObjectLock kObjectLock = kv::com::ObjectLock::Global;
  /// The process's application object.
  static CoApplication& Instance();

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Name(BString* name) override;
  HRESULT get_Parent(IApplication** parent) override;
  HRESULT Quit() override;
  HRESULT get_UserControl(VariantBool* control) override;
  HRESULT put_UserControl(VariantBool control) override;
  HRESULT get_Path(BString* path) override;
  HRESULT get_MainWindow(Window** window) override;
  HRESULT get_Windows(Windows** windows) override;
  HRESULT get_CurrentDirectory(BString* folder) override;
  HRESULT put_CurrentDirectory(const BString& folder) override;
  HRESULT get_Problems(Documents** documents) override;
  HRESULT get_Models(Documents** documents) override;
  HRESULT get_DataDocuments(std::int32_t kind, Documents** documents) override;
  HRESULT get_ActiveDocument(IDocument** document) override;
  HRESULT get_ActiveWindow(Window** window) override;
  HRESULT MakePoint(double x, double y, Point** point) override;
  HRESULT MakePolarPoint(double radius, double angle, Point** point) override;
  HRESULT get_Version(BString* version) override;
  HRESULT get_HelperCount(std::int32_t* count) override;
  HRESULT get_Circuits(Documents** documents) override;
  HRESULT MakeRectangle(double l, double b, double r, double t, Rectangle** rect) override;
  HRESULT NewRectangle(Rectangle** rect) override;
  HRESULT get_Constants(Constants** constants) override;

private:
  CoApplication() = default;
  friend class kv::com::Object<CoApplication, IApplication, kv::com::ISupportErrorInfo>;
};

/// The application's IApplication, counted; E_POINTER for a null out.
HRESULT GetApplicationDispatch(IApplication** application);
/// The documents of a type code (0 problems, 1 models, 2..10 data, 12 circuits).
HRESULT GetDocumentsOfType(int typeCode, Documents** out);
/// The type code of the data documents of a kind of analysis (7 and others: 11, none).
int DataDocumentTypeOfKind(int kind);

/// The user has taken control of the program (it then stays when its clients let go).
bool UserControl();
void SetUserControl(bool control);

/// The document is still open in one of the application's templates.
bool IsLiveDocument(const kv::doc::Document* document);

}  // namespace Autoplex
