#pragma once
// The documents of the three studies: what every study holds (CTVLDoc: the base problem and
// its files at generation, the generated problems that are the rows of the results table, the
// values, variations and contours, the working folder, the time stamps that say whether the
// results are still valid, the state of the last run) and what the serial (CSADoc), tolerance
// (CTADoc) and optimisation (COPDoc) studies add; their study files; the results table's
// columns and its export as text.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/settings/settings_store.h"
#include "variation/model/generated_problem.h"
#include "variation/model/steps.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl {

/// The remembered choices of the tool (its "History" settings): kept in memory, or in the
/// settings store once a profile is attached.
class History {
public:
  int GetInt(const std::string& key, int fallback) const;
  std::string GetString(const std::string& key, const std::string& fallback = {}) const;
  void Set(const std::string& key, const std::string& value);
  void Set(const std::string& key, int value);
  /// Reads and writes go to the profile's "History" section from now on (none: memory).
  void Attach(kv::base::Profile* profile) { profile_ = profile; }

private:
  std::map<std::string, std::string> values_;
  kv::base::Profile* profile_ = nullptr;
};
/// The history the documents read and write.
History& ToolHistory();

/// A main-program document opened for viewing, to be closed later.
struct ClosePaths {
  std::int32_t kind = 0;
  std::string problem, model, data, circuit;
};

/// Run status of a study.
enum RunStatus : std::int32_t { kNeverRun = 0, kRunFinished = 1, kRunCancelled = 2, kRunComError = 3, kRunRunning = 4 };

/// The current time as the study files hold it (seconds since 1970).
std::int64_t Now();

/// What the document asks of the view that shows it.
class StudyViewLink {
public:
  virtual ~StudyViewLink() = default;
  virtual void SelectStudyKindTab(int kind) = 0;
  virtual void SetBaseProblemText(const std::string& text) = 0;
  virtual void RefillStudyItems() = 0;
  virtual void RefillValueList() = 0;
  virtual void RefillStatistics() = 0;
};

class CTVLDoc : public StudyDocument {
public:
  CTVLDoc();
  ~CTVLDoc() override;

  std::int32_t problemKind = 0;
  std::vector<CLProblem> problems;
  CLVariationList variations;
  std::string selectionText;
  std::int32_t viewPage = 0;
  std::int64_t settingsTime = 0, generationTime = 0;
  std::string basePathAtGeneration, modelPath, dataPath, libraryPath;
  bool generatedWithoutErrors = true;
  std::int32_t runStatus = kNeverRun;
  std::int32_t plotKind = 0, xColumn = -1, yColumn = 0;
  std::int32_t formatId = 2003, formatVersion = 2;
  std::array<std::int32_t, 4> reservedInts{};
  std::vector<ClosePaths> closePaths;
  /// The study file (empty until saved or opened).
  std::string filePath;
  bool modified = false;
  /// The title of a study without a file.
  std::string title = "Untitled";

  virtual int GetStudyKind() const { return kSerialStudy; }
  virtual std::string GetSettingsName() const { return "???"; }
  /// The whole study file; folder: the study file's folder for relative paths (may be empty).
  virtual void Serialize(Archive& ar, const std::string& folder);

  /// Messages go through the tool's routing (collectors, batch log, or the user).
  void ShowMessage(const std::string& text) override;
  bool UpdateBaseProblemInfo(CLProblem& record) override;

  /// The common initialisation of a new study (settings from the history).
  virtual bool OnNewDocument();
  virtual void OnCloseDocument() {}
  /// Sets the base problem after checking that its file can be read; opens it in the main program.
  bool SetBaseProblem(const std::string& path);
  void AddBaseProblemRow();
  /// True with the reason when the results are not (or may not be) valid.
  bool GetOutOfDateReason(std::string& reason) const;
  /// Empties the working folder (only a folder whose name ends in "_TVL_Files").
  bool CleanGeneratedFiles();
  void AddClosePaths(const ClosePaths& paths) { closePaths.push_back(paths); }
  void CloseViewedDocuments();
  int CountProblemsWithMessages() const;
  void ResetValueStatistics();
  /// An edited value replaces value `index`: in a tolerance study a new name empties its column
  /// and a changed maximum deviation recomputes its share of defects; in an optimisation study
  /// a changed goal stamps the settings and a new goal demotes the old one first.
  void ReplaceValue(int index, const CLValDescr& edited);
  /// A new study takes another one's settings: its base problem, contours and values, and its
  /// variations between tolerance and optimisation studies (those a tolerance study hands an
  /// optimisation get their lower limit filled). True when anything was copied.
  bool CopySettingsFrom(const CTVLDoc& source);
  /// Appends a copy of the record as the last row, its row index its position.
  CLProblem& AddProblem(const CLProblem& record, ResultsList* list = nullptr);
  /// Rows first .. end - 1 meshed, solved together in the main program (their linked problems
  /// first) and read; CCancelException when the user cancels.
  void SolveBatch(int first, int end, Progress* progress, ResultsList* list);
  /// The batches of rows 0 .. rows - 1 solved at once, threads at a time, the first holding the
  /// base problem alone: (first, end) pairs.
  static std::vector<std::pair<int, int>> SolveBatches(int rows, int threads);
  /// The problems solved at once (the thread setting); 0 one after the other.
  int threads = 0;

  /// The view that shows the document (none: nothing is shown); not owned.
  StudyViewLink* view = nullptr;
  /// Shows the document in its view: the study kind's tab, the base problem (string 299 when
  /// none), then the study items, values and statistics refilled.
  void UpdateView();

  /// The settings were edited (steps, variations, goal).
  void TouchSettings() { settingsTime = Now(), modified = true; }

  // The results table.
  std::string GetResultColumnName(int column) const;
  /// For a variation column its variation (second: 1 for the Y column of a move); -1 beyond
  /// the last; another negative number for the step, value and separator columns.
  int ColumnToVariation(int column, int& second) const;
  /// The table as text: the header of the step and value names, then one line per row.
  std::string ResultsText() const;
  /// Writes the table to the file atomically; message 845 and false when that fails.
  bool WriteResultsFile(const std::string& path);
  /// The study file without its extension, or the title.
  std::string GetBaseName() const;

protected:
  void SerializeHead(Archive& ar, const std::string& folder);
  void SerializeTail(Archive& ar, const std::string& folder);
  /// The four reserved integers four times, the two reserved texts and the two reserved numbers.
  void SerializeReservedInts(Archive& ar);
  void SerializeReservedEnd(Archive& ar);
  void SerializeProblemsAndContours(Archive& ar);
};

class CSADoc : public CTVLDoc {
public:
  CSADoc();
  CLStepList steps;
  std::int32_t stepType = 0;
  std::int32_t propertyChangeMethod = 1;

  int GetStudyKind() const override { return kSerialStudy; }
  std::string GetSettingsName() const override;
  void Serialize(Archive& ar, const std::string& folder) override;
  bool OnNewDocument() override;
  void OnCloseDocument() override;

  /// "Get Results": generates the problems again when the results are out of date (the base
  /// problem, then each step applied its repeat count of times to the problem before it),
  /// solves every row and reads its values. False when refused or stopped.
  bool GetResults(Progress* progress = nullptr, ResultsList* list = nullptr);
  /// The generation alone; false when a step's first application failed.
  bool GenerateProblems(Progress* progress, ResultsList* list);
  /// Most applications of a step that repeats while it can.
  int maxRepeats = 1000;
};

class CTADoc : public CTVLDoc {
public:
  CTADoc();
  std::int32_t runs = 20;
  std::int32_t failedRuns = 0;
  std::int32_t defaultVariationKind = 1;
  std::int32_t chosenValue = 0;

  int GetStudyKind() const override { return kToleranceStudy; }
  std::string GetSettingsName() const override;
  void Serialize(Archive& ar, const std::string& folder) override;
  bool OnNewDocument() override;
  void OnCloseDocument() override;

  /// "Get Results": the nominal and runsText random problems generated, solved and read, then
  /// the statistics of every value. False when refused or when an error was met.
  bool RunTolerance(const std::string& runsText, Progress* progress = nullptr, ResultsList* list = nullptr);
  void RunProblems(Progress* progress, ResultsList* list);
  /// Batches of the run: rows first .. end - 1 generated, then solved together in the main
  /// program. CCancelException ends the run.
  void GenerateBatch(int first, int end, CLProblem& working, Progress* progress, ResultsList* list);
  /// Average, spread, tolerance, extremes and failed runs of every value over the rows.
  void ComputeStatistics();
};

/// The batch run of a study opened from the command line: its messages to the log beside the
/// study, getResults run, the study saved and its results exported beside it.
void RunBatch(CTVLDoc& document, const std::function<void()>& getResults);

/// The optimisation study's evaluation status.
enum PointStatus : int { kPointDone = 0, kPointCancelled = 1, kPointLimit = 2, kPointNotGenerated = 3, kPointNotSolved = 4 };
inline constexpr int kUnlimitedProblems = 999999;

class COPDoc : public CTVLDoc {
public:
  COPDoc();
  std::int32_t maxProblems = 100;
  std::int32_t failedProblems = 0;
  std::int32_t defaultVariationKind = 1;
  std::int32_t defaultGoalKind = 0;
  double bestValue = kNotComputed, bestGoal = kNotComputed;
  bool evaluated = false;
  int status = kPointDone;
  std::string reply;

  /// The record each point is generated in (the view's working record).
  CLProblem working{this};
  /// The window of the current run (none: nothing shown, never cancelled); not owned.
  Progress* progress = nullptr;
  /// The window of a run driven from outside (command file, other programs).
  std::unique_ptr<Progress> externalProgress;
  /// Makes the window of a run driven from outside (a silent one when not set).
  std::function<std::unique_ptr<Progress>(const std::string& title, int range)> makeProgress;
  /// The rows of the study view (may be none).
  ResultsList* list = nullptr;
  /// The random draws of the optimiser's simplex.
  RandomSource optimiserRandom{1};

  int GetStudyKind() const override { return kOptimisationStudy; }
  std::string GetSettingsName() const override;
  void Serialize(Archive& ar, const std::string& folder) override;
  bool OnNewDocument() override;
  void OnCloseDocument() override;

  /// The outcome of generating, solving and reading one point.
  struct PointOutcome {
    int status = kPointDone;
    double goal = 0;
  };
  /// One point: values (none for the base) as the external form gives them when offsets is set.
  virtual PointOutcome EvaluateOne(const std::vector<double>* point, bool base, bool offsets);
  /// One point of an external run; sets status and reply; true when it gave results.
  bool EvaluatePoint(const std::vector<double>* point, bool base);
  /// Removes every generated problem and the best values.
  virtual void ClearResults();
  /// The run's window: true (status 1, window gone) when the user cancelled.
  bool CheckCancelled();
  /// The maximum from the text of the runs box ("Unlim" for no limit); message 815 when refused.
  bool ReadMaxProblems(const std::string& text);
  /// The optimiser over the variations ("Do Optimization"), maxText the runs box.
  bool RunOptimisation(const std::string& maxText);
  /// Runs a text file of command lines, from the base problem when fromBase.
  bool LoadStepsFromFile(const std::string& path, bool fromBase);
  /// Prepares a run driven from outside; the status of the base point when it made one.
  int BeginExternalRun(int range, bool keepResults);
  void EndExternalRun();
  /// One line of the command language; reply and status tell the outcome.
  bool ExecuteCommandLine(const std::string& line);
};

/// The study kind a file's extension names (.tvl, .kta, .kva); -1 for another.
int StudyKindOfFile(const std::filesystem::path& path);
std::unique_ptr<CTVLDoc> NewStudyDocument(int kind);

/// The largest study file the tool reads.
inline constexpr std::uintmax_t kMaxStudyFileBytes = 64u << 20;

/// Reads a study file into a new document of the kind its extension names; a file that cannot
/// be read, is damaged or ends early (or holds more than the study) is refused with the reason
/// in error, and nothing is made.
std::unique_ptr<CTVLDoc> OpenStudyFile(const std::filesystem::path& path, std::string& error);
/// The document's study bytes, as the file at folder would hold them.
std::vector<std::uint8_t> StudyBytes(CTVLDoc& document, const std::string& folder);
/// Reads study bytes into the document; the reason when they are refused.
std::string ReadStudyBytes(CTVLDoc& document, std::span<const std::uint8_t> bytes, const std::string& folder);
/// Saves the study atomically (a temporary file renamed over the old); the reason when that fails.
std::string SaveStudyFile(CTVLDoc& document, const std::filesystem::path& path);

/// The folder of a study file for its relative paths ("" for none), ending with the separator.
std::string StudyFolderOf(const std::filesystem::path& path);
/// A path as the study file stores it: "./" and the rest when it lies below the folder.
std::string RelativeForm(const std::string& path, const std::string& folder);
/// The stored form read back: "./" or ".\" before the rest makes it lie below the folder.
std::string AbsoluteForm(const std::string& stored, const std::string& folder);

}  // namespace tvl
