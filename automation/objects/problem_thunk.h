/*
 * Declares the object a client holds for a problem and the smaller one it gets for a running
 * solve. The problem object keeps no settings itself: its getters and setters work directly on the
 * document, which may close while the client still holds the object. The solving object depends on
 * no document and lives on the state it shares with the solver.
 */
#pragma once
// The automation object of a problem document: solving, the results, the model and data
// documents it names, and its settings, each checked before it reaches the document.

#include <memory>

#include "automation/objects/document_thunk.h"

// Declared outside the namespace on purpose: inside Autoplex it would name a different class from
// the document's.
class CProblemDoc;

namespace Autoplex {

// A declaration is enough for the shared_ptr below, because a shared_ptr fixes how to delete its
// object when it is created.
class CoSolvingState;

class CProblemThunk final : public IDocumentThunk<CProblemThunk, IProblem> {
public:
  // Errors of the problem's own methods are reported under IProblem::iid, so that interface has to
  // stay in this list.
  static constexpr kv::com::IID ErrorInfoIids[] = {IProblem::iid, IDocument::iid};

  // Mode is 0 or 1, and state may be null when the client does not want to follow the solve.
  HRESULT SolveProblem(std::int16_t mode, SolvingState** state) override;
  HRESULT AnalyzeResults() override;
  HRESULT LoadModel() override;
  HRESULT get_Solved(VariantBool* solved) override;
  HRESULT get_Model(IModel** model) override;
  HRESULT get_DataDoc(IDataDoc** data) override;
  HRESULT get_LibraryDataDoc(IDataDoc** data) override;
  HRESULT get_Result(IResult** result) override;
  HRESULT get_CanSolve(VariantBool* can) override;
  HRESULT get_Busy(VariantBool* busy) override;
  HRESULT get_ProblemType(std::int32_t* kind) override;
  HRESULT put_ProblemType(std::int32_t kind) override;
  HRESULT get_Class(std::int32_t* geometryClass) override;
  HRESULT put_Class(std::int32_t geometryClass) override;
  HRESULT get_PlaneStrain(std::int32_t* on) override;
  HRESULT put_PlaneStrain(std::int32_t on) override;
  HRESULT get_LengthUnit(std::int32_t* unit) override;
  HRESULT put_LengthUnit(std::int32_t unit) override;
  HRESULT get_PolarCoordinates(std::int32_t* on) override;
  HRESULT put_PolarCoordinates(std::int32_t on) override;
  HRESULT get_FileName(std::int32_t which, BString* name) override;
  // Answers S_FALSE when the name is refused, so a client that looks only for failure codes will
  // miss it.
  HRESULT put_FileName(std::int32_t which, const BString& name) override;
  HRESULT get_Frequency(double* hertz) override;
  HRESULT put_Frequency(double hertz) override;
  HRESULT get_TimeStep(double* seconds) override;
  HRESULT put_TimeStep(double seconds) override;
  HRESULT get_TimeLimit(double* seconds) override;
  HRESULT put_TimeLimit(double seconds) override;
  HRESULT get_StoreStep(double* seconds) override;
  HRESULT put_StoreStep(double seconds) override;
  HRESULT get_StartTime(double* seconds) override;
  HRESULT put_StartTime(double seconds) override;
  HRESULT get_AdaptiveStep(VariantBool* adaptive) override;
  // Shares its storage with the time step and the storage step, and can overwrite both.
  HRESULT put_AdaptiveStep(VariantBool adaptive) override;
  HRESULT get_Description(kv::com::Variant* description) override;
  HRESULT put_Description(const kv::com::Variant& description) override;
  HRESULT get_StoresTimeLayers(VariantBool* stores) override;
  HRESULT get_Nonlinear(VariantBool* nonlinear) override;
  HRESULT get_Precision(std::int32_t* level) override;
  HRESULT put_Precision(std::int32_t level) override;
  HRESULT RefineMesh(VariantBool* refined) override;
  HRESULT get_NodeCount(std::int32_t* count) override;
  HRESULT get_IsComplex(VariantBool* complex) override;
  HRESULT get_CircuitAllowed(VariantBool* allowed) override;
  HRESULT get_HasCircuit(VariantBool* has) override;
  HRESULT LoadCircuit() override;
  HRESULT get_ZLength(double* length) override;
  HRESULT put_ZLength(double length) override;
  HRESULT get_Links(Links** links) override;
  HRESULT get_Labels(std::int32_t type, Labels** labels) override;
  HRESULT get_Circuit(ICircuit** circuit) override;

  /// The problem document; null once it closed.
  CProblemDoc* Problem() const;

private:
  // For errors with a fixed id. Texts from the solver go through ReportAutomationErrorText
  // instead.
  HRESULT Error(std::int32_t id) const { return ReportAutomationError(id, IProblem::iid); }
  /// The problem may not change while it is being solved.
  bool Busy() const;
  /// A time setter: refused when negative (or, with positive, not positive).
  HRESULT PutTime(double value, float* field, float* copy, bool positive);
};

/// The SolvingState object of an automation solve.
class CoSolvingStateObject final : public kv::com::Object<CoSolvingStateObject, SolvingState, kv::com::ISupportErrorInfo> {
public:
  // On success *out holds the only reference to the new object.
  static HRESULT Make(std::shared_ptr<::Autoplex::CoSolvingState> state, SolvingState** out);

  HRESULT get_IsSolving(VariantBool* solving) override;
  HRESULT get_Visible(VariantBool* visible) override;
  HRESULT put_Visible(VariantBool visible) override;
  HRESULT get_Iteration(std::int32_t* value) override;
  HRESULT get_Step(std::int32_t* value) override;
  HRESULT get_ElapsedTime(std::int32_t* seconds) override;
  HRESULT get_Phase(std::int32_t* phase) override;
  HRESULT get_StatusText(BString* text) override;
  HRESULT get_IterationEstimate(std::int32_t* value) override;
  HRESULT Stop() override;

private:
  // Set once in Make and used without a null test. Shared ownership keeps it valid for a client
  // that still asks after the solve has ended.
  std::shared_ptr<::Autoplex::CoSolvingState> state_;
};

}  // namespace Autoplex
