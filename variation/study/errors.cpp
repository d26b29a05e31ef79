/*
 * Decides where a message ends up, from one process-wide routing record that holds the batch log,
 * the innermost collector, the user's sink and the action that drops the connection. Collectors
 * enter and leave the record through their constructor and destructor, so their scope decides
 * which messages they receive. ShowComError turns a failed call into text and passes it to
 * ReportMessage, which does the distribution.
 */
#include "variation/study/errors.h"

#include "platform/base/io/file.h"
#include "variation/model/tool_texts.h"

namespace tvl {

namespace {

// The two processor pointers are borrowed: whoever installs a processor keeps it alive until its
// destructor or the registration's takes it out again.
struct Routing {
  CErrorProcessor* batchLog = nullptr;
  CErrorProcessor* current = nullptr;
  MessageSink sink;
  std::function<void()> drop;
};

Routing& State() {
  static Routing routing;
  return routing;
}

constexpr std::int32_t kCantCallOut = static_cast<std::int32_t>(0x8001010Du);
constexpr std::int32_t kRpcUnavailable = static_cast<std::int32_t>(0x800706BAu);

}  // namespace

CErrorProcessor::CErrorProcessor() : previous_(State().current) { State().current = this; }

CErrorProcessor::~CErrorProcessor() {
  // A collector ending out of order hands back only what it replaced.
  if (State().current == this) State().current = previous_;
}

// The base constructor has already installed this collector when the old messages are cleared.
CPbmErrorProcessor::CPbmErrorProcessor(CLProblem& record, ResultsList* list) : record_(record), list_(list) {
  record_.ClearMessages();
}

void CPbmErrorProcessor::Process(const std::string& text) {
  record_.AddMessage(text);
  if (list_) list_->ShowMessages(record_);
}

void CBatchModeErrorProcessor::Process(const std::string& text) {
  if (file_) {
    try {
      file_->Write(text.data(), text.size());
      file_->Write("\r\n", 2);
    } catch (const kv::base::FileException&) {
      // With the pointer cleared, later messages fall through to the log_ test, which is null for
      // a processor made from a File, and end there.
      file_ = nullptr;
    }
    return;
  }
  if (!log_) return;
  std::fputs(text.c_str(), log_);
  std::fputs("\r\n", log_);
  std::fflush(log_);
}

BatchLogRegistration::BatchLogRegistration(CErrorProcessor& log) { State().batchLog = &log; }
// Clears the entry without bringing back an earlier one, so registrations must not be nested.
BatchLogRegistration::~BatchLogRegistration() { State().batchLog = nullptr; }

void SetMessageSink(MessageSink sink) { State().sink = std::move(sink); }
void SetConnectionDropper(std::function<void()> drop) { State().drop = std::move(drop); }

int ReportMessage(const std::string& message, const std::string* detail, int boxType) {
  Routing& r = State();
  if (r.batchLog) r.batchLog->Process(message);
  // The collector takes the short text; a failure without one keeps its full text.
  if (r.current) r.current->Process(detail && !detail->empty() ? *detail : message);
  // While a batch log or collector is installed nobody is asked: even a kBoxOkCancel message
  // answers OK and the caller carries on.
  if (r.batchLog || r.current) return kAnswerOk;
  return r.sink ? r.sink(message, boxType) : kAnswerOk;
}

std::string ResultCodeText(std::int32_t hr) {
  switch (static_cast<std::uint32_t>(hr)) {
    case 0x80004001u: return "Not implemented";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004005u: return "Unspecified error";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x800706BAu: return "The RPC server is unavailable.";
    case 0x8001010Du: return "An outgoing call cannot be made since the application is dispatching an input-synchronous call.";
    default: break;
  }
  const auto code = static_cast<std::uint32_t>(hr);
  // The number is the low word less 0x200: 0x80040201 gives 1 and 0x80040210 gives 16.
  if (code >= 0x80040201u && code <= 0x8004FFFFu) return Format("IDispatch error #%d", static_cast<int>((code & 0xFFFFu) - 0x200));
  return Format("Unknown error 0x%0lX", static_cast<unsigned long>(code));
}

int ShowComError(const ComError& error, int boxType) {
  std::string text = error.what();
  if (text.empty()) text = ResultCodeText(error.hr);
  // The text is compared as well as the code, so an error that carries this description under
  // another code is swallowed too.
  if (error.hr == kCantCallOut ||
      text == "An outgoing call cannot be made since the application is dispatching an input-synchronous call.")
    return kAnswerOk;
  if (error.hr == kRpcUnavailable || text == "The RPC server is unavailable.") {
    text = LoadResString(163);
    // Dropped before the report, so the connection is already released when the user sees the
    // message.
    if (State().drop) State().drop();
  }
  return ReportMessage(LoadResString(180) + text, &text, boxType);
}

}  // namespace tvl
