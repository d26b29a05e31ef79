/*
 * Chooses which template opens a file and gathers the file-name dialog, saving and closing over
 * all templates. Opening first asks the templates how well they match the path, then checks the
 * refusal rules, and only then lets the best template open it. Registration order matters
 * throughout: it settles ties, picks the template for new documents and orders the dialog filters.
 * Refused files are reported with the kinds that do open, taken from the templates' filter names.
 */
#include "platform/doc/doc_manager.h"

#include <algorithm>

#include "platform/base/services/trace.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/host.h"
#include "platform/doc/strings.h"
#include "platform/doc/view.h"

namespace kv::doc {
namespace {

// Changes only A to Z; other bytes, such as those of accented letters, stay as they are, whatever
// the locale.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

DocManager::~DocManager() = default;

void DocManager::RefuseKind(const std::string& extension, std::string reason) {
  // Stored under the lower-case key that RefusalOf looks up; a second call for the same extension
  // replaces the reason. The reason must not be empty, because an empty text means "not refused"
  // there.
  refusedKinds_[LowerAscii(extension)] = std::move(reason);
}

std::string DocManager::ExpectedKindsText() const {
  std::string text;
  std::vector<std::string> seen;
  for (const auto& docTemplate : templates_) {
    std::string name;
    if (!docTemplate->GetDocString(name, DocTemplate::filterName)) continue;
    // Templates sharing a filter name are listed once, at the place of the first.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string DocManager::NotOpenedText(const std::filesystem::path& path, const std::string& reason) const {
  // The full stop is added here, so reasons are passed without one.
  std::string text = "Cannot open " + path.string() + ": " + reason + ".";
  const std::string expected = ExpectedKindsText();
  if (!expected.empty()) text += "\nExpected a file of one of these kinds: " + expected + ".";
  return text;
}

void DocManager::ReportNotOpened(const std::filesystem::path& path, const std::string& reason) const {
  kv::base::TraceLine("not opened: " + path.string() + ": " + reason);
  ReportFailure(NotOpenedText(path, reason), kIdpFailedToOpenDoc);
}

std::string DocManager::RefusalOf(const std::filesystem::path& path, DocTemplate::Confidence bestMatch) const {
  std::error_code error;
  // The error_code overload answers false for a missing or unreadable path instead of throwing, so
  // such a path goes on to the later checks.
  if (std::filesystem::is_directory(path, error)) return "it is a folder, not a file";
  if (const auto refused = refusedKinds_.find(LowerAscii(path.extension().string())); refused != refusedKinds_.end())
    return refused->second;
  if (claimedKindsOnly_ && bestMatch < DocTemplate::yesAttemptNative)
    return "it is not a file of a kind that opens here";
  return {};
}

void DocManager::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
  // Dropping null here lets the other methods dereference each entry unchecked.
  if (docTemplate) templates_.push_back(std::move(docTemplate));
}

std::vector<DocTemplate*> DocManager::Templates() const {
  std::vector<DocTemplate*> result;
  result.reserve(templates_.size());
  for (const auto& docTemplate : templates_) result.push_back(docTemplate.get());
  return result;
}

Document* DocManager::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles) {
  if (path.empty()) return nullptr;
  DocTemplate* best = nullptr;
  DocTemplate::Confidence bestMatch = DocTemplate::noAttempt;
  Document* openDocument = nullptr;
  for (const auto& docTemplate : templates_) {
    Document* matched = nullptr;
    DocTemplate::Confidence match = docTemplate->MatchDocType(path, matched);
    // Strictly greater, so on equal confidence the template registered first wins.
    if (match > bestMatch) {
      bestMatch = match;
      best = docTemplate.get();
    }
    if (match == DocTemplate::yesAlreadyOpen) {
      openDocument = matched;
      break;
    }
  }
  if (openDocument != nullptr) {
    // An open document returns before the refusal checks, so it is activated even if its extension
    // is refused. One without frames is returned with nothing to activate.
    std::vector<Frame*> frames = openDocument->Frames();
    if (!frames.empty()) frames.front()->ActivateFrame(true);
    return openDocument;
  }
  // Has to follow the loop, since the claimed-kinds rule needs the final bestMatch.
  if (const std::string refusal = RefusalOf(path, bestMatch); !refusal.empty()) {
    ReportNotOpened(path, refusal);
    return nullptr;
  }
  // Reached when no template answered above noAttempt, which includes having no templates.
  if (best == nullptr) {
    kv::base::TraceLine("no document template takes " + path.string());
    ReportFailure(FrameworkText(kIdpFailedToOpenDoc), kIdpFailedToOpenDoc);
    return nullptr;
  }
  return best->OpenDocumentFile(path, addToRecentFiles, true);
}

void DocManager::OnFileNew() {
  if (templates_.empty()) {
    kv::base::TraceLine("new document: no document template registered");
    return;
  }
  templates_.front()->OpenDocumentFile({}, true, true);
}

void DocManager::OnFileOpen() {
  std::filesystem::path fileName;
  if (!DoPromptFileName(fileName, kIdsOpenFile, kOfnHideReadOnly | kOfnFileMustExist, true, nullptr)) return;
  OpenDocumentFile(fileName);
}

// Extensions carry their dot: a template named "Text" with ".txt" and ".log" gives
// "Text|*.txt;*.log|". A template lacking a filter name or extensions adds nothing, and the
// all-files entry closes the list.
std::string DocManager::FilterText(const DocTemplate* docTemplate) const {
  std::string filter;
  auto append = [&filter](const DocTemplate& entry) {
    std::string name;
    std::vector<std::string> extensions = entry.Extensions();
    if (!entry.GetDocString(name, DocTemplate::filterName) || extensions.empty()) return;
    filter += name;
    filter += '|';
    for (std::size_t i = 0; i < extensions.size(); ++i) {
      if (i != 0) filter += ';';
      filter += '*' + extensions[i];
    }
    filter += '|';
  };
  if (docTemplate != nullptr) {
    append(*docTemplate);
  } else {
    for (const auto& entry : templates_) append(*entry);
  }
  filter += FrameworkText(kIdsAllFilter);
  filter += "|*||";
  return filter;
}

bool DocManager::DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags,
                                  bool openFile, DocTemplate* docTemplate) {
  Host* host = CurrentHost();
  // Without a host the caller sees the same false as for a cancelled dialog.
  if (host == nullptr) return false;
  FileDialogRequest request;
  request.open = openFile;
  request.title = FrameworkText(titleId);
  request.initialPath = fileName;
  request.filter = FilterText(docTemplate);
  request.flags = flags;
  request.docTemplate = docTemplate;
  if (docTemplate != nullptr) {
    std::vector<std::string> extensions = docTemplate->Extensions();
    // Drops the leading dot, which is put back when the name is completed below.
    if (!extensions.empty()) request.defaultExtension = extensions.front().substr(1);
  }
  std::optional<std::filesystem::path> chosen = host->PromptFileName(request);
  if (!chosen || chosen->empty()) return false;
  // fileName is written only after a choice, so cancelling leaves the caller's path unchanged.
  fileName = *chosen;
  // Only names to save are completed: with default "txt", "report" becomes "report.txt", while
  // "report.old" stays.
  if (!openFile && !request.defaultExtension.empty() && fileName.extension().empty()) {
    fileName += "." + request.defaultExtension;
  }
  return true;
}

void DocManager::CloseAllDocuments(bool endSession) {
  for (const auto& docTemplate : templates_) docTemplate->CloseAllDocuments(endSession);
}

bool DocManager::SaveAllModified() {
  for (const auto& docTemplate : templates_) {
    // Stops at the first template that answers false; later ones are not asked, and what earlier
    // ones saved stays saved.
    if (!docTemplate->SaveAllModified()) return false;
  }
  return true;
}

int DocManager::GetOpenDocumentCount() const {
  std::size_t count = 0;
  for (const auto& docTemplate : templates_) count += docTemplate->Documents().size();
  return static_cast<int>(count);
}

}  // namespace kv::doc
