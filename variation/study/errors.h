#pragma once
// Where the variation tool's messages go. Every message passes through ReportMessage: the batch
// log of a batch run and the current error collector receive it when they are installed, and
// only when neither is does the message reach the user (the message sink, a message box in the
// program). Collectors nest like a stack: each remembers the one it replaced and gives it back
// when it ends.
//
// ShowComError turns a failed call into the main program into such a message.

#include <cstdio>
#include <functional>
#include <string>

#include "variation/model/generated_problem.h"
#include "variation/model/seams.h"

namespace kv::base {
class File;
}

namespace tvl {

/// Message-box kinds and answers.
enum BoxType : int { kBoxOk = 0, kBoxOkCancel = 1 };
enum BoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2 };

/// A receiver of messages while it is installed.
class CErrorProcessor {
public:
  CErrorProcessor(const CErrorProcessor&) = delete;
  CErrorProcessor& operator=(const CErrorProcessor&) = delete;
  virtual ~CErrorProcessor();
  virtual void Process(const std::string& text) = 0;

protected:
  /// Installs this collector as the current one.
  CErrorProcessor();

private:
  CErrorProcessor* previous_;
};

/// The rows of a results table that show a problem's messages.
class ResultsList {
public:
  virtual ~ResultsList() = default;
  /// The record's row shows its one-line messages in the last column.
  virtual void ShowMessages(const CLProblem& record) = 0;
  /// A new row for the record.
  virtual void AddRow(const CLProblem& record) { (void)record; }
  /// The record's row shows its collected values.
  virtual void UpdateRow(const CLProblem& record) { (void)record; }
  virtual void Redraw() {}
};

/// Attaches the messages to a generated problem; its row shows them when a list is given.
class CPbmErrorProcessor : public CErrorProcessor {
public:
  /// Empties the record's messages.
  explicit CPbmErrorProcessor(CLProblem& record, ResultsList* list = nullptr);
  void Process(const std::string& text) override;

private:
  CLProblem& record_;
  ResultsList* list_;
};

/// Writes every message to the log of a batch run (none: the messages are dropped). A log that
/// cannot be written any more (a full disk) drops the messages that follow.
class CBatchModeErrorProcessor : public CErrorProcessor {
public:
  explicit CBatchModeErrorProcessor(std::FILE* log = nullptr) : log_(log) {}
  /// The log as a file of the program's own (an atomic save, committed by its owner).
  explicit CBatchModeErrorProcessor(kv::base::File* log) : file_(log) {}
  void Process(const std::string& text) override;

private:
  std::FILE* log_ = nullptr;
  kv::base::File* file_ = nullptr;
};

/// The registration of a batch log for the life of this object.
class BatchLogRegistration {
public:
  explicit BatchLogRegistration(CErrorProcessor& log);
  ~BatchLogRegistration();
  BatchLogRegistration(const BatchLogRegistration&) = delete;
  BatchLogRegistration& operator=(const BatchLogRegistration&) = delete;
};

/// What shows a message to the user when no collector takes it; returns the answer. The
/// default answers OK and shows nothing.
using MessageSink = std::function<int(const std::string& text, int boxType)>;
void SetMessageSink(MessageSink sink);

/// The routing every message follows: the full text to the batch log, the detail (or the text)
/// to the current collector; kAnswerOk when either took it, else what the sink answers.
int ReportMessage(const std::string& message, const std::string* detail = nullptr, int boxType = kBoxOk);

/// The text of a result code without description: the system's few texts, "IDispatch error #%d"
/// for the dispatch range and "Unknown error 0x%0lX" otherwise.
std::string ResultCodeText(std::int32_t hr);

/// Reports a failed call into the main program (string 180 and the text); an input-synchronous
/// refusal is swallowed, "The RPC server is unavailable." becomes string 163 and drops the
/// connection. Returns the answer (kAnswerOk when swallowed or collected).
int ShowComError(const ComError& error, int boxType = kBoxOk);

/// Called when the connection to the main program is to be dropped.
void SetConnectionDropper(std::function<void()> drop);

}  // namespace tvl
