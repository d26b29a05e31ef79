/*
 * Lets automation clients drive a problem document: solve it, open its linked documents, query its
 * state and change its settings. A call fetches the document anew through Problem(), so once it
 * has closed the client gets an error instead of a stale pointer. Numeric settings are checked for
 * range and then for a running solve before they are written, and the document is then marked as
 * modified. SolveProblem can hand back a second object, which shares the solving state with the
 * solver and forwards progress queries and Stop to it. Failures are reported as error ids under
 * IProblem, while some refusals answer S_FALSE.
 */
#include "automation/objects/problem_thunk.h"

#include <cmath>
#include <limits>

#include "automation/objects/labels.h"
#include "automation/objects/links.h"
#include "automation/objects/value_objects.h"
#include "platform/doc/application.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solving_state.h"
#include "problem/status/results_status.h"

namespace Autoplex {

using namespace ProblemFlags;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

// Ids handed to ReportAutomationError. kErrSolving is also one of the three codes SolveProblem
// passes through, so a busy problem reports 10006 whether a setter or the solve refused the call.
constexpr std::int32_t kErrKind = 10002;
constexpr std::int32_t kErrClass = 10003;
constexpr std::int32_t kErrLengthUnit = 10008;
constexpr std::int32_t kErrPlaneStrain = 10009;
constexpr std::int32_t kErrPolar = 10010;
constexpr std::int32_t kErrNotSolved = 10011;
constexpr std::int32_t kErrSolving = 10006;
constexpr std::int32_t kErrPrecision = 10031;
constexpr std::int32_t kErrTime = 1025;
constexpr std::int32_t kErrFrequency = 4000;
constexpr std::int32_t kErrDepth = 4017;

// VARIANT_TRUE is -1, so a plain cast of true would give 1 and fail a client's comparison with
// VARIANT_TRUE.
VariantBool Bool(bool value) { return value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Quiet for the duration: no message box of the program waits for a client.
class QuietFor {
public:
  // SetQuiet returns the previous setting, which the destructor puts back. Nested guards therefore
  // work: an inner one finds quiet already on and leaves it on for the outer one.
  QuietFor() : application_(kv::doc::Application::Current()) {
    if (application_) old_ = application_->SetQuiet(true);
  }
  // Runs on every way out of the scope, early returns included, so the program does not stay quiet
  // after a failed call.
  ~QuietFor() {
    if (application_) application_->SetQuiet(old_);
  }
  // A copy would restore the setting a second time, possibly after somebody else had changed it.
  QuietFor(const QuietFor&) = delete;
  QuietFor& operator=(const QuietFor&) = delete;

private:
  kv::doc::Application* application_;
  bool old_ = false;
};

template <class I>
HRESULT DocumentInterface(kv::doc::Document* document, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!document) return S_FALSE;
  const HRESULT hr = QueryThunkInterface(document, I::iid, reinterpret_cast<void**>(out));
  // Success codes other than S_OK are folded into S_OK, so S_FALSE from here means only that there
  // was no document.
  return kv::com::Succeeded(hr) ? S_OK : hr;
}

// True when the results status is 0. The label sets are loaded first because the status check
// works on the problem's current data, so this call can change the document's loaded state;
// get_Solved and RefineMesh test for a running solve before they come here.
bool IsSolved(CProblemDoc& problem) {
  problem.LoadDataLabels();
  problem.LoadLibraryLabels();
  return CheckResultsStatus(problem, nullptr) == 0;
}

}  // namespace

// Null both when the document is gone and when it is not a CProblemDoc, since dynamic_cast of null
// gives null.
CProblemDoc* CProblemThunk::Problem() const { return dynamic_cast<CProblemDoc*>(Document()); }

bool CProblemThunk::Busy() const {
  CProblemDoc* problem = Problem();
  return problem != nullptr && problem->IsSolving();
}

// Every own slot of a closed problem reports the closed document, as the common slots do.
#define KV_PROBLEM(p)                                                      \
  CProblemDoc* p = Problem();                                               \
  if (!p) return ReportAutomationError(kErrorDocumentClosed, IProblem::iid)
// Like the other two macros this hides a return, so it belongs at the top of a method. Placed
// ahead of KV_PROBLEM, it makes a null out pointer answer E_POINTER even when the problem has
// closed.
#define KV_OUT(out) \
  if (!(out)) return E_POINTER
// A setter on a problem being solved would race with the solve worker.
#define KV_NOT_SOLVING(p) \
  if ((p)->IsSolving()) return Error(kErrSolving)

// Starts a solve and, if the client passed a pointer for it, returns an object to follow that
// solve. The state argument is optional, which is why each use of it is guarded.
HRESULT CProblemThunk::SolveProblem(std::int16_t mode, SolvingState** state) {
  // Cleared before the first check, so that every failure below leaves the client with null.
  if (state) *state = nullptr;
  KV_PROBLEM(p);
  // 0 solves on this thread, 1 on a worker; any other mode is the client's mistake.
  if (mode != 0 && mode != 1) return ReportAutomationError(ErrorIdBadArgumentValue(), IProblem::iid);
  std::shared_ptr<::Autoplex::CoSolvingState> solving;
  // A null second argument tells the document that nobody wants to follow the solve.
  const HRESULT hr = p->SolveForAutomation(mode, state ? &solving : nullptr);
  // These three codes carry their error id in the low 16 bits. The mask takes it out, for example
  // 10004, and Error reports it with its own message.
  if (hr == kv::com::MakeItfError(10004) || hr == kv::com::MakeItfError(10005) || hr == kv::com::MakeItfError(10006))
    return Error(static_cast<std::int32_t>(hr & 0xFFFF));
  if (kv::com::Failed(hr)) {
    // Other failures are described by the text the solve left in the document; an empty text is
    // passed on as null.
    const std::string text = p->GetSolveError().GetText();
    return ReportAutomationErrorText(text.empty() ? nullptr : text.c_str(), IProblem::iid);
  }
  // The solve may succeed without supplying a state. The client then gets S_OK and the null stored
  // above.
  if (state && solving) return CoSolvingStateObject::Make(std::move(solving), state);
  return S_OK;
}

HRESULT CProblemThunk::AnalyzeResults() {
  KV_PROBLEM(p);
  // Checked before the guard and the opening, so an unsolved problem gives kErrNotSolved and no
  // results document is opened.
  if (!IsSolved(*p)) return Error(kErrNotSolved);
  const QuietFor quiet;
  p->OpenResultsDocument();
  return S_OK;
}

HRESULT CProblemThunk::LoadModel() {
  KV_PROBLEM(p);
  // Must be alive before the document is opened, since opening is the step that could put up a
  // message box.
  const QuietFor quiet;
  // Opened visible, so that the desktop shows the model the client works on.
  if (!p->GetModelDocument()) p->OpenLinkedDocument(kModelSlot, p->files[kModelSlot], true);
  p->LoadModel();
  return S_OK;
}

// A running solve answers false at once. The && also keeps IsSolved from loading labels while the
// solve is at work.
HRESULT CProblemThunk::get_Solved(VariantBool* solved) {
  KV_OUT(solved);
  KV_PROBLEM(p);
  *solved = Bool(!p->IsSolving() && IsSolved(*p));
  return S_OK;
}

// Hands out the model the problem already has, without opening it. Without one the answer is
// S_FALSE and null; a client calls LoadModel first.
HRESULT CProblemThunk::get_Model(IModel** model) {
  KV_OUT(model);
  *model = nullptr;
  KV_PROBLEM(p);
  ProblemModelDocument* document = p->GetModelDocument();
  return DocumentInterface(document ? &document->AsDocument() : nullptr, model);
}

// Unlike get_Model this getter opens the document if need be, so reading the property can show a
// new document on the desktop. get_LibraryDataDoc does the same with the library slot.
HRESULT CProblemThunk::get_DataDoc(IDataDoc** data) {
  KV_OUT(data);
  *data = nullptr;
  KV_PROBLEM(p);
  const QuietFor quiet;
  return DocumentInterface(p->OpenLinkedDocument(kDataSlot, p->files[kDataSlot], true), data);
}

HRESULT CProblemThunk::get_LibraryDataDoc(IDataDoc** data) {
  KV_OUT(data);
  *data = nullptr;
  KV_PROBLEM(p);
  const QuietFor quiet;
  return DocumentInterface(p->OpenLinkedDocument(kLibrarySlot, p->files[kLibrarySlot], true), data);
}

HRESULT CProblemThunk::get_Result(IResult** result) {
  KV_OUT(result);
  *result = nullptr;
  KV_PROBLEM(p);
  return DocumentInterface(p->GetResultsDocument(), result);
}

HRESULT CProblemThunk::get_CanSolve(VariantBool* can) {
  KV_OUT(can);
  KV_PROBLEM(p);
  // A problem being solved cannot be solved again. That is an answer and not an error, hence S_OK.
  if (p->IsSolving()) {
    *can = kv::com::VARIANT_FALSE;
    return S_OK;
  }
  // CheckSolveInputs judges the labels as loaded, so both sets are brought in first; 0 means that
  // it found nothing against solving.
  p->LoadDataLabels();
  p->LoadLibraryLabels();
  *can = Bool(CheckSolveInputs(*p, nullptr) == 0);
  return S_OK;
}

HRESULT CProblemThunk::get_Busy(VariantBool* busy) {
  KV_OUT(busy);
  KV_PROBLEM(p);
  *busy = Bool(p->IsSolving());
  return S_OK;
}

HRESULT CProblemThunk::get_ProblemType(std::int32_t* kind) {
  KV_OUT(kind);
  KV_PROBLEM(p);
  *kind = p->kind;
  return S_OK;
}
HRESULT CProblemThunk::put_ProblemType(std::int32_t kind) {
  KV_PROBLEM(p);
  // The cast tests both ends of the range at once: -1 turns into 4294967295 and is refused like
  // 10, while 0 to 9 pass. The setters for class, plane strain, polar coordinates and precision
  // use the same test with their own limits.
  if (static_cast<std::uint32_t>(kind) > 9) return Error(kErrKind);
  // Comes after the range test, so kind 12 answers kErrKind even while a solve is running.
  KV_NOT_SOLVING(p);
  p->SetKind(kind);
  return S_OK;
}

HRESULT CProblemThunk::get_Class(std::int32_t* geometryClass) {
  KV_OUT(geometryClass);
  KV_PROBLEM(p);
  *geometryClass = p->geometryClass;
  return S_OK;
}
HRESULT CProblemThunk::put_Class(std::int32_t geometryClass) {
  KV_PROBLEM(p);
  if (static_cast<std::uint32_t>(geometryClass) > 1) return Error(kErrClass);
  KV_NOT_SOLVING(p);
  // Setting the value already in place must not mark the file as modified or give it a new time
  // stamp.
  if (p->geometryClass == geometryClass) return S_OK;
  p->geometryClass = geometryClass;
  p->TouchTimeStamp();
  p->SetModifiedFlag(true);
  p->RefreshViewsAndPane();
  return S_OK;
}

HRESULT CProblemThunk::get_PlaneStrain(std::int32_t* on) {
  KV_OUT(on);
  KV_PROBLEM(p);
  *on = (p->flags & kPlaneStrain) != 0 ? 1 : 0;
  return S_OK;
}
HRESULT CProblemThunk::put_PlaneStrain(std::int32_t on) {
  KV_PROBLEM(p);
  if (static_cast<std::uint32_t>(on) > 1) return Error(kErrPlaneStrain);
  KV_NOT_SOLVING(p);
  // The new flag word is built in full before it is compared, so the other flags keep their values
  // and a request that changes nothing is recognised by equality.
  const std::int32_t flags = on ? (p->flags | kPlaneStrain) : (p->flags & ~kPlaneStrain);
  if (flags == p->flags) return S_OK;
  p->flags = flags;
  p->TouchTimeStamp();
  p->SetModifiedFlag(true);
  return S_OK;
}

HRESULT CProblemThunk::get_LengthUnit(std::int32_t* unit) {
  KV_OUT(unit);
  KV_PROBLEM(p);
  *unit = p->lengthUnit;
  return S_OK;
}
// Only the number of the unit changes here. The depth is kept in metres and not converted, so
// get_ZLength reads differently afterwards. The time stamp is left alone, as in
// put_PolarCoordinates.
HRESULT CProblemThunk::put_LengthUnit(std::int32_t unit) {
  KV_PROBLEM(p);
  if (unit < 0 || unit > 7) return Error(kErrLengthUnit);
  KV_NOT_SOLVING(p);
  if (p->lengthUnit == unit) return S_OK;
  p->lengthUnit = unit;
  p->SetModifiedFlag(true);
  return S_OK;
}

HRESULT CProblemThunk::get_PolarCoordinates(std::int32_t* on) {
  KV_OUT(on);
  KV_PROBLEM(p);
  *on = (p->flags & kPolar) != 0 ? 1 : 0;
  return S_OK;
}
HRESULT CProblemThunk::put_PolarCoordinates(std::int32_t on) {
  KV_PROBLEM(p);
  if (static_cast<std::uint32_t>(on) > 1) return Error(kErrPolar);
  KV_NOT_SOLVING(p);
  const std::int32_t flags = on ? (p->flags | kPolar) : (p->flags & ~kPolar);
  if (flags == p->flags) return S_OK;
  p->flags = flags;
  p->SetModifiedFlag(true);
  return S_OK;
}

HRESULT CProblemThunk::get_FileName(std::int32_t which, BString* name) {
  KV_OUT(name);
  KV_PROBLEM(p);
  *name = BString::FromUtf8("");
  // An unknown slot, or the circuit slot of a kind that has no circuit, gives the empty name set
  // above with S_OK.
  if (which < 0 || which > 3 || (which == kCircuitSlot && !p->IsCircuitKind())) return S_OK;
  *name = BString::FromUtf8(p->GetStoredPath(which));
  return S_OK;
}
HRESULT CProblemThunk::put_FileName(std::int32_t which, const BString& name) {
  KV_PROBLEM(p);
  // Every refusal in this setter is a plain S_FALSE without error information, a running solve
  // included, so KV_NOT_SOLVING is not used here.
  if (which < 0 || which > 3 || (which == kCircuitSlot && !p->IsCircuitKind())) return S_FALSE;
  if (p->IsSolving()) return S_FALSE;
  // A name that does not fit a stored name is refused, never cut.
  const std::string text = name.ToUtf8();
  // The length is counted in UTF-8 bytes, not characters, so a name with accented letters reaches
  // the limit sooner. An embedded zero is refused because a zero-terminated name would end there.
  if (text.size() >= kMaxStoredName || text.find('\0') != std::string::npos) return S_FALSE;
  return p->SetStoredFileName(which, text) ? S_OK : S_FALSE;
}

HRESULT CProblemThunk::get_Frequency(double* hertz) {
  KV_OUT(hertz);
  KV_PROBLEM(p);
  *hertz = p->frequency;
  return S_OK;
}
HRESULT CProblemThunk::put_Frequency(double hertz) {
  KV_PROBLEM(p);
  // Written as !(hertz >= 0) because a comparison with NaN is false, so NaN is refused along with
  // negative values. The limit is that of float, the stored type: 1e39 is a finite double but is
  // refused.
  if (!(hertz >= 0) || !std::isfinite(hertz) || hertz > std::numeric_limits<float>::max()) return Error(kErrFrequency);
  KV_NOT_SOLVING(p);
  if (static_cast<double>(p->frequency) == hertz) return S_OK;
  // The frequency and its new time stamp go in together through a copy of the properties, so the
  // document takes both in one SetProps call.
  ProblemProps copy = p->GetProps();
  copy.frequency = static_cast<float>(hertz);
  copy.timeStamp = CurrentTimeStamp32();
  p->SetProps(copy);
  p->SetModifiedFlag(true);
  p->RefreshViewsAndPane();
  return S_OK;
}

// Shared by the four time setters. The field, and the copy if there is one, point into the
// document, so the caller must have run KV_PROBLEM first; that is why the document is not tested
// for null here.
HRESULT CProblemThunk::PutTime(double value, float* field, float* copy, bool positive) {
  CProblemDoc* p = Problem();
  // With positive set, 0 is refused as well. Both forms are negated so that NaN fails them too.
  const bool refused = positive ? !(value > 0) : !(value >= 0);
  if (refused || !std::isfinite(value) || value > std::numeric_limits<float>::max()) return Error(kErrTime);
  KV_NOT_SOLVING(p);
  // With a copy, both places must already hold the value. If they differ, the write goes ahead and
  // brings them back together.
  if (static_cast<double>(*field) == value && (!copy || static_cast<double>(*copy) == value)) return S_OK;
  *field = static_cast<float>(value);
  if (copy) *copy = static_cast<float>(value);
  // For a problem that is not transient the change is saved, but the time stamp stays as it was.
  if (p->IsTransient()) p->TouchTimeStamp();
  p->SetModifiedFlag(true);
  return S_OK;
}

// The computation schedule holds the time step and the time limit, the output schedule the
// start time, the end time (a copy of the limit) and the storage step.
HRESULT CProblemThunk::get_TimeStep(double* seconds) {
  KV_OUT(seconds);
  KV_PROBLEM(p);
  *seconds = p->computeSchedule[2];
  return S_OK;
}
HRESULT CProblemThunk::put_TimeStep(double seconds) {
  KV_PROBLEM(p);
  return PutTime(seconds, &p->computeSchedule[2], nullptr, false);
}
HRESULT CProblemThunk::get_TimeLimit(double* seconds) {
  KV_OUT(seconds);
  KV_PROBLEM(p);
  *seconds = p->outputSchedule[1];
  return S_OK;
}
HRESULT CProblemThunk::put_TimeLimit(double seconds) {
  KV_PROBLEM(p);
  // The limit is written to both schedules in one call, since get_TimeLimit reads it from the
  // output schedule.
  return PutTime(seconds, &p->computeSchedule[1], &p->outputSchedule[1], false);
}
HRESULT CProblemThunk::get_StoreStep(double* seconds) {
  KV_OUT(seconds);
  KV_PROBLEM(p);
  *seconds = p->outputSchedule[2];
  return S_OK;
}
HRESULT CProblemThunk::put_StoreStep(double seconds) {
  KV_PROBLEM(p);
  // The storage step is the one time value that may not be 0.
  return PutTime(seconds, &p->outputSchedule[2], nullptr, true);
}
HRESULT CProblemThunk::get_StartTime(double* seconds) {
  KV_OUT(seconds);
  KV_PROBLEM(p);
  *seconds = p->outputSchedule[0];
  return S_OK;
}
HRESULT CProblemThunk::put_StartTime(double seconds) {
  KV_PROBLEM(p);
  return PutTime(seconds, &p->outputSchedule[0], nullptr, false);
}

// Adaptive stepping has no flag of its own: a time step of -1 stands for it. PutTime refuses
// negative values, so a client can set this marker only through put_AdaptiveStep, and get_TimeStep
// returns -1 while it is on.
HRESULT CProblemThunk::get_AdaptiveStep(VariantBool* adaptive) {
  KV_OUT(adaptive);
  KV_PROBLEM(p);
  *adaptive = Bool(p->computeSchedule[2] == -1.0f);
  return S_OK;
}
HRESULT CProblemThunk::put_AdaptiveStep(VariantBool adaptive) {
  KV_PROBLEM(p);
  KV_NOT_SOLVING(p);
  float& step = p->computeSchedule[2];
  float& store = p->outputSchedule[2];
  // Switching on overwrites both steps with the marker, so their old values are lost. Switching
  // off sets both to 0 if either held the marker, and leaves ordinary steps as they are: 0.1 and
  // 0.5 stay 0.1 and 0.5.
  if (adaptive != 0) {
    step = store = -1.0f;
  } else if (step == -1.0f || store == -1.0f) {
    step = store = 0.0f;
  }
  return S_OK;
}

HRESULT CProblemThunk::get_StoresTimeLayers(VariantBool* stores) {
  KV_OUT(stores);
  KV_PROBLEM(p);
  // A step of 0 means that no layers are stored, whereas -1 counts as a step because it marks
  // adaptive stepping.
  const float step = p->computeSchedule[2];
  *stores = Bool(p->IsTransient() && (step > 0 || step == -1.0f));
  return S_OK;
}

HRESULT CProblemThunk::get_Description(kv::com::Variant* description) {
  KV_OUT(description);
  KV_PROBLEM(p);
  const kv::com::Variant text = kv::com::Variant::FromUtf8(p->description);
  // A text that reads as a number in the user's locale goes back as that number.
  kv::com::Variant number;
  // The text 42 comes back as a VT_R8 of 42 and a text such as "coil" as a string, so a client has
  // to look at the type of the variant.
  if (kv::com::Succeeded(kv::com::ChangeType(text, kv::com::VT_R8, &number))) *description = number;
  else *description = text;
  return S_OK;
}
HRESULT CProblemThunk::put_Description(const kv::com::Variant& description) {
  KV_PROBLEM(p);
  kv::com::Variant text;
  const HRESULT hr = kv::com::ChangeType(description, kv::com::VT_BSTR, &text);
  if (!kv::com::Succeeded(hr)) return hr;
  p->description = text.String().ToUtf8();
  // A note beside the problem: it changes nothing the file holds, so the problem stays unmodified.
  p->UpdateAllViews(nullptr, 0);
  if (kv::doc::Application* application = kv::doc::Application::Current())
    application->PostCommand(nullptr, ProblemCommands::kRefreshPane);
  return S_OK;
}

HRESULT CProblemThunk::get_Nonlinear(VariantBool* nonlinear) {
  KV_OUT(nonlinear);
  KV_PROBLEM(p);
  // The flag is brought up to date before it is read. During a solve it is read as it stands, so
  // that the solver's flags are not rewritten under it.
  if (!p->IsSolving()) p->UpdateSolveFlags();
  *nonlinear = Bool((p->flags & kNonlinear) != 0);
  return S_OK;
}

HRESULT CProblemThunk::get_Precision(std::int32_t* level) {
  KV_OUT(level);
  KV_PROBLEM(p);
  *level = p->precision;
  return S_OK;
}
HRESULT CProblemThunk::put_Precision(std::int32_t level) {
  KV_PROBLEM(p);
  if (static_cast<std::uint32_t>(level) > 2) return Error(kErrPrecision);
  KV_NOT_SOLVING(p);
  if (p->precision == level) return S_OK;
  p->precision = level;
  p->TouchTimeStamp();
  p->SetModifiedFlag(true);
  return S_OK;
}

HRESULT CProblemThunk::RefineMesh(VariantBool* refined) {
  KV_OUT(refined);
  *refined = kv::com::VARIANT_FALSE;
  KV_PROBLEM(p);
  KV_NOT_SOLVING(p);
  // Refinement starts from a solved problem. The solving test stands before this one because
  // IsSolved may load labels.
  if (!IsSolved(*p)) return Error(kErrNotSolved);
  const QuietFor quiet;
  *refined = Bool(p->RefineOnce());
  return S_OK;
}

HRESULT CProblemThunk::get_NodeCount(std::int32_t* count) {
  KV_OUT(count);
  KV_PROBLEM(p);
  // Starts at 0 so that the client gets a defined count even if the call below stores nothing.
  int nodes = 0;
  p->GetMeshNodeCount(&nodes);
  *count = nodes;
  return S_OK;
}

HRESULT CProblemThunk::get_IsComplex(VariantBool* complex) {
  KV_OUT(complex);
  KV_PROBLEM(p);
  *complex = Bool(p->IsHarmonic());
  return S_OK;
}
HRESULT CProblemThunk::get_CircuitAllowed(VariantBool* allowed) {
  KV_OUT(allowed);
  KV_PROBLEM(p);
  *allowed = Bool(p->IsCircuitKind());
  return S_OK;
}
HRESULT CProblemThunk::get_HasCircuit(VariantBool* has) {
  KV_OUT(has);
  KV_PROBLEM(p);
  *has = Bool(p->HasCircuit());
  return S_OK;
}

HRESULT CProblemThunk::get_Circuit(ICircuit** circuit) {
  KV_OUT(circuit);
  *circuit = nullptr;
  KV_PROBLEM(p);
  ProblemCircuitDocument* document = p->GetCircuitDocument();
  return DocumentInterface(document ? &document->AsDocument() : nullptr, circuit);
}

HRESULT CProblemThunk::LoadCircuit() {
  KV_PROBLEM(p);
  const QuietFor quiet;
  if (p->HasCircuit()) p->OpenLinkedDocument(kCircuitSlot, p->files[kCircuitSlot], true);
  return S_OK;
}

// The depth is stored in metres and divided by the factor of the current unit. A stored 0.5 reads
// as 500 with a factor of 0.001 and as 0.5 with a factor of 1.
HRESULT CProblemThunk::get_ZLength(double* length) {
  KV_OUT(length);
  KV_PROBLEM(p);
  *length = p->zLength / LengthUnitFactorOf(p->lengthUnit);
  return S_OK;
}
HRESULT CProblemThunk::put_ZLength(double length) {
  KV_PROBLEM(p);
  // Converted before the checks, because the product is what gets stored: 250 with a factor of
  // 0.001 becomes 0.25.
  const double metres = length * LengthUnitFactorOf(p->lengthUnit);
  // The sign is tested on the client's number and the range on the converted one, so a length that
  // overflows through its unit is refused too.
  if (!(length > 0) || !std::isfinite(metres) || metres > std::numeric_limits<float>::max()) return Error(kErrDepth);
  KV_NOT_SOLVING(p);
  if (static_cast<double>(p->zLength) == metres) return S_OK;
  p->zLength = static_cast<float>(metres);
  p->TouchTimeStamp();
  p->SetModifiedFlag(true);
  return S_OK;
}

#undef KV_PROBLEM
#undef KV_OUT
#undef KV_NOT_SOLVING

// SolvingState

HRESULT CoSolvingStateObject::Make(std::shared_ptr<::Autoplex::CoSolvingState> state, SolvingState** out) {
  // Wraps a solving state for a client. The state must not be null, since the methods below use it
  // without a test; SolveProblem calls this only when it has one.
  if (!out) return E_POINTER;
  *out = nullptr;
  CoSolvingStateObject* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  object->state_ = std::move(state);
  // The new object starts without a reference, and this query gives it its first one, which
  // belongs to the client.
  const HRESULT hr = object->QueryInterface(SolvingState::iid, reinterpret_cast<void**>(out));
  // After a failed query nobody holds a reference, so no Release would ever free the object.
  if (kv::com::Failed(hr)) DestroyUnreferenced(object);
  return hr;
}

namespace {
// Adapts the counters of the state, which write a long, to the 32-bit integers of the interface.
// The value starts at 0 and is stored even when the getter fails, so the client never reads an
// unset number.
template <class Getter>
HRESULT Counter(std::int32_t* out, Getter getter) {
  if (!out) return E_POINTER;
  long value = 0;
  const HRESULT hr = getter(&value);
  *out = static_cast<std::int32_t>(value);
  return hr;
}
}  // namespace

HRESULT CoSolvingStateObject::get_IsSolving(VariantBool* solving) {
  if (!solving) return E_POINTER;
  bool on = false;
  const HRESULT hr = state_->get_IsSolving(&on);
  *solving = Bool(on);
  return hr;
}
HRESULT CoSolvingStateObject::get_Visible(VariantBool* visible) {
  if (!visible) return E_POINTER;
  bool on = false;
  const HRESULT hr = state_->get_Visible(&on);
  *visible = Bool(on);
  return hr;
}
HRESULT CoSolvingStateObject::put_Visible(VariantBool visible) { return state_->put_Visible(visible == kv::com::VARIANT_TRUE); }
HRESULT CoSolvingStateObject::get_Iteration(std::int32_t* value) {
  return Counter(value, [this](long* v) { return state_->get_Iteration(v); });
}
HRESULT CoSolvingStateObject::get_Step(std::int32_t* value) {
  return Counter(value, [this](long* v) { return state_->get_Step(v); });
}
HRESULT CoSolvingStateObject::get_ElapsedTime(std::int32_t* seconds) {
  return Counter(seconds, [this](long* v) { return state_->get_ElapsedTime(v); });
}
HRESULT CoSolvingStateObject::get_Phase(std::int32_t* phase) {
  return Counter(phase, [this](long* v) { return state_->get_Phase(v); });
}
HRESULT CoSolvingStateObject::get_StatusText(BString* text) {
  if (!text) return E_POINTER;
  std::string value;
  const HRESULT hr = state_->get_StatusText(&value);
  *text = BString::FromUtf8(value);
  return hr;
}
HRESULT CoSolvingStateObject::get_IterationEstimate(std::int32_t* value) {
  return Counter(value, [this](long* v) { return state_->get_IterationEstimate(v); });
}
HRESULT CoSolvingStateObject::Stop() { return state_->Stop(); }

}  // namespace Autoplex

namespace Autoplex {

// Types 1, 2 and 3 are numbered the other way round inside: 3 - type turns them into 2, 1 and 0.
// The type is checked before the out pointer, so a bad type is reported even when labels is null.
HRESULT CProblemThunk::get_Labels(std::int32_t type, Labels** labels) {
  if (type < 1 || type > 3) return ReportAutomationError(10012, IProblem::iid);
  if (!labels) return kv::com::E_POINTER;
  *labels = nullptr;
  if (!Problem()) return ReportAutomationError(kErrorDocumentClosed, IProblem::iid);
  CoLabelSource source;
  source.SetProblem(this);
  // A collection that could not be made is reported as S_FALSE, not as an error, so the client has
  // to test the pointer.
  return kv::com::Succeeded(CoLabels::Make(source, 3 - type, labels)) && *labels ? kv::com::S_OK : kv::com::S_FALSE;
}

HRESULT CProblemThunk::get_Links(Links** links) {
  if (!links) return kv::com::E_POINTER;
  *links = nullptr;
  if (!Problem()) return ReportAutomationError(kErrorDocumentClosed, IProblem::iid);
  return kv::com::Succeeded(CoLinks::Make(this, links)) && *links ? kv::com::S_OK : kv::com::S_FALSE;
}

}  // namespace Autoplex
