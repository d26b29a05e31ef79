/*
 * Resolves the model and its shapes from the host application, gets a sketch from the CAD program,
 * marks the model and then draws the sketch segment by segment. RunImportCommand checks the host
 * side and hands a DrawTarget to ImportIntoModel, which does the CAD side and returns by way of
 * Finish so that a started program is let go. A standard exception while choosing or drawing ends
 * as message 204 and S_FALSE, and shapes drawn before it stay in the model.
 */
#include "addins/sketch/engine/import_command.h"

#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "res/sketchport.h"

namespace sketchport {

namespace {

using kv::com::ComPtr;
using kv::com::S_FALSE;
using kv::com::S_OK;

// The kind the server gives a document window it has no kind object for.

template <class I>
ComPtr<I> Query(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object != nullptr) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

void Show(unsigned id) { kv::base::MessageBoxRes(id, kv::base::Buttons::Ok, kv::base::Icon::Warning); }

// Shows the message (0: none), lets a program the import started go when the user does not
// control it, and gives S_FALSE.
kv::com::HRESULT Finish(unsigned message, const cad::Connection& cad) {
  if (message != 0) Show(message);
  // Only a program this import started may be closed; one that was already running is left open
  // without asking UserControl.
  if (cad.started && cad.application) {
    try {
      if (!cad.application->UserControl()) cad.application->Exit();
    } catch (...) {
      // The program the import started is left as it is.
    }
  }
  return S_FALSE;
}

// Removes every "KVSW.Import" attribute and marks the model with the sketch's source text;
// a failure leaves the rest of the marking undone.
void MarkModel(Autoplex::IModel* model, cad::Document& document, cad::Sketch* sketch) {
  try {
    const kv::com::BString name = kv::com::BString::FromUtf8(kImportAttribute);
    ComPtr<Autoplex::Attributes> values;
    if (model->get_Attributes(name, values.Put()) != S_OK || !values) return;
    // Item 1 is taken each time because a removal shortens the collection; the guard ends the loop
    // should the count never reach 0.
    for (int guard = 0; guard < 1000000; ++guard) {
      std::int32_t count = 0;
      if (values->get_Count(&count) != S_OK || count == 0) break;
      ComPtr<Autoplex::Attribute> first;
      if (values->get_Item(1, first.Put()) != S_OK || !first) return;
      if (values->Remove(first.Get()) != S_OK) return;
    }
    // The paths are collected afresh because a sketch being edited is taken without filling the
    // caller's map. If this throws, the old attributes are already gone and no mark is set.
    SketchMap again;
    CollectSketches(again, &document, {});
    const std::string source = document.PathText() + again.PathOf(sketch);
    ComPtr<Autoplex::Attribute> mark;
    if (values->Add(mark.Put()) != S_OK || !mark) return;
    if (mark->put_Value(kv::com::Variant::FromUtf8(source)) != S_OK) return;
    model->put_Attribute(name, mark.Get());
  } catch (const cad::CadError&) {
  }
}

}  // namespace

kv::com::HRESULT ImportIntoModel(Autoplex::IModel* model, const DrawTarget& target, const ImportUi& ui) {
  const kv::base::ModuleScope scope(kv::res::sketchport::Module());
  const cad::Connection cad = cad::ConnectCad();
  if (!cad.application) return Finish(201, cad);
  try {
    std::shared_ptr<cad::Document> document = cad.application->ActiveDocument();
    if (!document) {
      const std::optional<std::string> path = ui.chooseFile ? ui.chooseFile() : std::nullopt;
      if (!path) return Finish(0, cad);
      // The path does not tell the kind, so part (1) is tried before assembly (2). LoadFile
      // returns nothing, so its result is picked up as the active document.
      document = cad.application->OpenDocument(*path, 1);
      if (!document) document = cad.application->OpenDocument(*path, 2);
      if (!document) {
        cad.application->LoadFile(*path);
        document = cad.application->ActiveDocument();
      }
      if (!document) return Finish(202, cad);
    }
    std::shared_ptr<cad::Sketch> sketch = document->EditedSketch();
    SketchMap offered;
    if (!sketch) {
      CollectSketches(offered, document.get(), {});
      if (offered.Empty()) return Finish(205, cad);
      // The result has two levels: an empty optional is a cancel and ends without a message, while
      // a null sketch inside it ends with message 203.
      const std::optional<cad::Sketch*> chosen =
          ui.chooseSketch ? ui.chooseSketch(offered, document->Caption()) : std::nullopt;
      if (!chosen) return Finish(0, cad);
      if (*chosen == nullptr) return Finish(203, cad);
      // The dialog returns a raw pointer; finding it in the map recovers the shared pointer that
      // keeps the sketch alive, and a pointer the map does not hold counts as no choice.
      for (const SketchMap::Entry* e : offered.Entries())
        if (e->sketch.get() == *chosen) sketch = e->sketch;
      if (!sketch) return Finish(203, cad);
    }
    // Marking has to come before drawing: it empties the attribute collection that the segment
    // tags are added to, so afterwards it would delete the new tags.
    MarkModel(model, *document, sketch.get());
    while (std::shared_ptr<cad::SketchSegment> segment = sketch->NextSegment()) {
      if (segment->Skipped()) continue;
      const std::int32_t kind = segment->Kind();
      if (kind == 0) ConvertLine(target, *segment);
      else if (kind == 1) ConvertArc(target, *segment);
    }
    // Called only to let the CAD program go; its S_FALSE is dropped in favour of S_OK.
    Finish(0, cad);
    return S_OK;
  } catch (const std::exception&) {
    return Finish(204, cad);
  }
}

kv::com::HRESULT RunImportCommand(kv::com::IDispatch* app, const ImportUi& ui) {
  const kv::base::ModuleScope scope(kv::res::sketchport::Module());
  ComPtr<Autoplex::IApplication> application = Query<Autoplex::IApplication>(app);
  if (!application) {
    Show(204);
    return S_FALSE;
  }
  ComPtr<Autoplex::Window> window;
  if (application->get_ActiveWindow(window.Put()) != S_OK || !window) {
    Show(103);
    return S_FALSE;
  }
  // The result of get_WindowType is not checked: if type keeps its 0, no document is fetched, the
  // model query gives null and the command ends with message 104.
  std::int32_t type = 0;
  window->get_WindowType(&type);
  ComPtr<Autoplex::IDocument> document;
  if (type == 1) window->get_Document(document.Put());
  ComPtr<Autoplex::IModel> model = Query<Autoplex::IModel>(document.Get());
  if (!model) {
    Show(104);
    return S_FALSE;
  }
  ComPtr<Autoplex::Shapes> shapes;
  if (model->get_Shapes(shapes.Put()) != S_OK || !shapes) {
    Show(204);
    return S_FALSE;
  }
  // The target borrows the shapes pointer and a reference to the local application, so it must not
  // be kept beyond the ImportIntoModel call below.
  DrawTarget target;
  target.shapes = shapes.Get();
  target.makePoint = [&application](double x, double y) {
    ComPtr<Autoplex::Point> p;
    if (application->MakePoint(x, y, p.Put()) != S_OK) p.Reset();
    return p;
  };
  return ImportIntoModel(model.Get(), target, ui);
}

}  // namespace sketchport
