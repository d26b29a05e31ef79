#pragma once
// The problems a study generates from its base problem, solves and reads in the main program:
// the record of one generated problem (CLProblem) with its files, the changes that made it,
// the results collected from it and the messages gathered meanwhile; the study document's
// share that the records use (StudyDocument); the access to one variable property of an open
// problem (PropertyAccess); and the solving queue that solves several problems at once.
//
// Every call into the main program goes through its automation server: the label data through
// its label objects (automation_labels.h), the results through its results objects
// (automation_results.h).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "variation/model/actions.h"
#include "variation/model/list_sink.h"
#include "variation/model/properties.h"
#include "variation/model/records.h"
#include "variation/model/value_descr.h"
#include "variation/model/variations.h"

namespace tvl {

using kv::com::ComPtr;
class CLProblem;

/// Marks a shape (flags 56 + count) as one of up to two kept while a geometric change is
/// applied, so that it can be found again afterwards; an already marked shape, or a third,
/// is left alone. Automation errors are raised as for every call into the main program.
void MarkShape(Autoplex::Shape* shape, ComPtr<Autoplex::Shape> (&marked)[2], int& count);

/// The tool's exception: a message and a second text (the solver's own message).
class CTVLException : public std::runtime_error {
public:
  CTVLException(const std::string& message, std::string detail) : std::runtime_error(message), detail(std::move(detail)) {}
  std::string detail;
};
/// The user cancelled the run.
class CCancelException : public std::exception {
public:
  const char* what() const noexcept override { return "cancelled"; }
};

/// The progress window of a long run: texts, steps, and whether the user cancelled.
class Progress {
public:
  virtual ~Progress() = default;
  virtual void SetText(const std::string& text) = 0;
  /// The bar's range and step (a run sets it to the steps it will make).
  virtual void SetRange(int /*lower*/, int /*upper*/, int /*step*/) {}
  virtual void StepIt() {}
  /// Pumps the window's messages; true when the user cancelled.
  virtual bool PumpMessages() { return false; }
};

/// The files of one generated problem, which the study removes when it cleans its folder.
struct GeneratedFiles {
  std::int32_t type = 0;
  std::string problem, model, data, circuit;
};

/// What the records use of the study document.
class StudyDocument {
public:
  virtual ~StudyDocument() = default;
  ComPtr<Autoplex::IApplication> application;
  std::string basePath;            ///< the base problem
  std::string configuredFolder;    ///< the working folder as configured
  std::string workingFolder;       ///< the folder the names are made in (set by CreateNext)
  CLValueList values;
  std::vector<CLContour> contours;
  std::vector<GeneratedFiles> generated;
  bool generatedMissing = false;
  int mode = kSerialStudy;
  int fileVersion = 2;
  /// The messages the tool showed, in order (the windows show them in message boxes).
  std::vector<std::string> shown;
  std::function<void(const std::string&)> busyStatus;
  RandomSource random;

  /// A message for the user; the study documents route it to the error collectors.
  virtual void ShowMessage(const std::string& text) { shown.push_back(text); }
  /// For step 0: saves the base problem and records its files.
  virtual bool UpdateBaseProblemInfo(CLProblem& record);
};

/// Reads or writes one variable property of one object of the record's open problem.
class PropertyAccess {
public:
  explicit PropertyAccess(CLProblem& record) : record_(record) {}
  ~PropertyAccess();
  /// Finds the object and the property; false after showing the reason.
  bool Bind(const CLLabel& owner, int propertyId);
  double GetValue();
  void SetValue(double value);
  int Target() const { return owner_.source; }

private:
  CLProblem& record_;
  CLLabel owner_;
  int component_ = 0;
  CLProperty* property_ = nullptr;
  std::unique_ptr<LabelObject> label_;
  std::unique_ptr<DeviceObject> device_;
  std::unique_ptr<ProblemObject> problem_;
};

/// The value accessor of a change, by its other name.
using CLPropertyAccess = PropertyAccess;

class CLProblem {
public:
  explicit CLProblem(StudyDocument* document = nullptr) : document_(document) {}
  CLProblem(const CLProblem& other) { *this = other; }
  /// Copies everything but the open problem, the changed flags, solved and hasErrors.
  CLProblem& operator=(const CLProblem& other);

  std::uint32_t step = 0;
  std::uint32_t repeat = 1;
  std::int32_t row = 0;
  std::vector<CLResult> results;
  std::vector<CLChange> changes;
  bool modelChanged = false, dataChanged = false, circuitChanged = false, problemChanged = false;
  std::int32_t reserved = 0;
  std::string messages, messagesOneLine;
  bool solved = false, hasErrors = false;

  StudyDocument* Document() const { return document_; }
  void SetDocument(StudyDocument* document) { document_ = document; }
  Autoplex::IProblem* Problem() const { return problem_.Get(); }
  const std::string& Path() const { return path_; }
  /// The data file of the problem open at that moment, whose last three characters give the
  /// data-file extension of the generated problems made from it (Open sets it).
  void SetDataFileOf(const std::string& dataPath) { dataExtension_ = dataPath.size() >= 3 ? dataPath.substr(dataPath.size() - 3) : dataPath; }

  // Names.
  std::string GetProblemFileName();
  std::string GetModelFileName() const;
  std::string GetDataFileName() const;
  std::string GetCircuitFileName() const;
  std::string GetLinkPrefix() const;
  std::string GetDisplayName(bool capitalise, int variant) const;
  std::string GetRowText() const;

  void Clear() { step = 0, path_.clear(); }
  void AddMessage(const std::string& text);
  void ClearMessages();
  void ClearChangedFlags() { modelChanged = dataChanged = circuitChanged = problemChanged = false; }
  void MarkChanged(const CLAction& action);

  // The problem in the main program.
  bool Open(bool checkModel, bool useBasePath);
  bool CheckModelFile();
  /// Shows message `textId` for a missing file (with a note when the problem is a generated one).
  void ReportMissingFile(int textId, const std::string& path);
  bool CreateNext(bool substep);
  bool SaveChanged();
  bool Close();

  // Changes.
  bool ApplyAction(const CLAction& action);
  bool ApplyChange(CLChange& change);
  bool ApplyChanges();
  void CopyChanges(const CLVariationList& variations);
  bool GenerateSample(const CLVariationList& variations);
  /// Optimisation: the next problem with the parameter values applied (two for a move in any
  /// direction); valuesAreOffsets: segment moves are given as X offsets.
  bool GenerateFromParameters(const std::vector<double>& values, const CLVariationList& variations, bool valuesAreOffsets);
  /// The filling of the changes alone.
  void SetChangeParameters(const std::vector<double>& values, const CLVariationList& variations, bool valuesAreOffsets);
  void RandomizeChanges(const CLVariationList& variations);
  /// Opens the base problem, records it and sets every change to the base parameter
  /// (optimisation) or to no change (tolerance analysis).
  bool PrepareBaseParameters(const CLVariationList& variations);
  bool PrepareBaseNominal(const CLVariationList& variations);
  /// The optimiser's start: every change's parameters; a parameter that is -123456 or outside
  /// its range becomes the middle of the range and allValid is cleared.
  void GetBaseParameters(std::vector<double>& values, bool& allValid);
  /// The change a parameter belongs to (a move in any direction holds two), and their number.
  int ChangeIndexOfParameter(int parameter) const;
  int ParameterCount() const;
  CurrentValueReader ValueReader();

  // Solving and results.
  void PrepareMesh(Progress* progress);
  /// 0 solved, 1 could not be opened or checked, 2 cancelled; CTVLException when not solved.
  int Solve(Progress* progress, const std::string& title);
  /// Evaluates every value on the solved open problem.
  bool CollectResults(const CLValueList& values);
  /// Opens the problem's results in the main program and brings them forward, at the given
  /// time (kNoTime: none) when the results store time layers; false after saying why.
  bool ViewResults(double time);
  /// A table (tableWanted) or XY plot along the study contour of that name, or else along the
  /// edges or blocks of the label of that name in the results' last field window; false after
  /// saying why, or silently when the results have no field window.
  bool ShowContourResults(const std::string& name, bool tableWanted, double time);
  /// Opens the circuit results of the problem's results in the main program; false after
  /// saying why.
  bool ShowCircuitResults(double time);
  /// The X-Y plot along it showing the curve of the main program's plot quantity `plotCode`
  /// (a negative code leaves the plot's own choice).
  bool ShowContourPlot(const std::string& name, double time, int plotCode);
  double GetValue(int column) const;
  double GetSecondValue(int column) const;
  std::string FormatValue(int column) const;
  std::string FormatRowText() const;
  /// Appends the record's row to the results list: the row text, the value of every change in
  /// columns 1 .., then every collected value, then the one-line messages in the last column
  /// when there are any. Returns the row.
  int InsertRow(ListSink& list) const;
  /// Change `index` into its column of the row.
  void WriteChangeCell(ListSink& list, int row, int index) const;
  /// Collected value `index` into its column of the row, after the changes.
  void WriteValueCell(ListSink& list, int row, int index) const;
  /// The one-line messages into the last column, first widened to 200 pixels when it is 10 or
  /// narrower.
  void WriteMessagesCell(ListSink& list, int row) const;

  /// The record in the study file; mode: the study kind; version: the file's archive version.
  void Serialize(Archive& ar, int mode, int version = 2);

private:
  friend class PropertyAccess;
  bool ShowContour(const std::string& name, bool tableWanted, double time, int plotCode);
  bool GeometricApplication(const std::vector<CLLabel>& labels, const std::string& description, int kind, double x,
                            double y, double value, bool& keptVertices, bool& anyMoved, std::int32_t& movedCount);
  bool SaveModelAs(const std::string& modelPath);
  bool CreateProblemCopy(const std::string& newProblem, const std::string& newData);
  void RegisterFiles();
  std::string Folder() const;
  std::string Numbered(const char* extension) const;

  StudyDocument* document_ = nullptr;
  ComPtr<Autoplex::IProblem> problem_;
  std::string path_;
  std::string dataExtension_;
};

/// The study's generated problems beside the results list that shows them.
class CLProblemList {
public:
  explicit CLProblemList(std::vector<CLProblem>& problems, ListSink* list = nullptr) : problems_(problems), list_(list) {}
  /// Appends a copy whose row is its index; its row is inserted into the list and shown.
  CLProblem& AddProblem(const CLProblem& problem);
  /// The text export: every problem's row text, in order.
  std::string WriteText() const;

private:
  std::vector<CLProblem>& problems_;
  ListSink* list_;
};

/// Opens or finds the problem file and solves it: its own linked problems first, then itself
/// (in the main program, synchronously); saves and closes it. An already solved one is only closed.
bool SolveLinkedProblem(Autoplex::IApplication* application, const std::string& path);

/// Several problems solved at once: the main program solves each in the background while the
/// queue polls them and shows their progress in one window.
class CLSolvingQueue {
public:
  struct Item {
    ComPtr<Autoplex::SolvingState> state;
    bool finished = false;
    std::string status;
    std::string name;
    ComPtr<Autoplex::IProblem> problem;
    CLProblem* record = nullptr;
    /// The solver's last status text once finished (its message when the solve failed).
    std::string finalText;
    bool started = false;
    std::string model;  ///< the model file, which two solves at once may not share
    /// Refreshes finished and the status text from the solving state.
    void UpdateStatus();
  };

  explicit CLSolvingQueue(Progress* progress = nullptr) : progress_(progress) {}
  /// Queues the record's open problem under its display name.
  void AddProblem(CLProblem& record);
  /// Queues, before the record's own problem, the problems its problem is linked to.
  void AddLinkedProblems(CLProblem& record);
  /// Starts every queued solve and returns when all are finished; CCancelException on cancel.
  /// Problems on one model file are solved one after the other (their solves would share the
  /// main program's one model document), the others at once.
  void SolveAll();
  /// Saves and closes every queued problem.
  void CloseAll();
  void RemoveAll() { items_.clear(); }
  const std::vector<Item>& Items() const { return items_; }
  /// The progress text of the running items (full texts below 5, else 3 and the names).
  std::string ProgressText() const { return ProgressText(items_); }
  static std::string ProgressText(const std::vector<Item>& items);
  /// The time between two polls (200 ms).
  int pollMilliseconds = 200;

private:
  void AddLinkedProblem(const std::string& path, CLProblem& record);
  std::vector<Item> items_;
  Progress* progress_;
};

}  // namespace tvl
