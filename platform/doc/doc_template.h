#pragma once
// A document template: one kind of document with its frame and view classes and its strings
// (title, names, file filter and extension), and the documents of that kind in order.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::doc {

class Document;
class Frame;
class RuntimeClass;

class DocTemplate {
public:
  /// Fields of the template's "\n"-separated string.
  enum DocStringIndex {
    windowTitle = 0,
    docName = 1,
    fileNewName = 2,
    filterName = 3,
    filterExt = 4,
    regFileTypeId = 5,
    regFileTypeName = 6,
  };

  /// How well a file suits a template; greater is better.
  enum Confidence { noAttempt = 0, maybeAttemptForeign = 1, yesAttemptNative = 2, yesAlreadyOpen = 3 };

  /// resourceId names the string resource of the document strings; the classes are names of
  /// registered runtime classes, resolved when used (an empty frame class makes documents
  /// without frames, as in batch runs).
  DocTemplate(unsigned resourceId, std::string documentClass, std::string frameClass,
              std::string viewClass);
  /// Deletes its remaining auto-deleting documents; others are only detached.
  virtual ~DocTemplate();
  DocTemplate(const DocTemplate&) = delete;
  DocTemplate& operator=(const DocTemplate&) = delete;

  unsigned GetResourceId() const { return resourceId_; }
  const std::string& DocumentClassName() const { return documentClass_; }
  const std::string& FrameClassName() const { return frameClass_; }
  const std::string& ViewClassName() const { return viewClass_; }

  /// One field of the document strings; false (and an empty text) when it is missing.
  virtual bool GetDocString(std::string& text, DocStringIndex index) const;
  std::string DocString(DocStringIndex index) const;
  /// The template's whole string; loaded from the resource table unless set here.
  const std::string& DocStrings() const;
  void SetDocStrings(std::string text);

  /// Opens path in a new document, or a new empty document when path is empty; the document
  /// gets a frame and its views unless the template makes none; makeVisible false creates it
  /// embedded with an invisible update. Returns null (after reporting) on failure.
  virtual Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true,
                                     bool makeVisible = true);
  /// A new document of the template's class, added to the template; null on failure.
  virtual Document* CreateNewDocument();
  /// A new frame for the document (its view created from the view class); null on failure
  /// or when the template has no frame class.
  virtual Frame* CreateNewFrame(Document* document, Frame* frameToCopy);
  /// The frame's first showing (Frame::InitialUpdateFrame).
  virtual void InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible = true);
  /// Already open (matched is set), native by its extension, or maybe.
  virtual Confidence MatchDocType(const std::filesystem::path& path, Document*& matched);
  /// The title of a new document: the document name with the untitled counter + 1, or
  /// "Untitled" when the template has no document name.
  virtual void SetDefaultTitle(Document* document);

  virtual void AddDocument(Document* document);
  virtual void RemoveDocument(Document* document);
  std::span<Document* const> Documents() const { return documents_; }
  /// Closes every document (endSession: views are let go without closing the frames).
  virtual void CloseAllDocuments(bool endSession);
  /// Asks each modified document; false when one refused.
  virtual bool SaveAllModified();

  /// How many untitled documents were created so far.
  unsigned UntitledCount() const { return untitledCount_; }
  /// The extensions of filterExt (".pbm;.pbx" gives two), each with its leading dot.
  std::vector<std::string> Extensions() const;

private:
  unsigned resourceId_;
  std::string documentClass_;
  std::string frameClass_;
  std::string viewClass_;
  mutable std::optional<std::string> docStrings_;
  std::vector<Document*> documents_;
  unsigned untitledCount_ = 0;
};

}  // namespace kv::doc
