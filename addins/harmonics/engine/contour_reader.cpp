/*
 * Finds the contour behind the main program's active window and turns the values along it into
 * straight-line sections over 0..2*pi. CheckWindow has to succeed first: it stores the contour for
 * ReadSections, the window type and window objects for InitialQuantity, and the problem kind and
 * class that the quantity functions share. ReadSections turns a value id into a plot code, fetches
 * an array of values and hands it to SectionsFromValues, which checks and scales it.
 */
#include "addins/harmonics/engine/contour_reader.h"

#include <cmath>
#include <cstdio>

#include "platform/base/res/format.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"

namespace ondrel {

namespace {

using kv::base::LoadResString;
using kv::com::ComPtr;
using kv::com::S_OK;

// Gives an empty pointer when object is null or does not offer the interface, so callers test the
// pointer instead of a result code.
template <class I>
ComPtr<I> Query(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object != nullptr) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

// The constant false lets a check tell the user and refuse in one statement.
bool Message(unsigned id) {
  ShowMessage(LoadResString(id));
  return false;
}

// The text of a failed call's code.
std::string CodeText(kv::com::HRESULT hr) {
  const std::uint32_t code = static_cast<std::uint32_t>(hr);
  // Codes in this range are shown as their distance from its start: 0x80040205 gives "IDispatch
  // error #5".
  if (code >= 0x80040200u && code <= 0x8004FFFFu) return kv::base::FormatLiteralText("IDispatch error #%d", static_cast<int>(code - 0x80040200u));
  const std::string text = kv::com::SystemMessage(hr);
  if (!text.empty()) return text;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
  return buffer;
}

// The kind the server gives a document window it has no kind object for.

std::string CaptionOf(Autoplex::Window* window) {
  kv::com::BString caption;
  // A null window and a failed call both read as empty text, so MatchingFieldWindow must not
  // accept an empty caption as a match.
  if (window == nullptr || window->get_Caption(&caption) != S_OK) return {};
  return caption.ToUtf8();
}

// The field window object of the results whose caption is the window's, or none.
ComPtr<Autoplex::FieldWindow> MatchingFieldWindow(Autoplex::IResult* result, Autoplex::Window* window) {
  const std::string caption = CaptionOf(window);
  std::string first;
  // The walk ends at a match, at a failed call or when the first caption comes round again:
  // captions A, B, A stop it at i = 3. The limit of 64 ends it in the remaining cases.
  for (std::int32_t i = 1; i <= 64; ++i) {
    ComPtr<kv::com::IDispatch> made;
    if (result->FieldWindow(i, made.Put()) != S_OK) break;
    ComPtr<Autoplex::FieldWindow> field = Query<Autoplex::FieldWindow>(made.Get());
    const std::string text = CaptionOf(field.Get());
    if (!caption.empty() && text == caption) return field;
    if (i == 1) first = text;
    else if (text == first) break;  // past the last the server gives the first again
  }
  return {};
}

}  // namespace

void ShowMessage(const std::string& text) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.title = kv::base::MessageBoxTitle();
  prompt.buttons = kv::base::Buttons::Ok;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

bool ContourReader::CheckWindow() {
  if (application_ == nullptr) return Message(1004);
  // Drops what an earlier check found, so that a refusal below cannot leave the contour of another
  // window in place.
  window_.Reset();
  contour_.Reset();
  plot_.Reset();
  field_.Reset();
  if (application_->get_ActiveWindow(window_.Put()) != S_OK || !window_) return Message(1004);
  std::int32_t type = 0;
  if (window_->get_WindowType(&type) != S_OK) return Message(1004);
  ComPtr<Autoplex::IDocument> document;
  // The result is not tested here: without a document, result is empty too, and the steps that
  // need it are skipped.
  window_->get_Document(document.Put());
  ComPtr<Autoplex::IResult> result = Query<Autoplex::IResult>(document.Get());
  ComPtr<Autoplex::FieldWindow> field;
  if (type == 3) {
    // A plain window object of a field picture is known by its caption among the results'
    // own field window objects.
    field = Query<Autoplex::FieldWindow>(window_.Get());
    if (!field && result) field = MatchingFieldWindow(result.Get(), window_.Get());
  }
  // Kept for InitialQuantity, which chooses by the same type. It is stored before the refusals, so
  // WindowType() also tells the type of a refused window.
  windowType_ = type;
  if (type == 7 || type == 8) return Message(1005);
  if (type != 3 && type != 4 && type != 5) return Message(1004);
  // The window object may offer its kind's interface itself; else the contour is that of the
  // results' field window, which the plots and tables of these results follow.
  if (type == 3) {
    field_ = field;
    if (field) field->get_Contour(contour_.Put());
  } else if (type == 4) {
    // The assignment inside the condition is intended: plot_ is kept because InitialQuantity later
    // asks it for its picture.
    if ((plot_ = Query<Autoplex::XYPlotWindow>(window_.Get()))) plot_->get_Contour(contour_.Put());
  } else if (ComPtr<Autoplex::TableWindow> table = Query<Autoplex::TableWindow>(window_.Get())) {
    // The table is not kept, since InitialQuantity starts a window of type 5 with code 0 and needs
    // nothing from it.
    table->get_Contour(contour_.Put());
  }
  // Reached both when the window lacks its kind's interface and when that interface gave no
  // contour.
  if (!contour_ && result) {
    ComPtr<kv::com::IDispatch> made;
    if (result->FieldWindow(0, made.Put()) == S_OK)
      if (ComPtr<Autoplex::FieldWindow> field = Query<Autoplex::FieldWindow>(made.Get())) field->get_Contour(contour_.Put());
  }
  if (!contour_) return Message(1006);
  double length = 0;
  // Written as a negated comparison so that a NaN length is refused along with zero and negative
  // ones.
  if (contour_->get_Length(&length) != S_OK || !(length > 0)) return Message(1006);
  std::int32_t branches = 0;
  contour_->get_BranchCount(&branches);
  // The sections must form one chain without gaps, which two or more branches would not.
  if (branches > 1) return Message(1007);

  // The problem is sought in three places in turn: the window's document itself, the problem of
  // its results, and last the active document, tried in the same two ways.
  ComPtr<Autoplex::IProblem> problem = Query<Autoplex::IProblem>(document.Get());
  if (!problem && result) result->get_Problem(problem.Put());
  if (!problem) {
    ComPtr<Autoplex::IDocument> active;
    application_->get_ActiveDocument(active.Put());
    problem = Query<Autoplex::IProblem>(active.Get());
    if (!problem)
      if (ComPtr<Autoplex::IResult> r = Query<Autoplex::IResult>(active.Get())) r->get_Problem(problem.Put());
  }
  if (!problem) return Message(1004);
  std::int32_t kind = 0, geometryClass = 0;
  problem->get_ProblemType(&kind);
  problem->get_Class(&geometryClass);
  // These must be set before InitialQuantity, which tests for kind 4, and before names are made,
  // which depend on both values.
  CurrentProblemKind() = kind;
  CurrentProblemClass() = geometryClass;
  return true;
}

// Before CheckWindow the window type is 0, so code stays -1, no quantity matches, and the fallback
// to public code 0 decides.
int ContourReader::InitialQuantity() {
  int code = -1;
  if (windowType_ == 3) {
    // The colour map's quantity, else the vectors', else for stress analysis the quantity of
    // the tensor display; a picture that shows none of them starts with code 0.
    code = 0;
    ComPtr<Autoplex::FieldPicture> picture;
    std::int32_t shown = -1;
    if (field_ && field_->get_FieldPicture(picture.Put()) == S_OK && picture) {
      if (picture->get_ColorMapQuantity(&shown) != S_OK) shown = -1;
      // While shown is -1 the next source is asked; a failed call puts -1 back, so a value left by
      // that call is never used.
      if (shown == -1 && picture->get_VectorQuantity(&shown) != S_OK) shown = -1;
      if (shown == -1 && CurrentProblemKind() == 4 && picture->get_SecondaryQuantity(&shown) != S_OK) shown = -1;
      if (shown != -1) code = shown;
    }
  } else if (windowType_ == 5) {
    code = 0;
  } else if (windowType_ == 4) {
    code = 0;
    ComPtr<Autoplex::PlotPicture> picture;
    std::int32_t quantity = 0;
    if (plot_ && plot_->get_PlotPicture(picture.Put()) == S_OK && picture && picture->get_Quantity(&quantity) == S_OK)
      code = quantity;
  }
  int component = 0;
  const AddinQuantity* q = QuantityFromPublicCode(code, &component);
  // A public code without an entry, such as 105, ends here and gives value id 5.
  if (q == nullptr) q = QuantityFromPublicCode(0, &component);
  return q == nullptr ? -1 : q->MakeValueId(component);
}

std::string SectionsFromValues(const kv::com::SafeArray& values, std::vector<ContourSection>* sections,
                               std::vector<std::string>* warnings) {
  if (values.ElementType() != kv::com::VT_R8 || values.Dimensions() != 3)
    return LoadResString(1010) + LoadResString(1012) + CodeText(kv::com::E_INVALIDARG);
  const kv::com::Bound b0 = values.GetBound(0), b1 = values.GetBound(1), b2 = values.GetBound(2);
  // Must come before the scaling, where back() and front() need at least one section.
  if (b0.count == 0) return LoadResString(1008);
  if (b1.count != 2 || b2.count != 2) return LoadResString(1010) + LoadResString(1013);
  sections->assign(b0.count, ContourSection{});
  // Carried from section to section, one slot for each of x0, y0, x1 and y1. An unreadable element
  // takes the last value of its own slot, or 0 if none was read yet.
  double last[4] = {0, 0, 0, 0};
  for (std::uint32_t i = 0; i < b0.count; ++i) {
    // Pairs of id and end, in the order Set expects: distance and value at the start, then
    // distance and value at the end.
    static constexpr int kAt[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    bool told = false;
    for (int e = 0; e < 4; ++e) {
      // The lower bounds are added because an automation array need not start at 0.
      const std::int32_t index[3] = {b0.lower + static_cast<std::int32_t>(i), b1.lower + kAt[e][0], b2.lower + kAt[e][1]};
      kv::com::Variant element;
      if (values.GetElement(index, &element) == S_OK && element.Type() == kv::com::VT_R8) {
        last[e] = element.R8();
      } else if (warnings != nullptr && !told) {
        // Limits the warnings to one for a section, even when all four of its elements fail.
        told = true;
        warnings->push_back(LoadResString(1010) + kv::base::FormatResString(1011, static_cast<int>(i)));
      }
    }
    (*sections)[i].Set(last[0], last[1], last[2], last[3]);
  }
  // The end of the last section counts as the whole length: if it is 50, a distance of 25 becomes
  // pi.
  const double length = sections->back().x1;
  const double scale = length != 0 ? 2 * kPi / length : 0;
  for (ContourSection& s : *sections) {
    s.x0 *= scale;
    s.x1 *= scale;
  }
  // Both limits apply to the scaled chain: it must start within 1e-5 of 0, and a gap above 0.01,
  // about 1/628 of the contour, is refused.
  if (sections->front().x0 > 1e-5) return LoadResString(1008);
  for (std::size_t i = 1; i < sections->size(); ++i)
    if ((*sections)[i].x0 - (*sections)[i - 1].x1 > 0.01) return LoadResString(1008);
  return {};
}

std::string ContourReader::DocumentName() {
  ComPtr<Autoplex::IDocument> document;
  kv::com::BString name;
  if (application_ == nullptr || application_->get_ActiveDocument(document.Put()) != S_OK || !document ||
      document->get_Name(&name) != S_OK)
    return {};
  return name.ToUtf8();
}

void ContourReader::ReadProblemKind() {
  ComPtr<Autoplex::IDocument> active;
  if (application_ == nullptr || application_->get_ActiveDocument(active.Put()) != S_OK) return;
  ComPtr<Autoplex::IProblem> problem = Query<Autoplex::IProblem>(active.Get());
  if (!problem)
    if (ComPtr<Autoplex::IResult> r = Query<Autoplex::IResult>(active.Get())) r->get_Problem(problem.Put());
  std::int32_t kind = 0, geometryClass = 0;
  // Both values are read into locals first, so the shared kind and class change together or not at
  // all.
  if (!problem || problem->get_ProblemType(&kind) != S_OK || problem->get_Class(&geometryClass) != S_OK) return;
  CurrentProblemKind() = kind;
  CurrentProblemClass() = geometryClass;
}

bool ContourReader::ReadSections(int valueId) {
  int component = 0;
  const AddinQuantity* q = QuantityFromValueId(valueId, &component);
  if (q == nullptr || !contour_) return Message(1013);
  kv::com::SafeArrayPtr ids = kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 2);
  if (!ids) return false;
  const std::int32_t first = 0, second = 1;
  // The order of the two ids matters: SectionsFromValues takes the values of the first as
  // distances and those of the second as the quantity.
  ids->PutElement({&first, 1}, kv::com::Variant::FromI4(1002));
  ids->PutElement({&second, 1}, kv::com::Variant::FromI4(q->GetPlotCode(component)));
  kv::com::SafeArrayPtr values;
  const kv::com::HRESULT hr = contour_->GetValuesArray(ids.get(), &values);
  if (kv::com::Failed(hr)) {
    ShowMessage(LoadResString(1010) + LoadResString(1012) + CodeText(hr));
    return false;
  }
  if (!values) return Message(1008);  // the server gives no array when no point has a value
  std::vector<std::string> warnings;
  const std::string failure = SectionsFromValues(*values, &sections_, &warnings);
  // Warnings are shown before a failure and do not by themselves make the read fail.
  for (const std::string& w : warnings) ShowMessage(w);
  if (!failure.empty()) {
    ShowMessage(failure);
    return false;
  }
  return true;
}

}  // namespace ondrel
